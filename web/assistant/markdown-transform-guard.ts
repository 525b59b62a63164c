// Checks an assistant's proposal before the user sees it: a rewrite must keep
// the parts of a Markdown document that are not prose (front matter, code,
// links, citations and footnotes, the heading structure) exactly as they
// were; an insertion must be structurally closed. Purely textual: nothing is
// ever edited here.
import MarkdownItClass from 'markdown-it';
import type { Env, Token } from 'markdown-it';
import { splitFrontMatter } from '../render/front-matter';
import { createParenthesisFinder, escaped } from './parenthesis-finder';

export interface Range {
  start: number;
  end: number;
}

interface Line {
  start: number;
  contentEnd: number;
  end: number;
  text: string;
}

export interface FrontMatterCapture {
  present: boolean;
  closed: boolean;
  range: Range | null;
  raw: string;
}

export interface CodeFence {
  range: Range;
  marker: string;
  markerCharacter: string;
  markerLength: number;
  info: string;
  closed: boolean;
  raw: string;
  content: string;
}

export interface CodeRecord {
  kind: 'fence' | 'code_block' | 'code_inline';
  content: string;
  info: string;
}

export interface HeadingRecord {
  level: number;
  style: 'atx' | 'setext';
  text: string;
  range: Range;
  raw: string;
}

export type LinkKind =
  | 'reference-definition'
  | 'autolink'
  | 'wikilink'
  | 'wiki-embed'
  | 'inline'
  | 'image'
  | 'reference'
  | 'reference-image'
  | 'shortcut-reference'
  | 'shortcut-reference-image';

export interface LinkRecord {
  kind: LinkKind;
  destination?: string;
  title?: string;
  reference?: string;
  range: Range;
  raw: string;
}

export interface CitationRecord {
  kind: 'footnote-definition' | 'pandoc' | 'footnote' | 'latex' | 'pandoc-textual';
  identity: string;
  range: Range;
  raw: string;
}

export interface ProtectedMarkdown {
  frontMatter: FrontMatterCapture;
  codeFences: CodeFence[];
  code: CodeRecord[];
  headings: HeadingRecord[];
  links: LinkRecord[];
  citations: CitationRecord[];
}

export type TransformIssueCode =
  | 'front-matter-unclosed'
  | 'front-matter-changed'
  | 'code-fence-unbalanced'
  | 'code-fences-changed'
  | 'code-changed'
  | 'links-changed'
  | 'citations-changed'
  | 'headings-changed';

export interface TransformIssue {
  severity: 'block';
  code: TransformIssueCode;
  message: string;
  [extra: string]: unknown;
}

interface Counts {
  frontMatter: 1 | 0;
  links: number;
  citations: number;
  codeFences: number;
  headings: number;
}

export interface TransformInspection {
  safe: boolean;
  issues: TransformIssue[];
  counts: { before: Counts; after: Counts };
  protected: { before: ProtectedMarkdown; after: ProtectedMarkdown };
}

export interface InsertionInspection {
  safe: boolean;
  issues: TransformIssue[];
  protected: ProtectedMarkdown;
}

export class UnsafeMarkdownTransformError extends Error {
  readonly result: TransformInspection;

  constructor(result: TransformInspection) {
    super(`Unsafe Markdown transform: ${result.issues.map((issue) => issue.code).join(', ')}`);
    this.name = 'UnsafeMarkdownTransformError';
    this.result = result;
  }
}

function splitLines(text: string): Line[] {
  const lines: Line[] = [];
  const breaks = /\r\n|\r|\n/g;
  let start = 0;
  for (let match = breaks.exec(text); match; match = breaks.exec(text)) {
    const end = match.index + match[0].length;
    lines.push({ start, contentEnd: match.index, end, text: text.slice(start, match.index) });
    start = end;
  }
  lines.push({ start, contentEnd: text.length, end: text.length, text: text.slice(start) });
  return lines;
}

export const normalizeLabel = (label: string) => label.trim().replace(/[ \t\r\n]+/g, ' ').toLowerCase();

/** Sorted, non-overlapping ranges with a binary-search membership test. */
class RangeSet {
  constructor(private readonly ranges: Range[]) {}

