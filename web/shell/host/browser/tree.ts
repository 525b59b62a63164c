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

/** The flat folders that list individually granted files. */
export const FLAT_FOLDERS = new Set(['web:/Open files', 'web:/Saved files', 'web:/References', 'web:/Launched files', 'web:/Publishing files']);

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);
const isBelow = (path: string, folder: string) => path.startsWith(`${folder}/`);

export function createTreeReader(storage: BrowserStorage) {
  const { fileHandles, folderHandles } = storage;

  async function walk(folder: WebFolderHandle, path: string, depth: number): Promise<TreeNode[]> {
    folderHandles.set(path, folder);
    if (depth > MAX_DEPTH) return [];
    const nodes: TreeNode[] = [];
    for await (const child of folder.values()) {
      if (child.name.startsWith('.') || SKIPPED.has(child.name)) continue;
      const childPath = `${path}/${child.name}`;
      if (child.kind === 'directory') {
        const children = await walk(child, childPath, depth + 1).catch(() => []);
        if (children.length > 0) nodes.push({ type: 'dir', name: child.name, path: childPath, children });
      } else if (isDocumentName(child.name)) {
        fileHandles.set(childPath, child);
        nodes.push({ type: 'file', name: child.name, path: childPath });
      }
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
    return walk(handle, folder, 0);
  }

  /** The registered files below `root`, in the order the last walk met them. */
  function filesBelow(root: string): [string, WebFileHandle][] {
    return [...fileHandles].filter(([path]) => isBelow(path, root));
  }

  async function searchBrowserFolder(root: string, query: string, limit: number): Promise<SearchHit[]> {
    await readBrowserTree(root);
    const needle = String(query ?? '').trim().toLocaleLowerCase();
    if (!needle) return [];
    const hits: SearchHit[] = [];
    for (const [path, handle] of filesBelow(root)) {
      if (hits.length >= limit) break;
      let text: string;
      try {
        const file = await handle.getFile();
        if (file.size > READ_SIZE_LIMIT) continue;
        text = await file.text();
      } catch {
        continue;
      }
      const lines = text.split('\n');
      for (let index = 0; index < lines.length && hits.length < limit; index += 1) {
        const line = lines[index].endsWith('\r') ? lines[index].slice(0, -1) : lines[index];
        if (!line.toLocaleLowerCase().includes(needle)) continue;
        const trimmed = line.trim();
        const snippet = trimmed.length > 240 ? `${trimmed.slice(0, 237)}…` : trimmed;
        hits.push({ path, name: handle.name, line: index + 1, snippet });
      }
    }
    return hits;
  }

  return { readBrowserTree, searchBrowserFolder, filesBelow };
}
