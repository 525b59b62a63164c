// The model of the change review: exact line records of two Markdown texts,
// their line difference, unified-diff hunks and the counts behind the summary.
import { diffArrays } from 'diff';
import { splitFrontMatter } from '../../render/front-matter';

export interface LineRecord {
  /** `text` followed by `ending`. */
  raw: string;
  text: string;
  /** "\r\n", "\n", "\r", or "" for a last line without a break. */
  ending: string;
}

export type ReviewLineType = 'equal' | 'remove' | 'add';

export interface ReviewLine extends LineRecord {
  type: ReviewLineType;
  oldLineNumber: number | null;
  newLineNumber: number | null;
  oldInFrontMatter: boolean;
  newInFrontMatter: boolean;
  inFrontMatter: boolean;
}

export interface ReviewHunk {
  index: number;
  oldStart: number;
  oldLines: number;
  newStart: number;
  newLines: number;
  header: string;
  lines: ReviewLine[];
}

export interface ReviewCounts {
  added: number;
  removed: number;
  unchanged: number;
  changed: number;
  hunks: number;
}

export interface MarkdownReviewModel {
  identical: boolean;
  frontMatterChanged: boolean;
  bodyChanged: boolean;
  counts: ReviewCounts;
  contextLines: number;
  savedMarkdown: string;
  currentMarkdown: string;
  frontMatter: { changed: boolean; saved: string; current: string };
  lines: ReviewLine[];
  hunks: ReviewHunk[];
}

/** The middle of two texts is diffed with at most this many edits; past it the review is coarse. */
export const MAX_EDIT_LENGTH = 1024;
const DEFAULT_CONTEXT = 3;

export function splitLines(text: string): LineRecord[] {
  const records: LineRecord[] = [];
  const pattern = /\r\n|\n|\r/g;
  let start = 0;
  for (const match of text.matchAll(pattern)) {
    const lineText = text.slice(start, match.index);
    records.push({ raw: lineText + match[0], text: lineText, ending: match[0] });
    start = match.index + match[0].length;
  }
  if (start < text.length) records.push({ raw: text.slice(start), text: text.slice(start), ending: '' });
  return records;
}

interface TypedRecord {
  type: ReviewLineType;
  record: LineRecord;
}

/** The line difference by `raw`: equal ends kept aside, the middle diffed by jsdiff or, past the limit, replaced whole. */
export function diffLineRecords(baseline: LineRecord[], current: LineRecord[]): TypedRecord[] {
  let head = 0;
  const shorter = Math.min(baseline.length, current.length);
  while (head < shorter && baseline[head].raw === current[head].raw) head += 1;
  let tail = 0;
  while (tail < shorter - head && baseline[baseline.length - 1 - tail].raw === current[current.length - 1 - tail].raw) tail += 1;
  const oldMiddle = baseline.slice(head, baseline.length - tail);
  const newMiddle = current.slice(head, current.length - tail);

  const middle: TypedRecord[] = [];
  const changes = diffArrays(oldMiddle, newMiddle, {
    comparator: (left: LineRecord, right: LineRecord) => left.raw === right.raw,
    maxEditLength: MAX_EDIT_LENGTH,
  });
  if (changes) {
    let oldAt = 0;
    let newAt = 0;
    for (const change of changes) {
      const count = change.count ?? change.value.length;
      if (change.removed) {
        for (let k = 0; k < count; k += 1) middle.push({ type: 'remove', record: oldMiddle[oldAt++] });
      } else if (change.added) {
        for (let k = 0; k < count; k += 1) middle.push({ type: 'add', record: newMiddle[newAt++] });
      } else {
        for (let k = 0; k < count; k += 1) {
          middle.push({ type: 'equal', record: newMiddle[newAt++] });
          oldAt += 1;
        }
      }
    }
  } else {
    for (const record of oldMiddle) middle.push({ type: 'remove', record });
    for (const record of newMiddle) middle.push({ type: 'add', record });
  }
  return [
    ...current.slice(0, head).map((record) => ({ type: 'equal' as const, record })),
    ...middle,
    ...current.slice(current.length - tail).map((record) => ({ type: 'equal' as const, record })),
  ];
}