  /** The range holding `position`, or null. */
  find(position: number): Range | null {
    let low = 0;
    let high = this.ranges.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const range = this.ranges[middle];
      if (position < range.start) high = middle - 1;
      else if (position >= range.end) low = middle + 1;
      else return range;
    }
    return null;
  }

  /**
   * A lookup of the range holding a position for callers whose positions
   * never decrease: a cursor walks the ranges once instead of a search per call.
   */
  walker(): (position: number) => Range | null {
    let next = 0;
    return (position) => {
      while (next < this.ranges.length && this.ranges[next].end <= position) next += 1;
      const range = this.ranges[next];
      return range !== undefined && range.start <= position ? range : null;
    };
  }

  /** Whether some range meets `start`..`end`. */
  overlaps(start: number, end: number): boolean {
    let low = 0;
    let high = this.ranges.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.ranges[middle].end <= start) low = middle + 1;
      else high = middle;
    }
    const next = this.ranges[low];
    return next !== undefined && next.start < Math.max(end, start + 1);
  }
}

function captureFrontMatter(text: string, lines: Line[]): FrontMatterCapture {
  if (!/^\uFEFF?---[ \t]*$/.test(lines[0].text)) return { present: false, closed: false, range: null, raw: '' };
  const closing = lines.findIndex((line, index) => index > 0 && /^(?:---|\.\.\.)[ \t]*$/.test(line.text));
  if (closing < 0) return { present: true, closed: false, range: { start: 0, end: text.length }, raw: text };
  const end = lines[closing].end;
  return { present: true, closed: true, range: { start: 0, end }, raw: text.slice(0, end) };
}

function captureFences(text: string, lines: Line[], frontMatter: FrontMatterCapture): CodeFence[] {
  const fences: CodeFence[] = [];
  const skipUntil = frontMatter.range?.end ?? 0;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index];
    if (line.start < skipUntil) continue;
    const opening = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line.text);
    if (!opening) continue;
    const marker = opening[1];
    let closing = index + 1;
    for (; closing < lines.length; closing += 1) {
      const candidate = /^ {0,3}(`+|~+)[ \t]*$/.exec(lines[closing].text);
      if (candidate && candidate[1][0] === marker[0] && candidate[1].length >= marker.length) break;
    }
    const closed = closing < lines.length;
    const end = closed ? lines[closing].end : text.length;
    fences.push({
      range: { start: line.start, end },
      marker,
      markerCharacter: marker[0],
      markerLength: marker.length,
      info: opening[2].trim(),
      closed,
      raw: text.slice(line.start, end),
      content: text.slice(line.end, closed ? lines[closing].start : text.length),
    });
    index = closing;
  }
  return fences;
}

/** Length of the run of `character` starting at `position`. */
function runLength(text: string, position: number, character: string): number {
  let end = position;
  while (text[end] === character) end += 1;
  return end - position;
}

/** The end of the code span opened by the backtick run at `start`, or -1 when it does not close on its line. */
function codeSpanEnd(text: string, start: number, length: number): number {
  for (let j = start + length; j < text.length; ) {
    const character = text[j];
    if (character === '\n' || character === '\r') return -1;
    if (character !== '`') {
      j += 1;
      continue;
    }
    const other = runLength(text, j, '`');
    if (other === length) return j + other;
    j += other;
  }
  return -1;
}

function protectedRanges(text: string, frontMatter: FrontMatterCapture, fences: CodeFence[]): RangeSet {
  const blocks = [...(frontMatter.range ? [frontMatter.range] : []), ...fences.map((fence) => fence.range)].sort((a, b) => a.start - b.start || a.end - b.end);
  const blockSet = new RangeSet(blocks);
  const blockAt = blockSet.walker();
  const spans: Range[] = [];
  for (let i = text.indexOf('`'); i >= 0 && i < text.length; i = text.indexOf('`', i)) {
    const block = blockAt(i);
    if (block) {
      i = block.end;
      continue;
    }
    if (escaped(text, i)) {
      i += 1;
      continue;
    }
    const length = runLength(text, i, '`');
    const end = codeSpanEnd(text, i, length);
    if (end < 0 || blockSet.overlaps(i, end)) {
      i += length;
      continue;
    }
    spans.push({ start: i, end });
    i = end;
  }
  return new RangeSet([...blocks, ...spans].sort((a, b) => a.start - b.start || a.end - b.end));
}

// The guard reads the block structure and the code of a document. Inline
// content is parsed only where it can hold a code span (it has a backtick):
// everywhere else its tokens would never be read, and parsing them is most
// of the cost of a large document.
const structureParser = new MarkdownItClass({ html: false });
structureParser.core.ruler.disable(['inline', 'linkify', 'replacements', 'smartquotes', 'text_join']);

