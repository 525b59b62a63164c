// Link reference definitions (`[label]: destination "title"`) are source the
// visual editor never shows: it writes each reference as an inline link and
// drops the definitions. The guard keeps them out of its alignment, so that
// no shown text is ever paired with (and no typing placed in) a definition,
// and hands them to the read-back check, where references must resolve.

/** Filler for hidden definition text: a noncharacter, so it pairs with nothing the serializer writes. */
const HIDDEN = '\uffff';

// The opening of a definition after an optional block-quote prefix; a
// footnote (`[^1]: …`) is shown by the editor and is not one.
const OPENING = /^((?:[ \t]*>)*[ \t]{0,3})\[(?!\^)(?:[^\]\\\n]|\\.){1,999}\]:[ \t]*(\S?)/;
const MAYBE_DEFINITION = /^(?:[ \t]*>)*[ \t]{0,3}\[(?!\^)[^\]\n]+\]:/m;
const FENCE = /^(?:[ \t]*>)*[ \t]{0,3}(`{3,}|~{3,})/;
const BLANK = /^(?:[ \t]*>)*[ \t]*$/;
const TITLE_LINE = /^(?:[ \t]*>)*[ \t]*["'(]/;

export interface DefinitionSpan {
  /** Where the hidden text starts (after any block-quote prefix) and where its last line ends. */
  start: number;
  end: number;
}

/**
 * The definitions of `text` found line by line: each at a line that starts
 * a block (after a blank line, a definition or the start), outside fenced
 * code, with the next line when it holds the destination or a title, and
 * the lines up to the one that closes a title it leaves open. A
 * definition this misses stays in the alignment as before; one it takes
 * wrongly only makes edits of that line refused.
 */
export function linkDefinitions(text: string): readonly DefinitionSpan[] {
  // The guard asks again for the text it last wrote: the answer is kept for the last text asked about.
  if (last?.text !== text) last = { text, spans: findDefinitions(text) };
  return last.spans;
}

let last: { text: string; spans: readonly DefinitionSpan[] } | null = null;

function findDefinitions(text: string): DefinitionSpan[] {
  // Every definition holds "]:"; most texts hold none, and looking for it is quicker than the pattern.
  if (!text.includes(']:') || !MAYBE_DEFINITION.test(text)) return [];
  const spans: DefinitionSpan[] = [];
  let fence: string | null = null;
  let blockStart = true;
  let open: DefinitionSpan | null = null;
  let wantsMore = false;
  for (let at = 0; at <= text.length; ) {
    let lineEnd = text.indexOf('\n', at) < 0 ? text.length : text.indexOf('\n', at);
    const line = text.slice(at, lineEnd);
    const fenceMatch = FENCE.exec(line);
    if (fence !== null) {
      if (fenceMatch && fenceMatch[1][0] === fence[0] && fenceMatch[1].length >= fence.length) fence = null;
      blockStart = false;
    } else if (fenceMatch) {
      fence = fenceMatch[1];
      open = null;
      blockStart = false;
    } else if (BLANK.test(line)) {
      open = null;
      blockStart = true;
    } else if (open && (wantsMore || TITLE_LINE.test(line))) {
      open.end = lineEnd;
      wantsMore = false;
    } else {
      const opening = blockStart ? OPENING.exec(line) : null;
      if (opening) {
        open = { start: at + opening[1].length, end: lineEnd };
        wantsMore = opening[2] === '';
        spans.push(open);
      } else {
        open = null;
        blockStart = /^(?:[ \t]*>)*[ \t]{0,3}#/.test(line);
      }
    }
    if (open?.end === lineEnd) lineEnd = open.end = titleEnd(text, open.start, lineEnd);
    at = lineEnd + 1;
  }
  return spans;
}

// A definition's title after its destination, on its line or the next: the quote that opens it and the text after that.
const TITLE = /\]:[ \t]*\n?[^\S\n]*(?:<(?:[^<>\n\\]|\\.)*>|[^\s<]\S*)(?:[^\S\n]+|[^\S\n]*\n[^\S\n]*)(["'(])([^]*)$/;
const CLOSING: Readonly<Record<string, string>> = { '"': '"', "'": "'", '(': ')' };

/** Where the first `quote` in `text` that no backslash escapes is, or -1. */
function unescapedAt(text: string, quote: string): number {
  for (let at = 0; at < text.length; at += 1) {
    if (text[at] === '\\') at += 1;
    else if (text[at] === quote) return at;
  }
  return -1;
}

/**
 * The end of the definition of `text` from `start` to `end`: where its
 * line ends, or where the line ends that closes a title it opens and leaves
 * open (a title may run over lines, though not over a blank one).
 */
function titleEnd(text: string, start: number, end: number): number {
  const title = TITLE.exec(text.slice(start, end));
  if (!title || unescapedAt(title[2], CLOSING[title[1]]) >= 0) return end;
  for (let lineEnd = end; lineEnd < text.length; ) {
    const next = text.indexOf('\n', lineEnd + 1) < 0 ? text.length : text.indexOf('\n', lineEnd + 1);
    const line = text.slice(lineEnd + 1, next);
    if (BLANK.test(line)) return end;
    if (unescapedAt(line, CLOSING[title[1]]) >= 0) return next;
    lineEnd = next;
  }
  return end;
}

/** `text` with its definitions' characters, line feeds aside, replaced by a filler no serialization holds. */
export function hideDefinitions(text: string, spans = linkDefinitions(text)): string {
  if (spans.length === 0) return text;
  let hidden = '';
  let at = 0;
  for (const { start, end } of spans) {
    hidden += text.slice(at, start) + text.slice(start, end).replace(/[^\n]/g, HIDDEN);
    at = end;
  }
  return hidden + text.slice(at);
}

/** The definitions of `text` as a text of their own, one after another, block-quote prefixes left out. */
export function definitionsText(text: string, spans = linkDefinitions(text)): string {
  return spans.map(({ start, end }) => text.slice(start, end).replace(/\n(?:[ \t]*>)*/g, '\n')).join('\n\n');
}
