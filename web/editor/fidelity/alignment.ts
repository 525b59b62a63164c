// The alignment between a source text and the visual editor's serialization:
// spans of equal text, source-only text and serialization-only text, found
// with a bounded Myers diff, long texts cut first at the lines they share,
// and an anchored scan where the diff gives up.

export type SpanType = 'equal' | 'source' | 'visual';

export interface AlignmentSpan {
  type: SpanType;
  sourceStart: number;
  sourceEnd: number;
  visualStart: number;
  visualEnd: number;
}

export interface Alignment {
  source: string;
  visual: string;
  spans: AlignmentSpan[];
}

interface Run {
  type: SpanType;
  length: number;
}

/** The exact diff stops after this many edit steps; the anchored scan takes over. */
export const MYERS_STEP_LIMIT = 1024;
const ANCHOR_WINDOW = 1024;
const ANCHOR_LENGTH = 8;

export function buildAlignment(source: string, visual: string): Alignment {
  return { source, visual, spans: spansOf(alignedRuns(source, visual)) };
}

/** Middles longer than this are cut first at the lines they share. */
const LINE_ANCHORING_LENGTH = 4096;

function alignedRuns(source: string, visual: string): Run[] {
  let prefix = 0;
  const shorter = Math.min(source.length, visual.length);
  while (prefix < shorter && source[prefix] === visual[prefix]) prefix += 1;
  let suffix = 0;
  while (
    suffix < shorter - prefix &&
    source[source.length - 1 - suffix] === visual[visual.length - 1 - suffix]
  ) {
    suffix += 1;
  }
  const a = source.slice(prefix, source.length - suffix);
  const b = visual.slice(prefix, visual.length - suffix);
  const long = a.length + b.length > LINE_ANCHORING_LENGTH;
  const middle = (long ? lineAnchoredRuns(a, b) : null) ?? myersRuns(a, b) ?? (long ? null : lineAnchoredRuns(a, b)) ?? anchoredRuns(a, b);
  return [{ type: 'equal', length: prefix }, ...middle, { type: 'equal', length: suffix }];
}

/** The lines of `text`, each with its line feed. */
const linesOf = (text: string) => text.match(/[^\n]*\n|[^\n]+$/g) ?? [];

/**
 * Cuts both texts at the lines that each holds exactly once, in the longest
 * run of them that keeps their order in both, and aligns the stretches
 * between anew: a long document whose serialization differs in many places
 * is aligned exactly, stretch by stretch. Null when the texts share no such line.
 */
function lineAnchoredRuns(a: string, b: string): Run[] | null {
  const aLines = linesOf(a);
  const bLines = linesOf(b);
  const seen = new Map<string, { inA: number; inB: number; aIndex: number; bIndex: number }>();
  aLines.forEach((line, index) => {
    const entry = seen.get(line) ?? { inA: 0, inB: 0, aIndex: index, bIndex: -1 };
    entry.inA += 1;
    seen.set(line, entry);
  });
  bLines.forEach((line, index) => {
    const entry = seen.get(line);
    if (!entry) return;
    entry.inB += 1;
    entry.bIndex = index;
  });
  const pairs: { aIndex: number; bIndex: number }[] = [];
  for (const entry of seen.values()) if (entry.inA === 1 && entry.inB === 1) pairs.push(entry);
  if (pairs.length === 0) return null;
  pairs.sort((x, y) => x.aIndex - y.aIndex);
  const anchors = longestIncreasing(pairs);
  const runs: Run[] = [];
  let aLine = 0;
  let bLine = 0;
  let aAt = 0;
  let bAt = 0;
  const gapUpTo = (aIndex: number, bIndex: number) => {
    let aEnd = aAt;
    for (; aLine < aIndex; aLine += 1) aEnd += aLines[aLine].length;
    let bEnd = bAt;
    for (; bLine < bIndex; bLine += 1) bEnd += bLines[bLine].length;
    for (const run of alignedRuns(a.slice(aAt, aEnd), b.slice(bAt, bEnd))) runs.push(run);
    aAt = aEnd;
    bAt = bEnd;
  };
  for (const { aIndex, bIndex } of anchors) {
    gapUpTo(aIndex, bIndex);
    const length = aLines[aIndex].length;
    runs.push({ type: 'equal', length });
    aLine += 1;
    bLine += 1;
    aAt += length;
    bAt += length;
  }
  gapUpTo(aLines.length, bLines.length);
  return runs;
}

