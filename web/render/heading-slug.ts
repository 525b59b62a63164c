// The heading slug shared by heading anchors and wiki-link fragments.

/** Trimmed, lower-cased, everything but word characters, U+00C0–U+FFFF, "-" and spaces dropped, blank runs as "-". */
export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\w\u00C0-\uFFFF\- ]/g, '')
    .replace(/\s+/g, '-');
}
