// The documents behind the knowledge index of browser folders: every document
// of up to eight roots, read fresh on each call.
import { normalizeWebPath } from '../../../core/paths';
import { READ_SIZE_LIMIT, type createTreeReader } from './tree';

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
    for (const [path, handle] of tree.filesBelow(root)) {
      if (documents.length >= MAX_DOCUMENTS) break;
      try {
        const file = await handle.getFile();
        if (file.size > READ_SIZE_LIMIT) continue;
        documents.push({
          root,
          path,
          relativePath: path.slice(root.length + 1),
          name: handle.name,
          content: await file.text(),
          bytes: file.size,
          modifiedMs: file.lastModified,
        });
      } catch {
        // An unreadable file is left out of the index.
      }
    }
  }
  return { roots: kept, documents };
}