/** The longest subsequence of `pairs` (in order of `aIndex`) whose `bIndex` rises. */
function longestIncreasing<T extends { bIndex: number }>(pairs: T[]): T[] {
  const tails: number[] = [];
  const previous = new Array<number>(pairs.length).fill(-1);
  pairs.forEach((pair, index) => {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (pairs[tails[mid]].bIndex < pair.bIndex) low = mid + 1;
      else high = mid;
    }
    if (low > 0) previous[index] = tails[low - 1];
    tails[low] = index;
  });
  const chain: T[] = [];
  for (let at = tails.at(-1) ?? -1; at >= 0; at = previous[at]) chain.push(pairs[at]);
  return chain.reverse();
}

/** One edit: source [sourceStart, sourceEnd) and visual [visualStart, visualEnd) both became the same text. */
export interface AlignedEdit {
  sourceStart: number;
  sourceEnd: number;
  visualStart: number;
  visualEnd: number;
}

/**
 * The alignment of `source` and `visual`, the texts of `alignment` after
 * `edit`: spans wholly before the edit are kept, those wholly after it are
 * kept and moved, an equal span the edit cuts keeps its parts outside it, and
 * only the stretch between is aligned anew. Typing in a long document then
 * costs the size of that stretch, not of the document.
 */
export function realignAfterEdit(alignment: Alignment, edit: AlignedEdit, source: string, visual: string): Alignment {
  const { spans } = alignment;
  const before: AlignmentSpan[] = [];
  let cut = 0;
  for (; cut < spans.length; cut += 1) {
    const span = spans[cut];
    if (span.sourceEnd > edit.sourceStart || span.visualEnd > edit.visualStart) {
      const keep = span.type === 'equal' ? Math.min(edit.sourceStart - span.sourceStart, edit.visualStart - span.visualStart) : 0;
      if (keep > 0) before.push({ ...span, sourceEnd: span.sourceStart + keep, visualEnd: span.visualStart + keep });
      break;
    }
    before.push(span);
  }
  const sourceShift = source.length - alignment.source.length;
  const visualShift = visual.length - alignment.visual.length;
  const after: AlignmentSpan[] = [];
  for (let index = spans.length - 1; index >= cut; index -= 1) {
    const span = spans[index];
    if (span.sourceStart < edit.sourceEnd || span.visualStart < edit.visualEnd) {
      const keep = span.type === 'equal' ? Math.min(span.sourceEnd - edit.sourceEnd, span.visualEnd - edit.visualEnd) : 0;
      if (keep > 0) after.push(offsetSpan({ ...span, sourceStart: span.sourceEnd - keep, visualStart: span.visualEnd - keep }, sourceShift, visualShift));
      break;
    }
    after.push(offsetSpan(span, sourceShift, visualShift));
  }
  after.reverse();
  const sourceFrom = before.at(-1)?.sourceEnd ?? 0;
  const visualFrom = before.at(-1)?.visualEnd ?? 0;
  const middle = buildAlignment(source.slice(sourceFrom, after[0]?.sourceStart ?? source.length), visual.slice(visualFrom, after[0]?.visualStart ?? visual.length));
  const joined = before;
  for (const span of [...middle.spans.map((each) => offsetSpan(each, sourceFrom, visualFrom)), ...after]) {
    const last = joined.at(-1);
    if (last && last.type === span.type) joined[joined.length - 1] = { ...last, sourceEnd: span.sourceEnd, visualEnd: span.visualEnd };
    else joined.push(span);
  }
  return { source, visual, spans: joined };
}

