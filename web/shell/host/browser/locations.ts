// Relative document paths inside a browser root: checked, then located
// (opening, or with create making, the folders on the way).
import { isNotFound, type WebFolderHandle } from './handles';
import type { BrowserStorage } from './storage';

export interface BrowserLocation {
  /** The folder holding the entry; null in a plan whose folders do not exist yet. */
  parent: WebFolderHandle | null;
  parentPath: string;
  name: string;
  relativePath: string;
  path: string;
}

const CONTROL = /[\u0000-\u001f]/;

/** The segments of a relative document path, or a failure naming what is wrong with it. */
export function checkRelativeDocumentPath(relativePath: string): string[] {
  const path = String(relativePath ?? '').replace(/\\/g, '/');
  if (!path || path.startsWith('/') || path.includes('\u0000')) throw new Error('Choose a relative Markdown path');
  const segments = path.split('/').filter((segment) => segment !== '' && segment !== '.');
  if (segments.length === 0 || segments.some((segment) => segment === '..' || CONTROL.test(segment))) {
    throw new Error('The path must stay inside the selected folder');
  }
  if (!/\.(md|markdown|mdown|mkd|txt)$/i.test(segments[segments.length - 1])) throw new Error('The destination must be a Markdown file');
  return segments;
}

function describe(root: string, segments: string[], parent: WebFolderHandle | null): BrowserLocation {
  const relativePath = segments.join('/');
  const folders = segments.slice(0, -1);
  return {
    parent,
    parentPath: [root, ...folders].join('/'),
    name: segments[segments.length - 1],
    relativePath,
    path: `${root}/${relativePath}`,
  };
}

/** A "not found" failure of any handle family, or of a browser that words it in the message. */
function isMissing(error: unknown): boolean {
  return isNotFound(error) || (error instanceof Error && /not found/i.test(error.message));
}

export function createLocator(storage: BrowserStorage) {
  async function locateInBrowserRoot(root: string, relativePath: string, create: boolean): Promise<BrowserLocation> {
    const segments = checkRelativeDocumentPath(relativePath);
    const rootHandle = await storage.resolveWebHandle(root, 'directory');
    if (!rootHandle || !(await storage.ensurePermission(rootHandle, create ? 'readwrite' : 'read'))) {
      throw new Error('Folder access was not granted');
    }
    let folder = rootHandle;
    let folderPath = root;
    for (const segment of segments.slice(0, -1)) {
      folder = await folder.getDirectoryHandle(segment, { create });
      folderPath += `/${segment}`;
      storage.folderHandles.set(folderPath, folder);
    }
    return describe(root, segments, folder);
  }

  /** Like a locate without create, but folders that do not exist yet give a location without parent. */
  async function planLocationInBrowserRoot(root: string, relativePath: string): Promise<BrowserLocation> {
    try {
      return await locateInBrowserRoot(root, relativePath, false);
    } catch (error) {
      if (!isMissing(error)) throw error;
      return describe(root, checkRelativeDocumentPath(relativePath), null);
    }
  }

  /** Whether the located file exists; failures other than "not found" are raised. */
  async function fileExists(location: BrowserLocation): Promise<boolean> {
    if (!location.parent) return false;
    try {
      await location.parent.getFileHandle(location.name);
      return true;
    } catch (error) {
      if (isMissing(error)) return false;
      throw error;
    }
  }

  return { locateInBrowserRoot, planLocationInBrowserRoot, fileExists };
}