const rangeText = (start: number, count: number) => (count === 1 ? `${start}` : `${start},${count}`);

export function buildHunks(lines: ReviewLine[], context: number): ReviewHunk[] {
  const last = lines.length - 1;
  const ranges: [number, number][] = [];
  lines.forEach((line, position) => {
    if (line.type === 'equal') return;
    const from = Math.max(0, position - context);
    const to = Math.min(last, position + context);
    const previous = ranges[ranges.length - 1];
    if (previous && from <= previous[1] + 1) previous[1] = Math.max(previous[1], to);
    else ranges.push([from, to]);
  });

  const hunks: ReviewHunk[] = [];
  let oldCounter = 0;
  let newCounter = 0;
  let position = 0;
  for (const [from, to] of ranges) {
    for (; position < from; position += 1) {
      if (lines[position].type !== 'add') oldCounter += 1;
      if (lines[position].type !== 'remove') newCounter += 1;
    }
    const slice = lines.slice(from, to + 1);
    const oldLines = slice.filter((line) => line.type !== 'add').length;
    const newLines = slice.filter((line) => line.type !== 'remove').length;
    const oldStart = oldLines === 0 ? oldCounter : oldCounter + 1;
    const newStart = newLines === 0 ? newCounter : newCounter + 1;
    hunks.push({
      index: hunks.length,
      oldStart,
      oldLines,
      newStart,
      newLines,
      header: `@@ -${rangeText(oldStart, oldLines)} +${rangeText(newStart, newLines)} @@`,
      lines: slice,
    });
    oldCounter += oldLines;
    newCounter += newLines;
    position = to + 1;
  }
  return hunks;
}

/** The context width: a finite number rounded down and at least 0; anything else gives 3. */
export function contextWidth(value: unknown): number {
  if (value === undefined || value === null) return DEFAULT_CONTEXT;
  const number = Number(value);
  return Number.isFinite(number) ? Math.max(0, Math.floor(number)) : DEFAULT_CONTEXT;
}

export function buildMarkdownReview(baseline: unknown, current: unknown, options: { contextLines?: unknown } = {}): MarkdownReviewModel {
  const savedMarkdown = String(baseline ?? '');
  const currentMarkdown = String(current ?? '');
  const context = contextWidth(options.contextLines);
  const saved = splitFrontMatter(savedMarkdown);
  const now = splitFrontMatter(currentMarkdown);
  const oldFrontLines = splitLines(saved.frontMatter).length;
  const newFrontLines = splitLines(now.frontMatter).length;

  let oldNumber = 0;
  let newNumber = 0;
  const lines: ReviewLine[] = diffLineRecords(splitLines(savedMarkdown), splitLines(currentMarkdown)).map(({ type, record }) => {
    const oldLineNumber = type === 'add' ? null : ++oldNumber;
    const newLineNumber = type === 'remove' ? null : ++newNumber;
    const oldInFrontMatter = oldLineNumber !== null && oldLineNumber <= oldFrontLines;
    const newInFrontMatter = newLineNumber !== null && newLineNumber <= newFrontLines;
    return { type, ...record, oldLineNumber, newLineNumber, oldInFrontMatter, newInFrontMatter, inFrontMatter: oldInFrontMatter || newInFrontMatter };
  });
  const hunks = buildHunks(lines, context);
  const added = lines.filter((line) => line.type === 'add').length;
  const removed = lines.filter((line) => line.type === 'remove').length;
  const frontMatterChanged = saved.frontMatter !== now.frontMatter;
  return {
    identical: savedMarkdown === currentMarkdown,
    frontMatterChanged,
    bodyChanged: saved.body !== now.body,
    counts: { added, removed, unchanged: lines.length - added - removed, changed: added + removed, hunks: hunks.length },
    contextLines: context,
    savedMarkdown,
    currentMarkdown,
    frontMatter: { changed: frontMatterChanged, saved: saved.frontMatter, current: now.frontMatter },
    lines,
    hunks,
  };
}