function offsetSpan(span: AlignmentSpan, sourceShift: number, visualShift: number): AlignmentSpan {
  return {
    type: span.type,
    sourceStart: span.sourceStart + sourceShift,
    sourceEnd: span.sourceEnd + sourceShift,
    visualStart: span.visualStart + visualShift,
    visualEnd: span.visualEnd + visualShift,
  };
}

function spansOf(runs: Run[]): AlignmentSpan[] {
  const spans: AlignmentSpan[] = [];
  let sourceAt = 0;
  let visualAt = 0;
  for (const run of runs) {
    if (run.length === 0) continue;
    const sourceLength = run.type === 'visual' ? 0 : run.length;
    const visualLength = run.type === 'source' ? 0 : run.length;
    const last = spans[spans.length - 1];
    if (last && last.type === run.type) {
      last.sourceEnd += sourceLength;
      last.visualEnd += visualLength;
    } else {
      spans.push({
        type: run.type,
        sourceStart: sourceAt,
        sourceEnd: sourceAt + sourceLength,
        visualStart: visualAt,
        visualEnd: visualAt + visualLength,
      });
    }
    sourceAt += sourceLength;
    visualAt += visualLength;
  }
  return spans;
}

/** A frontier of diagonals -bound-1 … bound+1, a missing entry reading as minus infinity. */
class Frontier {
  private readonly values: Float64Array;
  constructor(private readonly bound: number) {
    this.values = new Float64Array(2 * bound + 3).fill(-Infinity);
  }
  get(k: number): number {
    const index = k + this.bound + 1;
    return index < 0 || index >= this.values.length ? -Infinity : this.values[index];
  }
  set(k: number, x: number): void {
    this.values[k + this.bound + 1] = x;
  }
  /** A copy of diagonals -d-1 … d+1, all that step d reads. */
  window(d: number): Frontier {
    const copy = new Frontier(d);
    const from = this.bound - d;
    copy.values.set(this.values.subarray(from, from + copy.values.length));
    return copy;
  }
}

function myersRuns(a: string, b: string): Run[] | null {
  if (a.length === 0) return [{ type: 'visual', length: b.length }];
  if (b.length === 0) return [{ type: 'source', length: a.length }];
  const limit = Math.min(a.length + b.length, MYERS_STEP_LIMIT);
  const frontier = new Frontier(limit);
  frontier.set(1, 0);
  const trace: Frontier[] = [];
  for (let d = 0; d <= limit; d += 1) {
    trace.push(frontier.window(d));
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && frontier.get(k - 1) < frontier.get(k + 1)) ? frontier.get(k + 1) : frontier.get(k - 1) + 1;
      let y = x - k;
      while (x < a.length && y < b.length && a[x] === b[y]) {
        x += 1;
        y += 1;
      }
      frontier.set(k, x);
      if (x >= a.length && y >= b.length) return backtrack(trace, a.length, b.length);
    }
  }
  return null;
}

function backtrack(trace: Frontier[], aLength: number, bLength: number): Run[] {
  const reversed: Run[] = [];
  let x = aLength;
  let y = bLength;
  for (let d = trace.length - 1; d >= 0; d -= 1) {
    const copy = trace[d];
    const k = x - y;
    const previousK = k === -d || (k !== d && copy.get(k - 1) < copy.get(k + 1)) ? k + 1 : k - 1;
    const previousX = copy.get(previousK);
    const previousY = previousX - previousK;
    const snake = Math.min(x - previousX, y - previousY);
    reversed.push({ type: 'equal', length: snake });
    x -= snake;
    y -= snake;
    if (d === 0) continue;
    if (x === previousX) {
      reversed.push({ type: 'visual', length: 1 });
      y -= 1;
    } else {
      reversed.push({ type: 'source', length: 1 });
      x -= 1;
    }
  }
  return reversed.reverse();
}

