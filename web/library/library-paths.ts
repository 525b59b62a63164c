// Where a path lives as the sidebar sees it: the browser edition's library,
// its single-file folders, and paths relative to an open folder.

/** The browser edition's private storage folder. */
export const BROWSER_LIBRARY = 'web:/Browser Library';

/** Folders directly below "web:/" that list remembered documents rather than a real folder. */
const SINGLE_FILE_FOLDERS = ['Open files', 'Saved files', 'References', 'Launched files'].map((name) => `web:/${name}`);

/** How a document leaves the sidebar's list in the browser edition. */
export type RemovalMode = 'delete-private' | 'trash' | 'forget';

const isAtOrBelow = (path: string, folder: string) => path === folder || path.startsWith(`${folder}/`);

export function isBrowserLibraryPath(path: string | null | undefined): boolean {
  return typeof path === 'string' && isAtOrBelow(path, BROWSER_LIBRARY);
}

/** True for "web:/Open files" and its kin, and for anything below them. */
export function isInSingleFileFolder(path: string | null | undefined): boolean {
  return typeof path === 'string' && SINGLE_FILE_FOLDERS.some((folder) => isAtOrBelow(path, folder));
}

/** True for a single-file folder itself. */
export function isSingleFileFolder(path: string | null | undefined): boolean {
  return typeof path === 'string' && SINGLE_FILE_FOLDERS.includes(path.replace(/\/+$/, ''));
}

/**
 * `path` relative to `root`, or null when it does not lie below it. One
 * trailing "/" of the root is ignored, so "/w/" and "/w" name the same folder,
 * and "/wx/a.md" is not below "/w".
 */
export function selectedRelativePath(root: string, path: string): string | null {
  const prefix = `${root.endsWith('/') ? root.slice(0, -1) : root}/`;
  return path.startsWith(prefix) ? path.slice(prefix.length) : null;
}

/** How the browser edition removes `path` while `folder` is open. */
export function removalMode(path: string, folder: string | null): RemovalMode {
  if (path.startsWith(`${BROWSER_LIBRARY}/`)) return 'delete-private';
  return folder && !isSingleFileFolder(folder) ? 'trash' : 'forget';
}

/** The catalog key of the browser's new-document button for the open folder. */
export function browserNewFileLabelKey(path: string | null | undefined): 'sidebar.newInFolder' | 'sidebar.newPrivate' {
  const realFolder = typeof path === 'string' && path.startsWith('web:/') && !isBrowserLibraryPath(path) && !isInSingleFileFolder(path);
  return realFolder ? 'sidebar.newInFolder' : 'sidebar.newPrivate';
}

/** The base name of a new document: the untitled name, "-" and the UTC date, e.g. "Untitled-2026-03-05". */
export function newDocumentBaseName(untitled: string, now: Date): string {
  return `${untitled}-${now.toISOString().slice(0, 10)}`;
}
