// The browser twins of the workspace commands that change files: create,
// rename, move, duplicate, trash, daily notes. An applied operation either
// completes or puts back what it changed.
import { isDocumentName } from '../../../core/paths';
import type { WebFileHandle } from './handles';
import { planLinkRewrites, readPlanInputs, type LinkPlan, type RewritePlanEntry } from './link-plan';
import { checkRelativeDocumentPath, createLocator, type BrowserLocation } from './locations';
import type { BrowserStorage } from './storage';
import type { createTreeReader } from './tree';

export type FileOperation = 'create' | 'rename' | 'move' | 'duplicate' | 'trash';

export interface FileOperationResult {
  operation: FileOperation;
  sourcePath: string | null;
  destinationPath: string;
  applied: boolean;
  collision: false;
  rewritePlan: RewritePlanEntry[];
  rewritePlanTruncated: boolean;
  linkRewritesApplied: boolean;
}

export interface DailyNoteResult {
  path: string;
  relativePath: string;
  contents: string;
  applied: boolean;
  created: boolean;
  existed: boolean;
}

function operationResult(operation: FileOperation, sourcePath: string | null, destinationPath: string, plan?: LinkPlan): FileOperationResult {
  return {
    operation,
    sourcePath,
    destinationPath,
    applied: false,
    collision: false,
    rewritePlan: plan?.entries ?? [],
    rewritePlanTruncated: plan?.truncated ?? false,
    linkRewritesApplied: false,
  };
}

const EMPTY_PLAN = (): LinkPlan => ({ entries: [], documents: new Map(), truncated: false, wikiCannotName: false });

/** A date of the form YYYY-MM-DD that names a real calendar day. */
function validDate(date: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return false;
  const parsed = new Date(`${date}T00:00:00Z`);
  return !Number.isNaN(parsed.getTime()) && parsed.toISOString().slice(0, 10) === date;
}

function fillDatePlaceholders(pattern: string, date: string): string {
  const [year, month, day] = date.split('-');
  return pattern.replaceAll('{date}', date).replaceAll('{year}', year).replaceAll('{month}', month).replaceAll('{day}', day).replaceAll('{title}', date);
}

async function fileBytes(handle: WebFileHandle): Promise<{ bytes: ArrayBuffer; text: string; size: number; modified: number }> {
  const file = await handle.getFile();
  const bytes = await file.arrayBuffer();
  return { bytes, text: new TextDecoder().decode(bytes), size: file.size, modified: file.lastModified };
}

