// What the visual editor cannot take in a few seconds. Its Markdown parser
// slows with the square of the open brackets in one paragraph (30,000 took
// seconds), each level of nested quotes or lists is a level of the editor's
// document tree (20,000 never finished), and a note of several megabytes, or
// a line of hundreds of kilobytes drawn as one block, takes the editor (and
// the reader before it) far longer than a few seconds to build. A linear scan
// finds all of these before any parse: such a text opens in the source view.

/** Why the visual editor does not take a text. */
export type VisualRefusal = 'nesting' | 'brackets' | 'size' | 'line';

/** More nested quotes and list levels than this, on one line, go to the source view. */
export const MAX_NESTING = 100;
/** More opening brackets than this in one paragraph go to the source view. */
export const MAX_PARAGRAPH_BRACKETS = 2000;
/** A text longer than this (in UTF-16 code units) goes to the source view. */
export const MAX_VISUAL_CHARS = 2_000_000;
/** A line longer than this goes to the source view. */
export const MAX_LINE_CHARS = 100_000;

const LIST_MARKER = /^(?:[-+*]|\d{1,9}[.)])(?=[ \t]|$)/;
const LINE_BREAK = /\r\n|\r|\n/g;
// The longest prefix that can open MAX_NESTING levels (ordered markers of nine digits); only a line's
// leading markers nest, so a longer prefix is read no further.
const NESTING_PREFIX_CHARS = 12 * (MAX_NESTING + 1);

/**
 * The nesting a line's prefix opens: each quote marker and list marker, and
 * an indent of two columns per level (what a nested list item needs at least).
 */
function lineNesting(line: string): number {
  let markers = 0;
  let columns = 0;
  let at = 0;
  while (at < line.length) {
    const char = line[at];
    if (char === ' ') columns += 1;
    else if (char === '\t') columns += 4;
    else if (char === '>') markers += 1;
    else {
      const marker = LIST_MARKER.exec(line.slice(at, at + 11));
      if (!marker) break;
      markers += 1;
      at += marker[0].length;
      continue;
    }
    at += 1;
  }
  return markers + Math.floor(columns / 2);
}

/** Whether `text` holds, from `start` to `end`, only blanks. */
function blankBetween(text: string, start: number, end: number): boolean {
  for (let at = start; at < end; at += 1) {
    const char = text.charCodeAt(at);
    if (char !== 0x20 && char !== 0x09) return false;
  }
  return true;
}

/** Why the visual editor would not prepare `text` in a few seconds, or null when it would. */
export function visualRefusal(text: string): VisualRefusal | null {
  if (text.length > MAX_VISUAL_CHARS) return 'size';
  let brackets = 0;
  let bracket = text.indexOf('[');
  let start = 0;
  LINE_BREAK.lastIndex = 0;
  while (start <= text.length) {
    const found = LINE_BREAK.exec(text);
    const end = found ? found.index : text.length;
    if (lineNesting(text.slice(start, Math.min(end, start + NESTING_PREFIX_CHARS))) > MAX_NESTING) return 'nesting';
    const blank = blankBetween(text, start, end);
    if (blank) brackets = 0;
    for (; bracket !== -1 && bracket < end; bracket = text.indexOf('[', bracket + 1)) if (!blank) brackets += 1;
    if (brackets > MAX_PARAGRAPH_BRACKETS) return 'brackets';
    if (end - start > MAX_LINE_CHARS) return 'line';
    if (!found) break;
    start = LINE_BREAK.lastIndex;
  }
  return null;
}
