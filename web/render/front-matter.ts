// Front matter: a block that opens the text with a line of three hyphens
// and closes with a line of three hyphens or three full stops.

/** Front matter (with its closing line and line end) and the rest of the text. */
export interface FrontMatterSplit {
  frontMatter: string;
  body: string;
}

const OPENING = /^\uFEFF?---\r?\n/;
const CLOSING = /^(?:---|\.\.\.)[ \t\f\v]*$/;

/** Splits `text` into its front matter and body; the two always join back to `text`. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const opening = OPENING.exec(text);
  if (!opening) return { frontMatter: '', body: text };
  let lineStart = opening[0].length;
  while (lineStart < text.length) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline < 0 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd).replace(/\r$/, '');
    const next = newline < 0 ? text.length : newline + 1;
    if (CLOSING.test(line)) return { frontMatter: text.slice(0, next), body: text.slice(next) };
    lineStart = next;
  }
  return { frontMatter: '', body: text };
}

/** Concatenates front matter and body unchanged. */
export function joinFrontMatter(frontMatter: string, body: string): string {
  return frontMatter + body;
}
