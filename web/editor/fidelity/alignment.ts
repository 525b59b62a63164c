// The alignment between a source text and the visual editor's serialization:
// spans of equal text, source-only text and serialization-only text, found
// with a bounded Myers diff, long texts cut first at the lines they share,
// and an anchored scan where neither does. Every part of it runs in short
// steps (`alignInSteps`), so a long document can be aligned while the page
// stays responsive, and its cost grows with the length of the texts, never
// with its square, however repetitive they are.
import { commonLength, commonSuffixLength } from '../../core';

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

/**
 * Work done a step at a time: each `next()` runs one short step (well under
 * a millisecond on a long document) and the last returns the result.
 */
export type Steps<T> = Generator<void, T, void>;

/** Runs `steps` to the end at once. */
export function finish<T>(steps: Steps<T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** The exact diff stops after this many edit steps; the anchored scan takes over. */
export const MYERS_STEP_LIMIT = 1024;
/** Middles longer than this are cut first at the lines they share. */
const LINE_ANCHORING_LENGTH = 4096;
/**
 * On a long middle the exact diff also stops after this much work per
 * character (characters compared and diagonals visited), plus a fixed share:
 * enough for texts that differ in a few places, not for a list whose every
 * bullet is respelled, which it would compare along its whole length once
 * per edit step.
 */
const LONG_DIFF_WORK_PER_CHARACTER = 2;
const LONG_DIFF_WORK = 1 << 18;
const ANCHOR_LENGTH = 8;
/** The stretch between two anchors of the anchored scan is diffed exactly up to this length. */
const EXACT_STRETCH = 64;
/** Lines (or runs) handled between two steps. */
const PER_STEP = 4096;
/** Stretches between anchoring lines aligned between two steps. */
const GAPS_PER_STEP = 16;

export function buildAlignment(source: string, visual: string): Alignment {
  return finish(alignInSteps(source, visual));
}

/** `buildAlignment` in short steps, for a caller that aligns a long document at its own pace. */
export function* alignInSteps(source: string, visual: string): Steps<Alignment> {
  const runs = yield* alignedRuns(source, visual);
  return { source, visual, spans: yield* spansOf(runs) };
}

function* alignedRuns(source: string, visual: string): Steps<Run[]> {
  const prefix = commonLength(source, 0, visual, 0);
  const suffix = commonSuffixLength(source, visual, Math.min(source.length, visual.length) - prefix);
  const a = source.slice(prefix, source.length - suffix);
  const b = visual.slice(prefix, visual.length - suffix);
  let middle: Run[];
  if (a.length + b.length > LINE_ANCHORING_LENGTH) {
    const workLimit = LONG_DIFF_WORK_PER_CHARACTER * (a.length + b.length) + LONG_DIFF_WORK;
    middle = (yield* lineAnchoredRuns(a, b)) ?? (yield* myersRuns(a, b, workLimit)) ?? (yield* anchoredRuns(a, b));
  } else {
    middle = finish(myersRuns(a, b)) ?? finish(lineAnchoredRuns(a, b)) ?? finish(anchoredRuns(a, b));
  }
  return [{ type: 'equal', length: prefix }, ...middle, { type: 'equal', length: suffix }];
}

/**
 * Adds a run to `runs`, joined to the last one when of the same type: a long
 * text respelled everywhere makes millions of runs otherwise, and the page
 * stops for their garbage.
 */
function addRun(runs: Run[], type: SpanType, length: number): void {
  if (length === 0) return;
  const last = runs[runs.length - 1];
  if (last?.type === type) last.length += length;
  else runs.push({ type, length });
}

/** The lines of `text`, each with its line feed. */
function* linesOf(text: string): Steps<string[]> {
  const lines: string[] = [];
  for (let at = 0; at < text.length; ) {
    const end = text.indexOf('\n', at);
    const next = end < 0 ? text.length : end + 1;
    lines.push(text.slice(at, next));
    at = next;
    if (lines.length % PER_STEP === 0) yield;
  }
  return lines;
}

/**
 * Cuts both texts at the lines that each holds exactly once, in the longest
 * run of them that keeps their order in both, and aligns the stretches
 * between anew: a long document whose serialization differs in many places
 * is aligned exactly, stretch by stretch. Null when the texts share no such line.
 */
function* lineAnchoredRuns(a: string, b: string): Steps<Run[] | null> {
  const aLines = yield* linesOf(a);
  const bLines = yield* linesOf(b);
  const seen = new Map<string, { inA: number; inB: number; aIndex: number; bIndex: number }>();
  for (let index = 0; index < aLines.length; index += 1) {
    const line = aLines[index];
    const entry = seen.get(line);
    if (entry) entry.inA += 1;
    else seen.set(line, { inA: 1, inB: 0, aIndex: index, bIndex: -1 });
    if (index % PER_STEP === 0) yield;
  }
  for (let index = 0; index < bLines.length; index += 1) {
    const entry = seen.get(bLines[index]);
    if (entry) {
      entry.inB += 1;
      entry.bIndex = index;
    }
    if (index % PER_STEP === 0) yield;
  }
  const pairs: { aIndex: number; bIndex: number }[] = [];
  for (const entry of seen.values()) if (entry.inA === 1 && entry.inB === 1) pairs.push(entry);
  if (pairs.length === 0) return null;
  yield;
  pairs.sort((x, y) => x.aIndex - y.aIndex);
  const anchors = longestIncreasing(pairs);
  yield;
  const runs: Run[] = [];
  let aLine = 0;
  let bLine = 0;
  let aAt = 0;
  let bAt = 0;
  function* gapUpTo(aIndex: number, bIndex: number): Steps<void> {
    let aEnd = aAt;
    for (; aLine < aIndex; aLine += 1) aEnd += aLines[aLine].length;
    let bEnd = bAt;
    for (; bLine < bIndex; bLine += 1) bEnd += bLines[bLine].length;
    if (aEnd > aAt || bEnd > bAt) for (const run of yield* alignedRuns(a.slice(aAt, aEnd), b.slice(bAt, bEnd))) addRun(runs, run.type, run.length);
    aAt = aEnd;
    bAt = bEnd;
  }
  for (let index = 0; index < anchors.length; index += 1) {
    const { aIndex, bIndex } = anchors[index];
    // Short stretches are aligned at once: a few of them make a step.
    if (index % GAPS_PER_STEP === 0) yield;
    yield* gapUpTo(aIndex, bIndex);
    const length = aLines[aIndex].length;
    addRun(runs, 'equal', length);
    aLine += 1;
    bLine += 1;
    aAt += length;
    bAt += length;
  }
  yield* gapUpTo(aLines.length, bLines.length);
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

/** The index of the first of `spans` for which `reached` holds; it must hold for every span after that one too. */
export function firstSpanWhere(spans: AlignmentSpan[], reached: (span: AlignmentSpan) => boolean): number {
  let low = 0;
  let high = spans.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (reached(spans[middle])) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** The spans that meet the visual range [start, end]: those ending at or after `start` and starting at or before `end`. */
export function spansNearVisual(alignment: Alignment, start: number, end: number): AlignmentSpan[] {
  const { spans } = alignment;
  const first = firstSpanWhere(spans, (span) => span.visualEnd >= start);
  return spans.slice(first, firstSpanWhere(spans, (span) => span.visualStart > end));
}

/**
 * The alignment of `source` and `visual`, the texts of `alignment` after
 * `edit`: spans wholly before the edit are kept, those wholly after it are
 * kept and moved, an equal span the edit cuts keeps its parts outside it, and
 * only the stretch between is aligned anew. Typing in a long document then
 * costs the size of that stretch and a pass over the spans after it. The
 * spans of `alignment` are taken over (those after the edit are moved where
 * they are): it must not be used afterwards.
 */
export function realignAfterEdit(alignment: Alignment, edit: AlignedEdit, source: string, visual: string): Alignment {
  const { spans } = alignment;
  const cut = firstSpanWhere(spans, (span) => span.sourceEnd > edit.sourceStart || span.visualEnd > edit.visualStart);
  // The spans from the first the edit does not reach on, or from the cut when it reaches none.
  const kept = Math.max(cut, firstSpanWhere(spans, (span) => span.sourceStart >= edit.sourceEnd && span.visualStart >= edit.visualEnd));
  const sourceShift = source.length - alignment.source.length;
  const visualShift = visual.length - alignment.visual.length;
  for (let index = kept; index < spans.length; index += 1) {
    const span = spans[index];
    span.sourceStart += sourceShift;
    span.sourceEnd += sourceShift;
    span.visualStart += visualShift;
    span.visualEnd += visualShift;
  }
  const joined = spans.slice(0, cut);
  const append = (span: AlignmentSpan) => {
    const last = joined.at(-1);
    if (last && last.type === span.type) joined[joined.length - 1] = { ...last, sourceEnd: span.sourceEnd, visualEnd: span.visualEnd };
    else joined.push(span);
  };
  const cutSpan = spans[cut];
  if (cutSpan?.type === 'equal') {
    const keep = Math.min(edit.sourceStart - cutSpan.sourceStart, edit.visualStart - cutSpan.visualStart);
    if (keep > 0) joined.push({ ...cutSpan, sourceEnd: cutSpan.sourceStart + keep, visualEnd: cutSpan.visualStart + keep });
  }
  const after: AlignmentSpan[] = [];
  const reached = spans[kept - 1];
  if (kept > cut && reached.type === 'equal') {
    const keep = Math.min(reached.sourceEnd - edit.sourceEnd, reached.visualEnd - edit.visualEnd);
    if (keep > 0) after.push(offsetSpan({ ...reached, sourceStart: reached.sourceEnd - keep, visualStart: reached.visualEnd - keep }, sourceShift, visualShift));
  }
  if (kept < spans.length) after.push(spans[kept]);
  const sourceFrom = joined.at(-1)?.sourceEnd ?? 0;
  const visualFrom = joined.at(-1)?.visualEnd ?? 0;
  const middle = buildAlignment(source.slice(sourceFrom, after[0]?.sourceStart ?? source.length), visual.slice(visualFrom, after[0]?.visualStart ?? visual.length));
  for (const span of middle.spans) append(offsetSpan(span, sourceFrom, visualFrom));
  for (const span of after) append(span);
  // The spans past the first kept one follow it as they were.
  return { source, visual, spans: joined.concat(spans.slice(kept + 1)) };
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

function* spansOf(runs: Run[]): Steps<AlignmentSpan[]> {
  const spans: AlignmentSpan[] = [];
  let sourceAt = 0;
  let visualAt = 0;
  for (let index = 0; index < runs.length; index += 1) {
    const run = runs[index];
    if (index % PER_STEP === 0) yield;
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
  // A plain array: the diffs are mostly of a few characters, where making
  // typed arrays costs more than the diff.
  private readonly values: number[];
  constructor(
    private readonly bound: number,
    values?: number[],
  ) {
    this.values = values ?? new Array<number>(2 * bound + 3).fill(-Infinity);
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
    const from = this.bound - d;
    return new Frontier(d, this.values.slice(from, from + 2 * d + 3));
  }
}

/** The exact diff, one edit step at a time; null past MYERS_STEP_LIMIT steps or `workLimit` work. */
function* myersRuns(a: string, b: string, workLimit = Infinity): Steps<Run[] | null> {
  if (a.length === 0) return [{ type: 'visual', length: b.length }];
  if (b.length === 0) return [{ type: 'source', length: a.length }];
  const limit = Math.min(a.length + b.length, MYERS_STEP_LIMIT);
  const frontier = new Frontier(limit);
  frontier.set(1, 0);
  const trace: Frontier[] = [];
  let work = 0;
  for (let d = 0; d <= limit; d += 1) {
    trace.push(frontier.window(d));
    for (let k = -d; k <= d; k += 2) {
      const x = k === -d || (k !== d && frontier.get(k - 1) < frontier.get(k + 1)) ? frontier.get(k + 1) : frontier.get(k - 1) + 1;
      const snake = commonLength(a, x, b, x - k);
      work += snake + 1;
      frontier.set(k, x + snake);
      if (x + snake >= a.length && x + snake - k >= b.length) return backtrack(trace, a.length, b.length);
    }
    if (work > workLimit) return null;
    yield;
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
    addRun(reversed, 'equal', snake);
    x -= snake;
    y -= snake;
    if (d === 0) continue;
    if (x === previousX) {
      addRun(reversed, 'visual', 1);
      y -= 1;
    } else {
      addRun(reversed, 'source', 1);
      x -= 1;
    }
  }
  return reversed.reverse();
}

/**
 * A scan from the start: equal text as far as it goes, then the nearest
 * anchor ahead in both texts, the stretch before it diffed exactly when short
 * (else source-only and serialization-only text), and on from the anchor.
 * Each anchor is sought for a cost that the distance it skips pays for, and
 * once none is left ahead the texts are paired a character at a time, so the
 * scan costs the texts' length even where they have little in common.
 */
function* anchoredRuns(a: string, b: string): Steps<Run[]> {
  const runs: Run[] = [];
  let i = 0;
  let j = 0;
  let anchorsAhead = true;
  for (let round = 1; ; round += 1) {
    const same = commonLength(a, i, b, j);
    addRun(runs, 'equal', same);
    i += same;
    j += same;
    if (i >= a.length || j >= b.length) {
      addRun(runs, 'source', a.length - i);
      addRun(runs, 'visual', b.length - j);
      return runs;
    }
    const anchor: Anchor | null = anchorsAhead ? yield* findAnchor(a, i, b, j) : null;
    anchorsAhead = anchor !== null;
    const { sourceOffset, visualOffset } = anchor ?? { sourceOffset: 1, visualOffset: 1 };
    const stretch =
      anchor && sourceOffset + visualOffset <= EXACT_STRETCH ? finish(myersRuns(a.slice(i, i + sourceOffset), b.slice(j, j + visualOffset))) : null;
    if (stretch) for (const run of stretch) addRun(runs, run.type, run.length);
    else {
      addRun(runs, 'source', sourceOffset);
      addRun(runs, 'visual', visualOffset);
    }
    i += sourceOffset;
    j += visualOffset;
    if (round % ROUNDS_PER_STEP === 0) yield;
  }
}

/** Rounds of the anchored scan between two steps; the search for a far anchor steps on its own. */
const ROUNDS_PER_STEP = 64;
/** Scores up to this are tried pair by pair before the texts ahead are indexed. */
const NEAR_SCORE = 16;

/**
 * The piece of `text` at `at` that may anchor the scan: `length` characters,
 * or fewer that end a line (after at least one character other than the line
 * feed: a line's end, or a blank line), so that lines whose starts are
 * respelled (list bullets, table cells) still anchor at their ends. Null when
 * the text ends first or the piece would be one line feed alone.
 */
function anchorPiece(text: string, at: number, length: number): string | null {
  const piece = text.slice(at, at + length);
  const lineEnd = piece.indexOf('\n', 1);
  if (lineEnd >= 0) return piece.slice(0, lineEnd + 1);
  return piece.length === length ? piece : null;
}

/** Whether `a` at `i` and `b` at `j` hold the same `anchorPiece`, compared in place. */
function samePiece(a: string, i: number, b: string, j: number, length: number): boolean {
  for (let k = 0; k < length; k += 1) {
    const char = a.charCodeAt(i + k);
    // Past the end of either text the code is NaN, equal to nothing.
    if (char !== b.charCodeAt(j + k)) return false;
    if (char === LINE_FEED && k > 0) return true;
  }
  return true;
}

const LINE_FEED = 10;

export interface Anchor {
  sourceOffset: number;
  visualOffset: number;
}

/**
 * The nearest anchor ahead of a[i] and b[j]: the common piece (`anchorPiece`)
 * whose source offset plus visual offset (the first place the piece occurs
 * in b) is lowest, the smaller source offset winning a tie; null when the
 * texts have none in common ahead. Near anchors, the usual case, are found by
 * trying scores in rising order; farther ones by indexing the texts ahead in
 * reaches that double, so that finding an anchor costs about the distance
 * it skips.
 */
export function* findAnchor(a: string, i: number, b: string, j: number): Steps<Anchor | null> {
  const length = Math.min(ANCHOR_LENGTH, a.length - i, b.length - j);
  if (length < 2) return null;
  for (let score = 0; score <= NEAR_SCORE; score += 1) {
    for (let sourceOffset = 0; sourceOffset <= score; sourceOffset += 1) {
      if (samePiece(a, i + sourceOffset, b, j + score - sourceOffset, length)) return { sourceOffset, visualOffset: score - sourceOffset };
    }
  }
  const whole = Math.max(a.length - i, b.length - j);
  for (let reach = 4 * NEAR_SCORE; ; reach *= 2) {
    const found = yield* indexedAnchor(a, i, b, j, reach, length);
    if (found) {
      const score = found.sourceOffset + found.visualOffset;
      // A pair of lower score lies within a reach of that score; only the
      // pairs within this reach were compared.
      return score < reach ? found : yield* indexedAnchor(a, i, b, j, score + 1, length);
    }
    if (reach >= whole) return null;
  }
}

/** The nearest anchor whose offsets are both below `reach`. */
function* indexedAnchor(a: string, i: number, b: string, j: number, reach: number, length: number): Steps<Anchor | null> {
  const firstAt = new Map<string, number>();
  for (let offset = 0; offset < Math.min(reach, b.length - j); offset += 1) {
    const piece = anchorPiece(b, j + offset, length);
    if (piece !== null && !firstAt.has(piece)) firstAt.set(piece, offset);
    if (offset % PER_STEP === PER_STEP - 1) yield;
  }
  let best: Anchor | null = null;
  let bestScore = Infinity;
  for (let offset = 0; offset < Math.min(reach, a.length - i) && offset < bestScore; offset += 1) {
    if (offset % PER_STEP === PER_STEP - 1) yield;
    const piece = anchorPiece(a, i + offset, length);
    const visualOffset = piece === null ? undefined : firstAt.get(piece);
    if (visualOffset === undefined || offset + visualOffset >= bestScore) continue;
    bestScore = offset + visualOffset;
    best = { sourceOffset: offset, visualOffset };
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
  for (const span of spansNearVisual(alignment, p, p)) {
    if (span.type === 'source') {
      if (span.visualStart === p) candidates.push(span.sourceStart, span.sourceEnd);
    } else if (span.visualStart <= p && p <= span.visualEnd) {
      candidates.push(span.type === 'equal' ? span.sourceStart + (p - span.visualStart) : span.sourceStart);
    }
  }
  if (candidates.length === 0) return null;
  return { minimum: Math.min(...candidates), maximum: Math.max(...candidates) };
}
