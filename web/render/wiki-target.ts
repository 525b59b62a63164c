// Which note a wiki link names, by the rule of the workspace index: a note of
// that name beside the linking note, else the one note whose name or path
// inside its folder tree the link gives. When several notes answer, the link
// names none of them. An embed whose file is not at its path takes the
// nearest file of its name.

/** A note as the rule sees it: its path, and its path inside the folder tree it belongs to. */
export interface WikiNoteEntry {
  path: string;
  relativePath: string;
}

const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;

/** The key a wiki link's path and a note's names are compared by: "/" separated, without "./", a Markdown extension or case. */
export function wikiNoteKey(value: string): string {
  return value.trim().replace(/\\/g, '/').replace(/^(?:\.\/)+/, '').replace(MARKDOWN_EXTENSION, '').toLowerCase();
}

/** A "/" path with its "." and ".." segments resolved; ".." above the top is dropped. */
function withoutDotSegments(path: string): string {
  const kept: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '.') continue;
    if (segment === '..') {
      if (kept.length > 1 || (kept.length === 1 && kept[0] !== '')) kept.pop();
    } else kept.push(segment);
  }
  return kept.join('/');
}

/**
 * The note among `notes` that the path part of a wiki link (before any "#")
 * written in the note at `fromPath` names; null for an empty path, no note or
 * several.
 */
export function findWikiNote<T extends WikiNoteEntry>(linkPath: string, fromPath: string, notes: readonly T[]): T | null {
  const key = wikiNoteKey(linkPath);
  if (!key) return null;
  const from = fromPath.replace(/\\/g, '/');
  const besideKey = wikiNoteKey(withoutDotSegments(from.slice(0, from.lastIndexOf('/') + 1) + key));
  const beside = notes.filter((note) => wikiNoteKey(note.path) === besideKey);
  if (beside.length === 1) return beside[0]!;
  const named = notes.filter((note) => {
    const own = wikiNoteKey(note.relativePath);
    return own === key || own.slice(own.lastIndexOf('/') + 1) === key;
  });
  return named.length === 1 ? named[0]! : null;
}

/** Folder steps between two "/" folders: up to where they part, then down. */
function stepsBetween(from: string, to: string): number {
  const a = from.split('/').filter(Boolean);
  const b = to.split('/').filter(Boolean);
  let shared = 0;
  while (shared < a.length && shared < b.length && a[shared] === b[shared]) shared += 1;
  return a.length - shared + (b.length - shared);
}

/**
 * The file among `paths` that an embed's target names by its file name when
 * no file is at its path: the one whose name is the target's last segment,
 * compared without case, nearest to the folder of `fromPath` (fewest folder
 * steps, then the first path in code-point order). Null when none has the name.
 */
export function nearestFileNamed(target: string, fromPath: string, paths: readonly string[]): string | null {
  const slashed = target.trim().replace(/\\/g, '/');
  const name = slashed.slice(slashed.lastIndexOf('/') + 1).toLowerCase();
  if (!name) return null;
  const from = fromPath.replace(/\\/g, '/');
  const folder = from.slice(0, from.lastIndexOf('/') + 1);
  const distance = (path: string) => stepsBetween(folder, path.slice(0, path.lastIndexOf('/') + 1));
  const named = paths.filter((path) => path.slice(path.lastIndexOf('/') + 1).toLowerCase() === name);
  named.sort((a, b) => distance(a) - distance(b) || (a < b ? -1 : a > b ? 1 : 0));
  return named[0] ?? null;
}