function anchoredRuns(a: string, b: string): Run[] {
  const runs: Run[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    const start = i;
    while (i < a.length && j < b.length && a[i] === b[j]) {
      i += 1;
      j += 1;
    }
    runs.push({ type: 'equal', length: i - start });
    if (i >= a.length) {
      runs.push({ type: 'visual', length: b.length - j });
      break;
    }
    if (j >= b.length) {
      runs.push({ type: 'source', length: a.length - i });
      break;
    }
    const anchor = findAnchor(a, i, b, j);
    const sourceSkip = anchor ? anchor.sourceOffset : 1;
    const visualSkip = anchor ? anchor.visualOffset : 1;
    runs.push({ type: 'source', length: sourceSkip }, { type: 'visual', length: visualSkip });
    i += sourceSkip;
    j += visualSkip;
  }
  return runs;
}

/** Scores up to this are tried pair by pair before the whole visual window is indexed. */
const NEAR_SCORE = 48;

/**
 * The nearest common substring of both windows: the source offset plus the
 * visual offset of its first occurrence is lowest, the smaller source offset
 * winning a tie. Near anchors, the usual case, are found by trying scores in
 * rising order; farther ones by indexing the visual window.
 */
export function findAnchor(a: string, i: number, b: string, j: number): { sourceOffset: number; visualOffset: number } | null {
  const sourceWindow = a.slice(i, i + ANCHOR_WINDOW);
  const visualWindow = b.slice(j, j + ANCHOR_WINDOW);
  const length = Math.min(ANCHOR_LENGTH, sourceWindow.length, visualWindow.length);
  if (length < 2) return null;
  const sourceLimit = sourceWindow.length - length;
  const visualLimit = visualWindow.length - length;
  for (let score = 0; score <= Math.min(NEAR_SCORE, sourceLimit + visualLimit); score += 1) {
    for (let sourceOffset = Math.max(0, score - visualLimit); sourceOffset <= Math.min(score, sourceLimit); sourceOffset += 1) {
      const visualOffset = score - sourceOffset;
      if (sourceWindow.startsWith(visualWindow.slice(visualOffset, visualOffset + length), sourceOffset)) return { sourceOffset, visualOffset };
    }
  }
  const firstAt = new Map<string, number>();
  for (let offset = 0; offset <= visualLimit; offset += 1) {
    const piece = visualWindow.slice(offset, offset + length);
    if (!firstAt.has(piece)) firstAt.set(piece, offset);
  }
  let best: { sourceOffset: number; visualOffset: number } | null = null;
  let bestScore = Infinity;
  for (let offset = 0; offset <= sourceLimit && offset < bestScore; offset += 1) {
    const visualOffset = firstAt.get(sourceWindow.slice(offset, offset + length));
    if (visualOffset === undefined) continue;
    const score = offset + visualOffset;
    if (score < bestScore) {
      bestScore = score;
      best = { sourceOffset: offset, visualOffset };
    }
  }
  return best;
}

export interface SourceRange {
  minimum: number;
  maximum: number;
}

/** Every source position that the visual position p may stand for, as its smallest and largest; null when none. */
export function sourceRangeAtVisual(alignment: Alignment, p: number): SourceRange | null {
  if (alignment.source.length === 0 && alignment.visual.length === 0 && p === 0) return { minimum: 0, maximum: 0 };
  const candidates: number[] = [];
  for (const span of alignment.spans) {
    if (span.type === 'source') {
      if (span.visualStart === p) candidates.push(span.sourceStart, span.sourceEnd);
    } else if (span.visualStart <= p && p <= span.visualEnd) {
      candidates.push(span.type === 'equal' ? span.sourceStart + (p - span.visualStart) : span.sourceStart);
    }
  }
  if (candidates.length === 0) return null;
  return { minimum: Math.min(...candidates), maximum: Math.max(...candidates) };
}