function parseStructure(body: string): Token[] {
  const env: Env = {};
  const tokens = structureParser.parse(body, env);
  for (const token of tokens) {
    if (token.type === 'inline' && token.content.includes('`')) structureParser.inline.parse(token.content, structureParser, env, (token.children = []));
  }
  return tokens;
}

/** The body's parse, shared by the headings and the code. */
interface BodyParse {
  frontMatter: string;
  body: string;
  tokens: Token[];
}

function captureHeadings(text: string, { frontMatter, body, tokens }: BodyParse): HeadingRecord[] {
  const lineStarts = [0];
  for (let i = body.indexOf('\n'); i >= 0; i = body.indexOf('\n', i + 1)) lineStarts.push(i + 1);
  const headings: HeadingRecord[] = [];
  tokens.forEach((token, index) => {
    if (token.type !== 'heading_open' || !token.map) return;
    const start = frontMatter.length + lineStarts[token.map[0]];
    const end = frontMatter.length + (lineStarts[token.map[1]] ?? body.length);
    headings.push({
      level: Number(token.tag.slice(1)),
      style: token.markup.startsWith('#') ? 'atx' : 'setext',
      text: (tokens[index + 1]?.content ?? '').replace(/\r\n|\r|\n/g, ' ').trim(),
      range: { start, end },
      raw: text.slice(start, end),
    });
  });
  return headings;
}

function captureCode(tokens: Token[]): CodeRecord[] {
  const code: CodeRecord[] = [];
  const walk = (tokens: Token[]) => {
    for (const token of tokens) {
      if (token.type === 'fence' || token.type === 'code_block' || token.type === 'code_inline') code.push({ kind: token.type, content: token.content, info: token.info ?? '' });
      if (token.children) walk(token.children);
    }
  };
  walk(tokens);
  return code;
}

/** Splits a link's destination part into destination and title. */
function splitDestination(part: string): { destination: string; title: string } {
  const text = part.trim();
  const close = text.indexOf('>');
  if (text.startsWith('<') && close > 0) return { destination: text.slice(1, close), title: text.slice(close + 1).trim() };
  let depth = 0;
  for (let i = 0; i < text.length; i += 1) {
    const character = text[i];
    if (/\s/.test(character) && depth === 0) return { destination: text.slice(0, i), title: text.slice(i).trim() };
    if (escaped(text, i)) continue;
    if (character === '(') depth += 1;
    else if (character === ')') depth = Math.max(0, depth - 1);
  }
  return { destination: text, title: '' };
}

/**
 * For every "[" of the text, the position of its matching "]" on the same
 * line (nesting counted; escaped brackets and protected positions ignored),
 * found in one pass.
 */
function matchBrackets(text: string, isProtected: RangeSet): Map<number, number> {
  const matches = new Map<number, number>();
  const open: number[] = [];
  const protectedAt = isProtected.walker();
  const stops = /[[\]\n\r]/g;
  for (let i = 0; ; i += 1) {
    stops.lastIndex = i;
    if (!stops.test(text)) break;
    i = stops.lastIndex - 1;
    const character = text[i];
    if (character === '\n' || character === '\r') {
      open.length = 0;
      continue;
    }
    if (escaped(text, i)) continue;
    const range = protectedAt(i);
    if (range) {
      i = range.end - 1;
      if (text[i] === '\n' || text[i] === '\r') open.length = 0;
      continue;
    }
    if (character === '[') open.push(i);
    else if (open.length > 0) matches.set(open.pop()!, i);
  }
  return matches;
}

/** `text.indexOf(needle, from)`, remembering the last answer so that rising `from` values cost one pass in all. */
function forwardSearch(text: string, needle: string): (from: number) => number {
  let found = -2;
  return (from) => {
    if (found === -1 || found >= from) return found;
    found = text.indexOf(needle, from);
    return found;
  };
}

const AUTOLINK = /<((?:https?:|mailto:)[^>\n\r]*)>/iy;
const EMAIL_AUTOLINK = /<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9.-]*\.[A-Za-z]{2,})>/y;

