// The knowledge tools panel as the application wires it: one panel for the
// page, created on its first use, over the host's workspace members.
import type { KnowledgeApi, KnowledgePanel, KnowledgeView, MutationRequest } from '../../knowledge';
import { logFailure } from '../../core/report';
import { lookupMessage } from '../../i18n';
import { saveTextAs } from '../export';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { LifecycleSidebar } from '../lifecycle/ports';
import { reloadSidebarShowing } from '../lifecycle/sidebar-reload';
import type { ShellHost } from '../lifecycle/host-members';
import type { PanelOpeners } from '../menu';
import { createPanelSlot, type PanelSlot } from '../panels';

export interface KnowledgeToolsDependencies {
  host: ShellHost;
  lifecycle: DocumentLifecycle;
  /** The folder the file sidebar shows, if any. */
  sidebarFolder: () => string | null | undefined;
  /** The file sidebar as the lifecycle sees it, reloaded after a change it shows. */
  sidebar?: LifecycleSidebar;
  /** Stores settings the user changed. */
  saveSettings: (partial: { libraryRoots: string[] }) => Promise<void>;
  register: (openers: Partial<PanelOpeners>) => void;
  /** Called after the Library's folders changed. */
  onRootsChanged?: () => void;
}

const WORKSPACE_MEMBERS = [
  'scanWorkspaceIndex',
  'queryWorkspaceIndex',
  'workspaceBacklinks',
  'createWorkspaceFile',
  'renameWorkspaceFile',
  'moveWorkspaceFile',
  'duplicateWorkspaceFile',
  'trashWorkspaceFile',
  'materializeDailyNote',
  'cancelWorkspaceIndex',
  'onWorkspaceIndexProgress',
] as const;

/** The host members the panel calls, each passing its arguments through; `chooseRoot` is the folder dialog. */
export function knowledgeApi(host: ShellHost): KnowledgeApi {
  const api: Record<string, unknown> = {};
  for (const member of WORKSPACE_MEMBERS) {
    const method = host[member] as ((...args: unknown[]) => Promise<unknown>) | undefined;
    if (typeof method === 'function') api[member] = (...args: unknown[]) => method.apply(host, args);
  }
  if (typeof host.openFolderDialog === 'function') api.chooseRoot = () => host.openFolderDialog!();
  return api as KnowledgeApi;
}

/** What the gate needs beside the lifecycle. */
export interface MutationGateDependencies {
  /** The path with its links resolved; the path itself where that is not known. */
  canonicalPath?(path: string): Promise<string>;
  /** The file sidebar, reloaded when it shows a changed file. */
  sidebar?: LifecycleSidebar;
}

/** Whether two paths name one file: equal as text, or once their links are resolved. */
async function samePath(a: string, b: string, canonicalPath: MutationGateDependencies['canonicalPath']): Promise<boolean> {
  if (a === b) return true;
  if (!canonicalPath) return false;
  const resolve = (path: string) => canonicalPath(path).catch(() => path);
  const [first, second] = await Promise.all([resolve(a), resolve(b)]);
  return first === second;
}

/** The notes whose links the previewed change rewrites; none when the user left the link updates off. */
function linkingDocuments(request: MutationRequest): string[] {
  const plan = (request.preview as { rewritePlan?: unknown } | null)?.rewritePlan;
  if (request.input.rewriteLinks !== true || !Array.isArray(plan)) return [];
  const paths = plan.map((entry: { documentPath?: unknown } | null) => entry?.documentPath);
  return [...new Set(paths.filter((path): path is string => typeof path === 'string'))];
}

async function isAmong(path: string, paths: readonly string[], canonicalPath: MutationGateDependencies['canonicalPath']): Promise<boolean> {
  for (const other of paths) if (await samePath(path, other, canonicalPath)) return true;
  return false;
}

/**
 * Applies a change of the Library's tools unless it would move or rewrite
 * unsaved work: the open document, when dirty, is refused as the moved note
 * and as a note whose links the change updates (also when it was opened
 * through a linked folder and the Library names it by its real path). An
 * applied change to the open document replaces it: an empty untitled one after
 * the trash, else the moved file; an open note whose links were updated is
 * read again. The sidebar is reloaded when it shows a changed file.
 */
