// The check that a change written into the source reads back as the view
// shows it, and the spelling of typed text it allows: the serializer escapes
// every character that could start Markdown (`\[\[Note]]`, `snake\_case`,
// `\#tag`), while the text is written as typed wherever that reads back the
// same, an escape kept only where the text would otherwise become other Markdown.
import type { Alignment } from './alignment';
import { sourceRangeAtVisual } from './alignment';
import { definitionsText } from './link-definitions';

/**
 * Whether a Markdown text reads as the view's own blocks that the
 * serialization `shown` holds, white space included where the view shows it.
 */
export type SameReading = (markdown: string, shown: ShownAt) => boolean;

/** A range of top-level blocks in the editor's serialization. */
export interface ShownAt {
  serialization: string;
  start: number;
  end: number;
  /** Markdown put after the range, read alone after its blocks: the document's definitions. */
  after: string;
}

export interface ReadBackInput {
  /** The normalised source before the change, and the alignment of its hidden form with `previous`. */
  source: string;
  alignment: Alignment;
  previous: string;
  next: string;
  /** The changed range of `previous` and what replaces it in `next`. */
  change: { start: number; end: number; replacement: string };
  /** The source range the change replaces. */
  target: Range;
  sameReading: SameReading;
  /** The source ranges written from typed text since the document was loaded, in order. */
  typed?: readonly Range[];
  /** Source the read-back takes in besides the target's lines: the place the change pairs with first, where it is tried at another. */
  reach?: Range;
}

export interface Range {
  start: number;
  end: number;
}

export interface Spelling {
  /** The source range to replace: the change's target, with the typed text next to it on its line. */
  target: Range;
  text: string;
}