function captureLinks(text: string, lines: Line[], isProtected: RangeSet): { links: LinkRecord[]; definitionLines: RangeSet } {
  const links: LinkRecord[] = [];
  const labels = new Set<string>();
  const definitionRanges: Range[] = [];
  for (const line of lines) {
    if (isProtected.overlaps(line.start, line.contentEnd)) continue;
    const definition = /^ {0,3}\[([^\]]+)\]:[ \t]*(.*)$/.exec(line.text);
    if (!definition || definition[1].trim() === '' || definition[1].startsWith('^')) continue;
    const reference = normalizeLabel(definition[1]);
    labels.add(reference);
    definitionRanges.push({ start: line.start, end: line.end });
    links.push({ kind: 'reference-definition', ...splitDestination(definition[2]), reference, range: { start: line.start, end: line.contentEnd }, raw: line.text });
  }
  const definitionLines = new RangeSet(definitionRanges);
  const brackets = matchBrackets(text, isProtected);
  const nextWikiClose = forwardSearch(text, ']]');
  const nextLineBreak = forwardSearch(text, '\n');
  const parentheses = createParenthesisFinder(text);
  /** Where the scan jumps over a link's destination part, from its label's "]". */
  const jumps = new Map<number, number>();
  const record = (link: LinkRecord) => links.push(link);
  const protectedAt = isProtected.walker();
  const definitionAt = definitionLines.walker();
  // Only these characters can begin a link, an autolink or a code run, or end a label.
  const interesting = /[[\]!<`]/g;

  for (let i = 0; i < text.length; ) {
    interesting.lastIndex = i;
    if (!interesting.test(text)) break;
    i = interesting.lastIndex - 1;
    const jump = text[i] === ']' ? jumps.get(i) : undefined;
    if (jump !== undefined) {
      i = jump;
      continue;
    }
    const skip = protectedAt(i) ?? definitionAt(i);
    if (skip) {
      i = skip.end;
      continue;
    }
    const character = text[i];
    if (character === '`') {
      i += runLength(text, i, '`');
      continue;
    }
    if (character === '<') {
      AUTOLINK.lastIndex = i;
      EMAIL_AUTOLINK.lastIndex = i;
      const match = AUTOLINK.exec(text) ?? EMAIL_AUTOLINK.exec(text);
      if (match) {
        const end = i + match[0].length;
        record({ kind: 'autolink', destination: match[1], range: { start: i, end }, raw: match[0] });
        i = end;
        continue;
      }
    }
    const image = character === '!' && text[i + 1] === '[';
    const open = image ? i + 1 : i;
    if ((character !== '[' && !image) || escaped(text, open)) {
      i += 1;
      continue;
    }
    if (text[open + 1] === '[') {
      const close = nextWikiClose(open + 2);
      const lineEnd = nextLineBreak(open);
      const sameLine = close >= 0 && (lineEnd < 0 || close < lineEnd) && !text.slice(open, close).includes('\r');
      if (sameLine) {
        const inside = text.slice(open + 2, close);
        const end = close + 2;
        record({ kind: image ? 'wiki-embed' : 'wikilink', destination: inside.split('|')[0].trim(), range: { start: i, end }, raw: text.slice(i, end) });
        i = end;
        continue;
      }
    }
    const close = brackets.get(open);
    if (close === undefined) {
      i += 1;
      continue;
    }
    const label = text.slice(open + 1, close);
    if (/^(?:\^|[+-]?@)/.test(label.trim())) {
      i = open + 1;
      continue;
    }
    let link: LinkRecord | null = null;
    if (text[close + 1] === '(') {
      const end = parentheses.closing(close + 1);
      if (end >= 0) link = { kind: image ? 'image' : 'inline', ...splitDestination(text.slice(close + 2, end)), range: { start: i, end: end + 1 }, raw: '' };
    } else if (text[close + 1] === '[') {
      const inner = brackets.get(close + 1);
      if (inner !== undefined) {
        const reference = normalizeLabel(text.slice(close + 2, inner)) || normalizeLabel(label);
        link = { kind: image ? 'reference-image' : 'reference', reference, range: { start: i, end: inner + 1 }, raw: '' };
      }
    }
    if (!link && labels.has(normalizeLabel(label))) {
      link = { kind: image ? 'shortcut-reference-image' : 'shortcut-reference', reference: normalizeLabel(label), range: { start: i, end: close + 1 }, raw: '' };
    }
    if (link) {
      link.raw = text.slice(link.range.start, link.range.end);
      record(link);
      // The link text is scanned on (it may hold an image); its destination part is not.
      if (link.range.end > close + 1) jumps.set(close, link.range.end);
    }
    i = open + 1;
  }
  return { links, definitionLines };
}