export async function gateKnowledgeMutation(lifecycle: DocumentLifecycle, request: MutationRequest, gate: MutationGateDependencies = {}): Promise<unknown> {
  const openPath = lifecycle.state.path;
  const source = (request.preview as { sourcePath?: string } | null)?.sourcePath;
  const concernsOpen = Boolean(openPath && source) && (await samePath(openPath!, source!, gate.canonicalPath));
  if (concernsOpen && lifecycle.state.dirty) throw new Error(lookupMessage('workflow.saveBeforeMove'));
  const linksInOpen = !concernsOpen && !!openPath && (await isAmong(openPath, linkingDocuments(request), gate.canonicalPath));
  if (linksInOpen && lifecycle.state.dirty) throw new Error(lookupMessage('workflow.saveBeforeLinkUpdate'));
  const result = (await request.apply()) as { applied?: boolean; sourcePath?: string; destinationPath?: string; path?: string } | null;
  if (!result?.applied) return result;
  reloadSidebarShowing(gate.sidebar, [result.sourcePath, result.destinationPath, result.path]);
  if (lifecycle.state.path !== openPath) return result;
  if (openPath && result.sourcePath && (await samePath(openPath, result.sourcePath, gate.canonicalPath))) {
    if (request.operation === 'archive') await lifecycle.loadDocument('', null);
    else if (result.destinationPath) await lifecycle.openDocument(result.destinationPath);
  } else if (linksInOpen) {
    await lifecycle.queueExternalChangeCheck();
  }
  return result;
}

/** The folders whose notes the knowledge tools see: the Library's, else the one the file sidebar shows. */
export function knowledgeRoots(lifecycle: DocumentLifecycle, sidebarFolder: () => string | null | undefined): string[] {
  const roots = lifecycle.state.settings.libraryRoots ?? [];
  if (roots.length) return roots;
  const folder = sidebarFolder();
  return folder ? [folder] : [];
}

/** Saves a board's file through the save dialog; a refused write is the panel's failure to show. */
async function saveBoard(host: ShellHost, name: string, text: string): Promise<void> {
  const outcome = await saveTextAs(host, name, text);
  if ('error' in outcome) throw new Error(outcome.error);
}

/**
 * Warms the backend's index of the knowledge tools' folders in the background each time they change (a folder
 * opened in the sidebar, the Library's folders chosen), so the Library, backlinks and renames find it ready.
 * The same folders are not warmed twice in a row; a failed warming is logged and tried again at the next call.
 */
export function createIndexWarmer(host: Pick<ShellHost, 'warmWorkspaceIndex'>, roots: () => string[]): () => void {
  let warmed = '';
  return () => {
    const current = roots();
    const key = JSON.stringify(current);
    if (!current.length || key === warmed) return;
    warmed = key;
    void host.warmWorkspaceIndex(current).catch((error: unknown) => {
      if (warmed === key) warmed = '';
      logFailure('Warming the workspace index')(error);
    });
  };
}

/** Creates the panel's slot and registers `openKnowledge`; answers the slot, so other parts reach the same panel. */
export function installKnowledgeTools({ host, lifecycle, sidebarFolder, sidebar, saveSettings, register, onRootsChanged }: KnowledgeToolsDependencies): PanelSlot<KnowledgePanel> {
  const state = lifecycle.state;
  const slot = createPanelSlot(async () => {
    const { createKnowledgePanel } = await import('../../knowledge');
    return createKnowledgePanel({
      getRoots: () => knowledgeRoots(lifecycle, sidebarFolder),
      getCurrentPath: () => state.path,
      api: knowledgeApi(host),
      onOpenFile: (path, line) => lifecycle.openDocument(path, line === undefined ? undefined : { line }),
      onRootsChange: async (roots) => {
        state.settings = { ...state.settings, libraryRoots: roots };
        await saveSettings({ libraryRoots: roots });
        onRootsChanged?.();
      },
      onRequestMutation: (request) => gateKnowledgeMutation(lifecycle, request, { canonicalPath: host.canonicalPath, sidebar }),
      // The desktop saves an exported board as its other exports do; the browser downloads it.
      ...(host.isNative && host.saveAsDialog ? { onExportCanvas: (text: string, name: string) => saveBoard(host, name, text) } : {}),
    });
  });
  register({ openKnowledge: async (view: KnowledgeView = 'notes') => (await slot.get()).open({ view }) });
  return slot;
}
