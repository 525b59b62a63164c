// What the visual editor cannot take in a few seconds. Its Markdown parser
// slows with the square of the open brackets in one paragraph (30,000 took
// seconds), and each level of nested quotes or lists is a level of the
// editor's document tree (20,000 never finished). A linear scan finds both
// before any parse: such a text opens in the source view.

/** Why the visual editor does not take a text. */
export type VisualRefusal = 'nesting' | 'brackets';

/** More nested quotes and list levels than this, on one line, go to the source view. */
export const MAX_NESTING = 100;
/** More opening brackets than this in one paragraph go to the source view. */
export const MAX_PARAGRAPH_BRACKETS = 2000;

const LIST_MARKER = /^(?:[-+*]|\d{1,9}[.)])(?=[ \t]|$)/;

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

/** Why the visual editor would not prepare `text` in a few seconds, or null when it would. */
export function visualRefusal(text: string): VisualRefusal | null {
  let brackets = 0;
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (lineNesting(line) > MAX_NESTING) return 'nesting';
    if (line.trim() === '') brackets = 0;
    else {
      for (let at = line.indexOf('['); at !== -1; at = line.indexOf('[', at + 1)) brackets += 1;
      if (brackets > MAX_PARAGRAPH_BRACKETS) return 'brackets';
    }
  }
  return null;
}