const CITATION_KEY = "[\\p{L}\\p{N}_:.#$%&+?<>~/\\\\-]";
const CITATION_PATTERNS: Array<[CitationRecord['kind'], RegExp]> = [
  ['pandoc', new RegExp(`\\[[^\\[\\]\\n\\r]*?[+-]?@${CITATION_KEY}+[^\\[\\]\\n\\r]*\\]`, 'gu')],
  ['footnote', /\[\^[^\]\n\r]+\](?!:)/g],
  ['latex', /\\(?:cite|parencite|textcite|autocite)\*?(?:\[[^\]\n\r]*\]){0,2}\{[^}\n\r]+\}/g],
];
const TEXTUAL_CITATION = new RegExp(`(?<![\\p{L}\\p{N}_@])-?@\\p{L}${CITATION_KEY}*`, 'gu');

function captureCitations(text: string, lines: Line[], isProtected: RangeSet): CitationRecord[] {
  const citations: CitationRecord[] = [];
  for (const line of lines) {
    if (isProtected.overlaps(line.start, line.contentEnd)) continue;
    const definition = /^ {0,3}\[\^[^\]]+\]:/.exec(line.text);
    if (definition) citations.push({ kind: 'footnote-definition', identity: normalizeLabel(definition[0]), range: { start: line.start, end: line.start + definition[0].length }, raw: definition[0] });
  }
  for (const [kind, pattern] of CITATION_PATTERNS) {
    for (const match of text.matchAll(pattern)) {
      if (isProtected.find(match.index)) continue;
      citations.push({ kind, identity: match[0], range: { start: match.index, end: match.index + match[0].length }, raw: match[0] });
    }
  }
  const found = new RangeSet(citations.map((citation) => citation.range).sort((a, b) => a.start - b.start));
  for (const match of text.matchAll(TEXTUAL_CITATION)) {
    const end = match.index + match[0].length;
    if (isProtected.overlaps(match.index, end) || found.overlaps(match.index, end)) continue;
    citations.push({ kind: 'pandoc-textual', identity: match[0], range: { start: match.index, end }, raw: match[0] });
  }
  return citations.sort((a, b) => a.range.start - b.range.start);
}

export function captureProtectedMarkdown(text = ''): ProtectedMarkdown {
  const lines = splitLines(text);
  const frontMatter = captureFrontMatter(text, lines);
  const codeFences = captureFences(text, lines, frontMatter);
  const isProtected = protectedRanges(text, frontMatter, codeFences);
  const split = splitFrontMatter(text);
  const parse: BodyParse = { ...split, tokens: parseStructure(split.body) };
  return {
    frontMatter,
    codeFences,
    code: captureCode(parse.tokens),
    headings: captureHeadings(text, parse),
    links: captureLinks(text, lines, isProtected).links,
    citations: captureCitations(text, lines, isProtected),
  };
}

// Fingerprints: the members compared, in a fixed order.
const fenceFingerprint = (fence: CodeFence) => JSON.stringify({ marker: fence.marker, info: fence.info, closed: fence.closed, raw: fence.raw });
const codeFingerprint = (code: CodeRecord) => JSON.stringify({ kind: code.kind, content: code.content, info: code.info });
const linkFingerprint = (link: LinkRecord) =>
  JSON.stringify({ kind: link.kind, destination: link.destination ?? '', title: link.title ?? '', reference: link.reference ?? '' });
const citationFingerprint = (citation: CitationRecord) => JSON.stringify({ kind: citation.kind, identity: citation.identity });
const headingOf = (heading: HeadingRecord) => ({ level: heading.level, style: heading.style, text: heading.text });

/** What occurs more often on one side than on the other, as parsed fingerprints. */
function multisetDifference(before: string[], after: string[]) {
  // The usual answer, and the cheapest to give: nothing changed, in the same order.
  if (before.length === after.length && before.every((key, index) => key === after[index])) return { removed: [], added: [], changed: false };
  const counts = new Map<string, number>();
  for (const key of before) counts.set(key, (counts.get(key) ?? 0) + 1);
  for (const key of after) counts.set(key, (counts.get(key) ?? 0) - 1);
  const removed: unknown[] = [];
  const added: unknown[] = [];
  for (const [key, count] of counts) {
    for (let i = 0; i < count; i += 1) removed.push(JSON.parse(key));
    for (let i = 0; i < -count; i += 1) added.push(JSON.parse(key));
  }
  return { removed, added, changed: removed.length > 0 || added.length > 0 };
}

