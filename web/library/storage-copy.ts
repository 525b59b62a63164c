// The browser edition's note on where the open document lives: a catalog
// text whose first sentence is marked bold with <strong>.
import { lookupMessage } from '../i18n';
import { BROWSER_LIBRARY, isBrowserLibraryPath, isInSingleFileFolder } from './library-paths';

/** A run of text, bold or not; rendered as text nodes, never as markup. */
export interface RichSegment {
  text: string;
  strong: boolean;
}

export type RichText = readonly RichSegment[];

// Private-use characters that cannot occur in the catalog mark where a bold run begins and ends.
const OPEN = '\uE000';
const CLOSE = '\uE001';

/** The message `key` split into bold and plain runs at its <strong> tags. */
export function richMessage(key: string): RichText {
  const marked = lookupMessage(key, { strong: (chunks: unknown[]) => OPEN + chunks.join('') + CLOSE });
  const segments: RichSegment[] = [];
  for (const piece of marked.split(OPEN)) {
    const [first, rest] = piece.includes(CLOSE) ? piece.split(CLOSE, 2) : [null, piece];
    if (first !== null) segments.push({ text: first, strong: true });
    if (rest) segments.push({ text: rest, strong: false });
  }
  return segments;
}

function storageKey(path: string, storageKind: string): string {
  if (path === `${BROWSER_LIBRARY}/Folder imports` || path.startsWith(`${BROWSER_LIBRARY}/Folder imports/`)) return 'storage.imported';
  if (isBrowserLibraryPath(path)) return storageKind === 'memory' ? 'storage.temporary' : 'storage.private';
  if (isInSingleFileFolder(path)) return 'storage.file';
  return path.startsWith('web:/') ? 'storage.folder' : 'storage.new';
}

/**
 * Explains where a browser document lives: an imported copy, the Browser
 * Library (temporary when its storage kind is "memory"), a chosen file, a
 * chosen folder, or, for anything else, a new private draft.
 */
export function browserStorageCopy(path: string | null | undefined, storageKind: string): RichText {
  return richMessage(storageKey(path ?? '', storageKind));
}

/** Replaces the element's content by the runs of `text`, bold runs in <strong>. */
export function renderRichText(element: Element, text: RichText): void {
  element.replaceChildren(
    ...text.map((segment) => {
      if (!segment.strong) return document.createTextNode(segment.text);
      const strong = document.createElement('strong');
      strong.textContent = segment.text;
      return strong;
    }),
  );
}
