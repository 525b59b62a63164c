// The documents behind the knowledge index of browser folders: every document
// of up to eight roots, read fresh on each call.
import { normalizeWebPath } from '../../../core/paths';
import { readInOrder, readReadable, type createTreeReader } from './tree';

export interface BrowserIndexDocument {
  root: string;
  path: string;
  relativePath: string;
  name: string;
  content: string;
  bytes: number;
  modifiedMs: number;
}

const MAX_ROOTS = 8;
const MAX_DOCUMENTS = 10_000;

/** Normalised roots without repeats, the first eight in the order given. */
export function indexRoots(roots: string[]): string[] {
  return [...new Set(roots.map((root) => normalizeWebPath(root)))].slice(0, MAX_ROOTS);
}

export async function collectBrowserIndexDocuments(
  roots: string[],
  tree: ReturnType<typeof createTreeReader>,
): Promise<{ roots: string[]; documents: BrowserIndexDocument[] }> {
  const kept = indexRoots(roots);
  const documents: BrowserIndexDocument[] = [];
  for (const root of kept) {
    await tree.readBrowserTree(root);
    if (documents.length >= MAX_DOCUMENTS) continue;
    await readInOrder(tree.filesBelow(root), readReadable, ([path, handle], read) => {
      if (read) documents.push({ root, path, relativePath: path.slice(root.length + 1), name: handle.name, ...read });
      return documents.length < MAX_DOCUMENTS;
    });
  }
  return { roots: kept, documents };
}
