// A browser document's picture named by a path that holds no file: the file
// of that name in the document's folder tree (the Library or the imported
// folder it lies in), the nearest to the document, as the desktop finds it.
import { isWebPath, normalizeWebPath } from '../../../core/paths';
import { nearestFileNamed } from '../../../render/wiki-target';
import type { WebFolderHandle } from '../../host/browser/handles';
import type { BrowserStorage } from '../../host/browser/storage';

// As deep as the sidebar's tree goes; hidden entries and build folders are not looked into.
const MAX_DEPTH = 6;
const SKIPPED = new Set(['node_modules', 'target']);

async function filesNamed(folder: WebFolderHandle, path: string, name: string, depth: number, found: string[]): Promise<void> {
  const below: Promise<void>[] = [];
  for await (const child of folder.values()) {
    if (child.name.startsWith('.') || SKIPPED.has(child.name)) continue;
    const childPath = `${path}/${child.name}`;
    if (child.kind === 'directory') {
      if (depth < MAX_DEPTH) below.push(filesNamed(child, childPath, name, depth + 1, found).catch(() => undefined));
    } else if (child.name.toLowerCase() === name) {
      found.push(childPath);
    }
  }
  await Promise.all(below);
}

/** The web path of the picture `missingPath` names by its file name, from the document at `documentPath`; null when none. */
export async function browserPictureByName(storage: BrowserStorage, documentPath: string | null, missingPath: string): Promise<string | null> {
  if (!isWebPath(documentPath) || !isWebPath(missingPath)) return null;
  const document = normalizeWebPath(documentPath);
  const top = document.split('/').slice(0, 2).join('/');
  const root = await storage.resolveWebHandle(top, 'directory');
  if (!root) return null;
  const name = missingPath.slice(missingPath.lastIndexOf('/') + 1).toLowerCase();
  const found: string[] = [];
  await filesNamed(root, top, name, 0, found);
  return nearestFileNamed(name, document, found);
}
