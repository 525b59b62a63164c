// A long Markdown body parsed a section at a time, so that the work can be
// spread over short tasks. The body is cut only where the text after the cut
// parses the same alone as after what precedes it: at a heading line that
// starts at the line's first column after a blank line, outside a fenced code
// or math block and outside raw HTML that runs over blank lines. What the
// parse of each piece says is checked too: a piece whose last block runs to
// its end (a fence the scan took for closed) is parsed again with the rest.
import type { Node } from '@milkdown/kit/prose/model';

/** The parse of one piece: its document and where its top-level blocks start and the last one ends (offsets in the piece). */
export interface ParsedPiece extends PieceBlocks {
  doc: Node;
}

export type PieceParser = (text: string) => ParsedPiece;

/** The whole body's document and where its top-level blocks start in the body. */
export interface ParsedBody {
  doc: Node;
  starts: (number | null)[];
}

/** Pieces are at least this long, unless the body has no cut before. */
export const PIECE_CHARS = 2000;

const HEADING = /^#{1,6}(?:[ \t]|$)/;
const FENCE = /^ {0,3}(`{3,}|~{3,}|\${2,})(.*)$/;
// Raw HTML that a blank line does not end, with the text that does.
const HTML_BLOCKS: [RegExp, RegExp][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/**
 * Offsets where `body` may be cut, the first 0, each piece at least `size`
 * characters long. Only 0 when link or footnote definitions may be present
 * (a reference anywhere resolves against them all) or when a line ends in a
 * lone carriage return.
 */
export const sectionCuts = (body: string, size = PIECE_CHARS): number[] => [...cutsOf(body, size)];

/** The offsets of `sectionCuts`, each found as it is asked for: a long body is scanned a piece at a time. */
function* cutsOf(body: string, size: number): Generator<number, void, void> {
  let last = 0;
  yield last;
  if (body.includes(']:') || /\r(?!\n)/.test(body)) return;
  let fence: { mark: string; length: number } | null = null;
  let htmlEnd: RegExp | null = null;
  let blankBefore = false;
  let content = false;
  for (let start = 0; start < body.length; ) {
    const newline = body.indexOf('\n', start);
    const end = newline < 0 ? body.length : newline + 1;
    const line = body.slice(start, end).replace(/\r?\n$/, '');
    if (fence) {
      const close = /^ {0,3}(`{3,}|~{3,}|\${2,})[ \t]*$/.exec(line);
      if (close && close[1][0] === fence.mark && close[1].length >= fence.length) fence = null;
    } else if (htmlEnd) {
      if (htmlEnd.test(line)) htmlEnd = null;
    } else if (HEADING.test(line) && blankBefore && content && start - last >= size) {
      last = start;
      yield start;
    } else {
      const open = FENCE.exec(line);
      const mark = open?.[1][0];
      // The text after backticks or dollars that open a block cannot hold that mark.
      if (open && mark && (mark === '~' || !open[2].includes(mark))) fence = { mark, length: open[1].length };
      else {
        const html = HTML_BLOCKS.find(([opening]) => opening.test(line));
        if (html && !html[1].test(line.replace(html[0], ''))) htmlEnd = html[1];
      }
    }
    blankBefore = line.trim() === '';
    content ||= !blankBefore;
    start = end;
  }
}

/** Where a piece's top-level blocks start and the last one ends (offsets in the piece), as its parse tells. */
export interface PieceBlocks {
  starts: readonly (number | null)[];
  lastEnd: number | null;
}

/**
 * The pieces `body` is parsed in, from `from` to `to`, each with its parse by
 * `parse`; each `next()` parses one piece. A piece whose last block reaches
 * its end is parsed again together with the rest, which makes it the last.
 */
export function* parsedPieces<Parsed extends PieceBlocks>(
  body: string,
  parse: (text: string) => Parsed,
  size = PIECE_CHARS,
): Generator<{ from: number; to: number; parsed: Parsed }, void, void> {
  const cuts = cutsOf(body, size);
  cuts.next();
  for (let from = 0; ; ) {
    const cut = cuts.next();
    let to = cut.done ? body.length : cut.value;
    let parsed = parse(body.slice(from, to));
    if (to < body.length && !endsApart(body.slice(from, to), parsed)) {
      to = body.length;
      parsed = parse(body.slice(from));
    }
    yield { from, to, parsed };
    if (to >= body.length) return;
    from = to;
  }
}

/**
 * Parses `body` a piece at a time (`parsedPieces`); each `next()` parses one
 * piece and the last returns the result, equal to `parse(body)` as a whole.
 */
export function* parseInSections(body: string, parse: PieceParser, size = PIECE_CHARS): Generator<void, ParsedBody, void> {
  const children: Node[] = [];
  const starts: (number | null)[] = [];
  let first: Node | null = null;
  for (const { from, parsed } of parsedPieces(body, parse, size)) {
    first ??= parsed.doc;
    parsed.doc.forEach((child) => children.push(child));
    for (const start of parsed.starts) starts.push(start === null ? null : start + from);
    yield;
  }
  const doc = first!.type.create(first!.attrs, children);
  return { doc, starts };
}

/** Whether a piece's last block ends before a blank line at the piece's end, so nothing of it continues in the next. */
function endsApart(text: string, piece: PieceBlocks): boolean {
  if (piece.starts.length === 0 || piece.lastEnd === null) return false;
  return /\n[ \t]*\r?\n/.test(text.slice(piece.lastEnd));
}