// A backslash escape of ASCII punctuation, or a hexadecimal character reference.
const ESCAPE = /\\[!-/:-@[-`{-~]|&#x([0-9A-Fa-f]{1,6});/g;

interface Escape {
  start: number;
  end: number;
  /** The character it stands for. */
  plain: string;
}

function escapesIn(text: string): Escape[] {
  return [...text.matchAll(ESCAPE)].map((match) => ({
    start: match.index,
    end: match.index + match[0].length,
    plain: match[1] === undefined ? match[0][1] : String.fromCodePoint(Number.parseInt(match[1], 16)),
  }));
}

function withoutEscapes(text: string, escapes: Escape[], dropped: Set<Escape>): string {
  let result = '';
  let at = 0;
  for (const escape of escapes) {
    if (!dropped.has(escape)) continue;
    result += text.slice(at, escape.start) + escape.plain;
    at = escape.end;
  }
  return result + text.slice(at);
}

/**
 * The spelling of the change's replacement to write into the source: its
 * text with every escape dropped whose absence still reads back as the
 * view shows the edited block; failing that, with escapes of its own
 * where the text before it was written as typed; null when even that
 * does not read as shown (the change would land in source the view does
 * not show, or turn into other Markdown there). Text typed earlier next to
 * the change on its line is spelled again with it: an escape it needed
 * alone (`\#` before the tag's name is typed) goes once it no longer
 * does, and it takes one where the change would make Markdown of it
 * (`<di`, then `v`). Only the top-level blocks the change touches are read
 * back, with the document's link definitions.
 */
export function readBackSpelling(input: ReadBackInput): Spelling | null {
  const { source, change } = input;
  const target = alongTypedText(source, input.target, input.typed ?? []);
  const before = source.slice(target.start, input.target.start);
  const replacement = before + change.replacement + source.slice(input.target.end, target.end);
  const text = spellingOf({ ...input, target }, replacement, { start: before.length, end: before.length + change.replacement.length });
  return text === null ? null : { target, text };
}

/** `target` widened over the typed text that meets it on its line. */
function alongTypedText(source: string, target: Range, typed: readonly Range[]): Range {
  const first = lineStart(source, target.start);
  const last = lineEnd(source, target.end);
  let { start, end } = target;
  for (const range of typed) {
    if (range.start < start && range.end >= start) start = Math.max(first, range.start);
    if (range.end > end && range.start <= end) end = Math.min(last, range.end);
  }
  return { start, end };
}

/** The spelling of `replacement`, whose range `own` is the change's own text (the rest was typed before it), or null. */
function spellingOf({ source, alignment, previous, next, change, target, sameReading, reach = target }: ReadBackInput, replacement: string, own: Range): string | null {
  const grown = next.length - previous.length;
  const changeEnd = change.start + change.replacement.length;
  // The blank line before the top-level block, wholly before the change,
  // and the one after it: blank lines followed by an indented line are
  // within a list item.
  const fences = topLevelFences(next);
  const visualStart = topLevelBreak(next, fences, change.start - 2, -1);
  const visualEnd = topLevelBreak(next, fences, changeEnd, 1);
  // The source read back is whole lines: a block's start or end may pair
  // with source in the middle of a line (an empty heading's `###` with its
  // closing sequence), and text the view does not show may share the line
  // the change touches (a definition or an empty link after a new line).
  // The block's end takes in the source the view leaves out after it: a
  // setext underline, without which its text reads as a paragraph.
  const sourceStart = lineStart(source, Math.min(target.start, reach.start, sourceRangeAtVisual(alignment, visualStart)?.maximum ?? 0));
  const sourceEnd = (visualEnd: number) => lineEnd(source, Math.max(target.end, reach.end, sourceRangeAtVisual(alignment, visualEnd - grown)?.maximum ?? source.length));
  // Where the source runs on into the next block with no blank line (a
  // setext underline, then a paragraph), the view's blocks there are read
  // with that block too.
  const visualEnds = [visualEnd, topLevelBreak(next, fences, visualEnd + 1, 1)].filter((end, index, ends) => ends.indexOf(end) === index);
  const definitions = definitionsText(source);
  const withDefinitions = (text: string) => (definitions ? `${text}\n\n${definitions}` : text);
  const withReplacement = (replacement: string, visualEnd: number) =>
    withDefinitions(source.slice(sourceStart, target.start) + replacement + source.slice(target.end, sourceEnd(visualEnd)));
  // Blocks typed after the document's last block are read with the whole
  // source before them, as the view's blocks from the first on: a block
  // that runs to the document's end (an unclosed `<style>` or fence) would
  // take them in, and a blank line may lie within such a block.
  const newBlocks = blocksStartedAtEnd(source, target, next, change);
  const readsAsShown = (replacement: string) =>
    newBlocks === null
      ? visualEnds.some((end) => sameReading(withReplacement(replacement, end), { serialization: next, start: visualStart, end, after: definitions }))
      : sameReading(withDefinitions(source.slice(0, target.start) + replacement + source.slice(target.end)), { serialization: next, start: 0, end: visualEnd, after: definitions });

  const serialized = escapesIn(replacement);
  if (serialized.length > 0) {
    const plain = withoutEscapes(replacement, serialized, new Set(serialized));
    if (readsAsShown(plain)) return plain;
  }
  // The serializer escapes where the whole block is written, while the
  // text before the change may have been written as typed: "<div" then ">"
  // closes a tag, which only an escape in the typed text keeps as text.
  // That escape goes on the line the change begins on; the lines after it
  // may begin blocks of their own ("---"). A letter typed against a run of
  // delimiters may pair them otherwise (`*foo**`, then "Z", is no longer
  // emphasis): no escape holds a letter, so it is written as a character
  // reference, which ends the run as punctuation does.
  let written: string | undefined = replacement;
  if (!readsAsShown(written)) {
    const firstLine = lineEnd(replacement, 0);
    const escaped = withPunctuationEscaped(replacement.slice(0, firstLine)) + replacement.slice(firstLine);
    written = [escaped, ...withEdgeReferences(replacement, own)].find((spelling) => spelling !== replacement && readsAsShown(spelling));
    if (written === undefined) return null;
  }
  // Each escape is dropped in turn where the text still reads the same.
  const escapes = escapesIn(written);
  const dropped = new Set<Escape>();
  for (const escape of escapes) {
    dropped.add(escape);
    if (!readsAsShown(withoutEscapes(written, escapes, dropped))) dropped.delete(escape);
  }
  return withoutEscapes(written, escapes, dropped);
}

/**
 * Where in `next` the change starts a top-level block of its own after a
 * blank line, when it is put in at the source's end: null otherwise.
 */
function blocksStartedAtEnd(source: string, target: Range, next: string, change: ReadBackInput['change']): number | null {
  if (source.slice(target.end).trim() !== '') return null;
  let start = change.start;
  while (next[start] === '\n' && start < change.start + change.replacement.length) start += 1;
  const blankBefore = next.slice(start - 2, start) === '\n\n';
  return blankBefore && start < next.length && !/\s/.test(next[start]) ? start : null;
}

/**
 * From `at` on in `direction`, where the nearest blank line of the
 * serialization `text` that a top-level block follows begins (looking
 * forward) or the block after it starts (looking back); the text's end or
 * start where there is none. A blank line within a top-level code block
 * (`fences`) is the code's own, and one between list items may be within
 * a list, or between lists the serializer writes together.
 */
function topLevelBreak(text: string, fences: readonly Range[], at: number, direction: 1 | -1): number {
  for (let blank = at < 0 ? -1 : direction > 0 ? text.indexOf('\n\n', at) : text.lastIndexOf('\n\n', at); blank >= 0; ) {
    let after = blank + 2;
    while (text[after] === '\n') after += 1;
    const inCode = fences.some((fence) => fence.start < blank && blank < fence.end);
    const blockFollows = after >= text.length || (text[after] !== ' ' && text[after] !== '\t' && !(startsListItem(text, after) && inList(text, blank)));
    if (!inCode && blockFollows) return direction > 0 ? blank : blank + 2;
    blank = direction > 0 ? text.indexOf('\n\n', blank + 1) : blank === 0 ? -1 : text.lastIndexOf('\n\n', blank - 1);
  }
  return direction > 0 ? text.length : 0;
}

const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|\n|$)/;
const startsListItem = (text: string, at: number) => LIST_ITEM.test(text.slice(at, at + 12));

/** Whether the last line before `end` of `text` that is not indented starts a list item. */
function inList(text: string, end: number): boolean {
  for (let line = text.lastIndexOf('\n', end - 1) + 1; ; line = text.lastIndexOf('\n', line - 2) + 1) {
    if (text[line] !== ' ' && text[line] !== '\t' && text[line] !== '\n') return startsListItem(text, line);
    if (line === 0) return false;
  }
}
const FENCE_LINE = /^(`{3,}|~{3,})([^\n]*)$/gm;

/**
 * The top-level fenced code blocks of the serialization `text`, from their
 * opening line to the end of their closing one (or of the text): the
 * serializer writes every code block so, its fences at the line's start.
 */
function topLevelFences(text: string): Range[] {
  const fences: Range[] = [];
  let open: { start: number; fence: string } | null = null;
  for (const match of text.matchAll(FENCE_LINE)) {
    const [, fence, rest] = match;
    if (!open) {
      if (fence[0] !== '`' || !rest.includes('`')) open = { start: match.index, fence };
    } else if (fence[0] === open.fence[0] && fence.length >= open.fence.length && rest.trim() === '') {
      fences.push({ start: open.start, end: match.index + match[0].length });
      open = null;
    }
  }
  if (open) fences.push({ start: open.start, end: text.length });
  return fences;
}

const PUNCTUATION = /[!-/:-@[-`{-~]/g;
const escapePunctuation = (text: string) => text.replace(PUNCTUATION, '\\$&');

/** `text` with a backslash before each ASCII punctuation character that no escape or character reference holds. */
function withPunctuationEscaped(text: string): string {
  let result = '';
  let at = 0;
  for (const escape of escapesIn(text)) {
    result += escapePunctuation(text.slice(at, escape.start)) + text.slice(escape.start, escape.end);
    at = escape.end;
  }
  return result + escapePunctuation(text.slice(at));
}

/**
 * `text` with the first character of its range `own`, and apart from that
 * with the last, written as a hexadecimal character reference, where that
 * character is neither white space nor ASCII punctuation (which an escape holds).
 */
function withEdgeReferences(text: string, own: Range): string[] {
  const chars = [...text.slice(own.start, own.end)];
  const edges = chars.length > 1 ? [0, chars.length - 1] : chars.length === 1 ? [0] : [];
  return edges
    .filter((edge) => !/[\s!-/:-@[-`{-~]/.test(chars[edge]))
    .map((edge) => {
      const spelled = chars.map((char, index) => (index === edge ? `&#x${char.codePointAt(0)!.toString(16).toUpperCase()};` : char));
      return text.slice(0, own.start) + spelled.join('') + text.slice(own.end);
    });
}

const lineStart = (text: string, at: number) => (at <= 0 ? 0 : text.lastIndexOf('\n', at - 1) + 1);

function lineEnd(text: string, at: number): number {
  const end = text.indexOf('\n', at);
  return end < 0 ? text.length : end;
}
