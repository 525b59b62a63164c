// Reading browser folders as the file sidebar's tree, and searching them.
// The browser sends no change notifications, so every read walks the folder
// again and rebuilds the registry entries below it.
import { isDocumentName, parentPath } from '../../../core/paths';
import type { WebFileHandle, WebFolderHandle } from './handles';
import type { BrowserStorage } from './storage';

export type TreeNode = { type: 'dir'; name: string; path: string; children: TreeNode[] } | { type: 'file'; name: string; path: string };

export interface SearchHit {
  path: string;
  name: string;
  line: number;
  snippet: string;
}

/** Documents larger than this are passed over by searches, link plans and the index. */
export const READ_SIZE_LIMIT = 2 * 1024 * 1024;
const MAX_DEPTH = 6;
const SKIPPED = new Set(['node_modules', 'target']);
/** How many files a search reads at the same time. */
const READ_BATCH = 32;

/** The flat folders that list individually granted files. */
export const FLAT_FOLDERS = new Set(['web:/Open files', 'web:/Saved files', 'web:/References', 'web:/Launched files', 'web:/Publishing files']);

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);
const isBelow = (path: string, folder: string) => path.startsWith(`${folder}/`);

/** A file's text, size and time; null for one over 2 MiB or one that cannot be read (passed over). */
export async function readReadable(handle: WebFileHandle): Promise<{ content: string; bytes: number; modifiedMs: number } | null> {
  try {
    const file = await handle.getFile();
    return file.size > READ_SIZE_LIMIT ? null : { content: await file.text(), bytes: file.size, modifiedMs: file.lastModified };
  } catch {
    return null;
  }
}

/**
 * Reads files a batch at a time and hands each result to `use` in the files'
 * order, until `use` answers false. A failing read fails the whole call.
 */
export async function readInOrder<T>(
  files: [string, WebFileHandle][],
  read: (handle: WebFileHandle) => Promise<T>,
  use: (entry: [string, WebFileHandle], value: T) => boolean,
): Promise<void> {
  for (let start = 0; start < files.length; start += READ_BATCH) {
    const batch = files.slice(start, start + READ_BATCH);
    const values = await Promise.all(batch.map(([, handle]) => read(handle)));
    for (let index = 0; index < batch.length; index += 1) if (!use(batch[index], values[index])) return;
  }
}

export function createTreeReader(storage: BrowserStorage) {
  const { fileHandles, folderHandles } = storage;

  /**
   * Lists a folder's documents and the folders holding some, down to depth 6.
   * Subfolders are walked at the same time; `found` receives the files in the
   * order a walk one entry at a time would meet them.
   */
  async function walk(folder: WebFolderHandle, path: string, depth: number, found: [string, WebFileHandle][]): Promise<TreeNode[]> {
    folderHandles.set(path, folder);
    if (depth > MAX_DEPTH) return [];
    const entries: { node: Promise<TreeNode | null>; files: [string, WebFileHandle][] }[] = [];
    for await (const child of folder.values()) {
      if (child.name.startsWith('.') || SKIPPED.has(child.name)) continue;
      const childPath = `${path}/${child.name}`;
      const files: [string, WebFileHandle][] = [];
      if (child.kind === 'directory') {
        const node = walk(child, childPath, depth + 1, files).then(
          (children): TreeNode | null => (children.length > 0 ? { type: 'dir', name: child.name, path: childPath, children } : null),
          () => null,
        );
        entries.push({ node, files });
      } else if (isDocumentName(child.name)) {
        files.push([childPath, child]);
        entries.push({ node: Promise.resolve({ type: 'file', name: child.name, path: childPath }), files });
      }
    }
    const nodes: TreeNode[] = [];
    for (const entry of entries) {
      const node = await entry.node;
      if (!node) continue;
      nodes.push(node);
      found.push(...entry.files);
    }
    return nodes.sort((a, b) => (a.type === b.type ? byName(a, b) : a.type === 'dir' ? -1 : 1));
  }

  async function readBrowserTree(folder: string): Promise<TreeNode[]> {
    if (FLAT_FOLDERS.has(folder)) {
      for (const record of await storage.db.recallHandlesUnder(folder)) {
        if (record.kind === 'file') fileHandles.set(record.path, record.handle as WebFileHandle);
      }
      return [...fileHandles]
        .filter(([path, handle]) => parentPath(path) === folder && handle.kind === 'file' && isDocumentName(handle.name))
        .map(([path, handle]): TreeNode => ({ type: 'file', name: handle.name, path }))
        .sort(byName);
    }
    const handle = await storage.resolveWebHandle(folder, 'directory');
    if (!handle) throw new Error('This folder is no longer connected. Choose it again to restore access.');
    if (!(await storage.ensurePermission(handle, 'read'))) throw new Error('Folder access needs your permission again.');
    for (const path of [...fileHandles.keys()]) if (isBelow(path, folder)) fileHandles.delete(path);
    for (const path of [...folderHandles.keys()]) if (isBelow(path, folder)) folderHandles.delete(path);
    const found: [string, WebFileHandle][] = [];
    const nodes = await walk(handle, folder, 0, found);
    for (const [path, file] of found) fileHandles.set(path, file);
    return nodes;
  }

  /** The registered files below `root`, in the order the last walk met them. */
  function filesBelow(root: string): [string, WebFileHandle][] {
    return [...fileHandles].filter(([path]) => isBelow(path, root));
  }

  /** The first `limit` hits in walk order, and whether more lie past them (one hit more is looked for). */
  async function searchBrowserFolder(root: string, query: string, limit: number): Promise<{ hits: SearchHit[]; stopped: boolean }> {
    await readBrowserTree(root);
    const needle = String(query ?? '').trim().toLocaleLowerCase();
    if (!needle) return { hits: [], stopped: false };
    const hits: SearchHit[] = [];
    const wanted = limit + 1;
    await readInOrder(filesBelow(root), readReadable, ([path, handle], read) => {
      if (read === null) return true;
      const lines = read.content.split('\n');
      for (let line = 0; line < lines.length && hits.length < wanted; line += 1) {
        const content = lines[line].endsWith('\r') ? lines[line].slice(0, -1) : lines[line];
        if (!content.toLocaleLowerCase().includes(needle)) continue;
        const trimmed = content.trim();
        const snippet = trimmed.length > 240 ? `${trimmed.slice(0, 237)}…` : trimmed;
        hits.push({ path, name: handle.name, line: line + 1, snippet });
      }
      return hits.length < wanted;
    });
    return { hits: hits.slice(0, limit), stopped: hits.length > limit };
  }

  return { readBrowserTree, searchBrowserFolder, filesBelow };
}
