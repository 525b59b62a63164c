// Where a press in the reader lands in the source view's text. The reader
// names the pressed text block by the body line its top-level block starts
// on, its text and the characters of that text before the press; the source
// holds the same characters with Markdown between them.
import type { CaretTarget } from '../reader/caret-target';

/** How far (in characters) the next character of the pressed text is looked for; past that, the caret stays where the match got. */
const REACH = 200;
/** How many characters of the pressed block's text find where it starts, after the top-level block's first line. */
const HEAD_LENGTH = 16;

/** The offset of the start of body line `line` in `text`, whose body begins at `bodyStart`. */
function lineStart(text: string, bodyStart: number, line: number): number {
  let at = bodyStart;
  for (let count = 0; count < line; count += 1) {
    const end = text.indexOf('\n', at);
    if (end < 0) return text.length;
    at = end + 1;
  }
  return at;
}

/**
 * The offset in `text` (the whole text, its body beginning at `bodyStart`)
 * of the place pressed at `target`: from the start of the pressed block, the
 * characters before the press matched in order, Markdown and line breaks
 * between them passed over.
 */
export function sourceOffsetOfPress(text: string, bodyStart: number, target: CaretTarget): number {
  let at = lineStart(text, bodyStart, target.line);
  const head = target.text.trimStart().slice(0, HEAD_LENGTH);
  const start = head ? text.indexOf(head, at) : -1;
  if (start >= 0 && start - at <= REACH) at = start;
  for (const char of target.text.slice(0, target.offset)) {
    const gap = /\s+/g;
    gap.lastIndex = at;
    const found = /\s/.test(char) ? gap.exec(text) : null;
    const next = found ? found.index : text.indexOf(char, at);
    if (next < 0 || next - at > REACH) break;
    at = found ? next + found[0].length : next + 1;
  }
  return at;
}