export function createWorkspaceOperations(storage: BrowserStorage, tree: ReturnType<typeof createTreeReader>) {
  const locator = createLocator(storage);
  const { locateInBrowserRoot, planLocationInBrowserRoot, fileExists } = locator;
  const locate = (root: string, relativePath: string, apply: boolean) =>
    apply ? locateInBrowserRoot(root, relativePath, true) : planLocationInBrowserRoot(root, relativePath);

  async function refuseExisting(location: BrowserLocation): Promise<void> {
    if (await fileExists(location)) throw new Error('A file already exists at the destination');
  }

  async function createBrowserWorkspaceFile(root: string, relativePath: string, contents: string | null, apply: boolean): Promise<FileOperationResult> {
    const location = await locate(root, relativePath, apply);
    await refuseExisting(location);
    const result = operationResult('create', null, location.path);
    if (!apply) return result;
    const handle = await location.parent!.getFileHandle(location.name, { create: true });
    const text = contents ?? `# ${location.name.replace(/\.[^.]*$/, '')}\n\n`;
    await storage.writeWithPermission(handle, text);
    storage.fileHandles.set(location.path, handle);
    return { ...result, applied: true };
  }

  async function planBrowserLinkRewrites(root: string, fromRelative: string, toRelative: string): Promise<LinkPlan> {
    await tree.readBrowserTree(root);
    return planLinkRewrites(await readPlanInputs(root, tree.filesBelow(root)), fromRelative, toRelative);
  }

  function destinationRelative(operation: FileOperation, source: BrowserLocation, target: string): string {
    if (operation === 'trash') return `.brindlemar-trash/${Date.now()}-${source.name}`;
    if (operation !== 'rename') return target;
    if (/[\\/]/.test(target)) throw new Error('A new name cannot include a folder');
    let name = String(target ?? '').trim();
    if (!isDocumentName(name)) {
      const dot = source.name.lastIndexOf('.');
      name += dot >= 0 ? source.name.slice(dot) : '.md';
    }
    const folder = source.relativePath.split('/').slice(0, -1);
    return [...folder, name].join('/');
  }

  async function runBrowserFileOperation(
    operation: Exclude<FileOperation, 'create'>,
    root: string,
    sourceRelative: string,
    target: string,
    apply: boolean,
    rewriteLinks: boolean,
    planLinks: boolean,
  ): Promise<FileOperationResult> {
    const source = await locateInBrowserRoot(root, sourceRelative, false);
    const sourceHandle = await source.parent!.getFileHandle(source.name);
    const original = await fileBytes(sourceHandle);
    const toRelative = checkRelativeDocumentPath(destinationRelative(operation, source, target)).join('/');
    // The destination's folders are made only once every check has passed.
    const planned = await planLocationInBrowserRoot(root, toRelative);
    await refuseExisting(planned);
    const plan =
      planLinks && (operation === 'rename' || operation === 'move')
        ? await planBrowserLinkRewrites(root, source.relativePath, planned.relativePath)
        : EMPTY_PLAN();
    const result = operationResult(operation, source.path, planned.path, plan);
    if (!apply) return result;
    if (plan.truncated && rewriteLinks) throw new Error('Link updates were limited; the file was not changed');
    if (plan.wikiCannotName && rewriteLinks) throw new Error('Wiki links cannot name the note by its new name; the file was not changed');
    const again = await sourceHandle.getFile();
    if (again.lastModified !== original.modified || again.size !== original.size) {
      throw new Error('The source changed while the operation was being reviewed');
    }

    const destination = await locateInBrowserRoot(root, toRelative, true);
    await refuseExisting(destination);
    const kept: { handle: WebFileHandle; bytes: ArrayBuffer }[] = [];
    try {
      const handle = await destination.parent!.getFileHandle(destination.name, { create: true });
      // Unless its own links change, the document keeps its exact bytes (a byte-order mark, other encodings).
      const ownPlan = plan.documents.get(source.path);
      await storage.writeWithPermission(handle, ownPlan ? ownPlan.planned : original.bytes);
      if (rewriteLinks) {
        for (const [path, document] of plan.documents) {
          if (path === source.path) continue;
          const current = await fileBytes(document.handle);
          if (current.text !== document.original) throw new Error(`${path} changed while its link rewrite was being planned`);
          kept.push({ handle: document.handle, bytes: current.bytes });
          await storage.writeWithPermission(document.handle, document.planned);
        }
      }
      if (operation !== 'duplicate') await source.parent!.removeEntry(source.name);
      storage.fileHandles.set(destination.path, handle);
      await storage.rememberHandle(destination.path, handle);
    } catch (error) {
      for (const { handle, bytes } of kept.reverse()) await storage.writeWithPermission(handle, bytes).catch(() => undefined);
      await destination.parent!.removeEntry(destination.name).catch(() => undefined);
      throw error;
    }
    if (operation !== 'duplicate') storage.fileHandles.delete(source.path);
    return { ...result, applied: true, linkRewritesApplied: rewriteLinks && plan.entries.length > 0 };
  }

  async function materializeBrowserDailyNote(root: string, date: string, pathPattern: string, template: string, apply: boolean): Promise<DailyNoteResult> {
    if (!validDate(String(date))) throw new Error('Choose a valid date');
    const relative = fillDatePlaceholders(pathPattern || 'Daily/{date}.md', date);
    const location = await locate(root, relative, apply);
    const answer = { path: location.path, relativePath: location.relativePath };
    if (await fileExists(location)) {
      const existing = await (await location.parent!.getFileHandle(location.name)).getFile();
      return { ...answer, contents: await existing.text(), applied: false, created: false, existed: true };
    }
    const contents = fillDatePlaceholders(template || '# {title}\n\n', date);
    if (!apply) return { ...answer, contents, applied: false, created: false, existed: false };
    const handle = await location.parent!.getFileHandle(location.name, { create: true });
    await storage.writeWithPermission(handle, contents);
    storage.fileHandles.set(location.path, handle);
    return { ...answer, contents, applied: true, created: true, existed: false };
  }

  return { createBrowserWorkspaceFile, runBrowserFileOperation, materializeBrowserDailyNote, planBrowserLinkRewrites };
}
