// Wiki links in a document handed on as one file (a portable page, a Word or
// EPUB document): no other note travels with it, so a link to another note
// is its label as text; a link to a heading of the document itself stays a
// link to that heading.
import { headingSlug } from './heading-slug';
import type { WikiLink } from './render-env';
import { wikiNoteKey } from './wiki-target';

/**
 * The in-page address ("#slug") of a wiki link to a heading of the document
 * at `documentPath` ("[[#Setup]]", or "[[Guide#Setup]]" written in Guide.md);
 * null for a link to another note or to a whole note.
 */
export function sameNoteHeadingAddress(link: WikiLink, documentPath: string | null | undefined): string | null {
  const fragment = link.fragment.trim();
  if (!fragment) return null;
  const key = wikiNoteKey(link.path);
  if (key) {
    const own = wikiNoteKey(documentPath ?? '');
    if (!own || (own !== key && !own.endsWith(`/${key}`))) return null;
  }
  return `#${encodeURIComponent(headingSlug(fragment))}`;
}
