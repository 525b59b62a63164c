// Path helpers shared by the whole interface. Desktop paths may use "/" or
// "\" and drive letters; browser-held files are "web:/" paths.

const TRAILING_SEPARATORS = /[\\/]+$/;

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

/** The last segment, trailing separators ignored; empty when there is none. */
export function baseName(path: string): string {
  const trimmed = path.replace(TRAILING_SEPARATORS, '');
  return trimmed.slice(lastSeparator(trimmed) + 1);
}

/**
 * The folder holding `path`: "/" or "\" for a top-level entry, "C:\" for an
 * entry on a drive root, empty when there is no separator.
 */
export function parentPath(path: string): string {
  const index = lastSeparator(path);
  if (index < 0) return '';
  if (index === 0) return path[0];
  if (index === 2 && /^[A-Za-z]:[\\/]/.test(path)) return path.slice(0, 3);
  return path.slice(0, index);
}

/** `folder` and `name` joined with the folder's own separator ("\" only for backslash-only folders). */
export function joinPath(folder: string, name: string): string {
  if (!folder) return name;
  if (!name) return folder;
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.replace(TRAILING_SEPARATORS, '') + separator + name.replace(/^[\\/]+/, '');
}

/** `baseName` without its last extension. */
export function stemName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/** True for the file names the program opens as documents. */
export function isDocumentName(name: string): boolean {
  return /\.(md|markdown|mdown|mkd|txt)$/i.test(name);
}

/** True for a path held by the browser edition. */
export function isWebPath(path: unknown): path is string {
  return typeof path === 'string' && path.startsWith('web:/');
}

/**
 * Cleans a web path: empty and "." segments dropped, ".." removes the
 * previous segment but never the top-level folder. Other paths pass unchanged.
 */
export function normalizeWebPath(path: unknown): string {
  const text = String(path);
  if (!isWebPath(text)) return text;
  const segments: string[] = [];
  for (const segment of text.slice('web:/'.length).split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (segments.length >= 2) segments.pop();
      continue;
    }
    segments.push(segment);
  }
  return `web:/${segments.join('/')}`;
}