const issue = (code: TransformIssueCode, message: string, extra: Record<string, unknown> = {}): TransformIssue => ({ severity: 'block', code, message, ...extra });

const counts = (capture: ProtectedMarkdown): Counts => ({
  frontMatter: capture.frontMatter.present ? 1 : 0,
  links: capture.links.length,
  citations: capture.citations.length,
  codeFences: capture.codeFences.length,
  headings: capture.headings.length,
});

export function inspectMarkdownTransform(before = '', after = ''): TransformInspection {
  const a = captureProtectedMarkdown(before);
  const b = captureProtectedMarkdown(after);
  const issues: TransformIssue[] = [];
  if ((a.frontMatter.present && !a.frontMatter.closed) || (b.frontMatter.present && !b.frontMatter.closed)) {
    issues.push(issue('front-matter-unclosed', 'The suggestion leaves YAML front matter without a closing delimiter.'));
  }
  if (a.frontMatter.present !== b.frontMatter.present || a.frontMatter.raw !== b.frontMatter.raw) {
    issues.push(issue('front-matter-changed', 'The suggestion changes YAML front matter.', { beforePresent: a.frontMatter.present, afterPresent: b.frontMatter.present }));
  }
  if ([...a.codeFences, ...b.codeFences].some((fence) => !fence.closed)) {
    issues.push(issue('code-fence-unbalanced', 'The suggestion contains an unclosed fenced code block.'));
  }
  const fences = multisetDifference(a.codeFences.map(fenceFingerprint), b.codeFences.map(fenceFingerprint));
  if (fences.changed) issues.push(issue('code-fences-changed', 'The suggestion changes fenced code or its delimiters.', { removed: fences.removed, added: fences.added }));
  const code = multisetDifference(a.code.map(codeFingerprint), b.code.map(codeFingerprint));
  if (code.changed) issues.push(issue('code-changed', 'The suggestion changes protected inline or block code.', { removed: code.removed, added: code.added }));
  const linksBefore = a.links.map(linkFingerprint);
  const linksAfter = b.links.map(linkFingerprint);
  const links = multisetDifference(linksBefore, linksAfter);
  const reordered = linksBefore.some((link, index) => index >= linksAfter.length || linksAfter[index] !== link);
  if (links.changed || reordered) issues.push(issue('links-changed', 'The suggestion removes, adds, or retargets a Markdown link.', { removed: links.removed, added: links.added }));
  const citations = multisetDifference(a.citations.map(citationFingerprint), b.citations.map(citationFingerprint));
  if (citations.changed) issues.push(issue('citations-changed', 'The suggestion changes a citation or footnote reference.', { removed: citations.removed, added: citations.added }));
  const headingsBefore = a.headings.map(headingOf);
  const headingsAfter = b.headings.map(headingOf);
  if (JSON.stringify(headingsBefore) !== JSON.stringify(headingsAfter)) {
    issues.push(issue('headings-changed', 'The suggestion changes the document heading structure.', { before: headingsBefore, after: headingsAfter }));
  }
  return { safe: issues.length === 0, issues, counts: { before: counts(a), after: counts(b) }, protected: { before: a, after: b } };
}

export function inspectMarkdownInsertion(text = ''): InsertionInspection {
  const capture = captureProtectedMarkdown(text);
  const issues: TransformIssue[] = [];
  if (capture.frontMatter.present && !capture.frontMatter.closed) issues.push(issue('front-matter-unclosed', 'The suggestion contains YAML front matter without a closing delimiter.'));
  if (capture.codeFences.some((fence) => !fence.closed)) issues.push(issue('code-fence-unbalanced', 'The suggestion contains an unclosed fenced code block.'));
  return { safe: issues.length === 0, issues, protected: capture };
}

/** `after` when the rewrite keeps every protected construct of `before`; otherwise throws `UnsafeMarkdownTransformError`. */
export function acceptSafeMarkdownTransform(before: string, after: string): string {
  const result = inspectMarkdownTransform(before, after);
  if (!result.safe) throw new UnsafeMarkdownTransformError(result);
  return after;
}
