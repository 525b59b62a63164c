// Turns one change of the visual serialization into the smallest patch of
// the raw source, or refuses it when the change cannot be placed with
// certainty.
import { buildAlignment, firstSpanWhere, type AlignmentSpan, realignAfterEdit, sourceRangeAtVisual, spansNearVisual, type Alignment } from './alignment';
import { commonLength, commonSuffixLength, dominantLineEnding, normalizeLineBreaks, type NormalizedText } from '../../core';
import { hideDefinitions } from './link-definitions';
import { readBackSpelling, type Range, type SameReading, type Spelling } from './read-back';

export type FidelityReason =
  | 'unchanged'
  | 'applied'
  | 'ambiguous-boundary'
  | 'hidden-source'
  | 'normalized-syntax'
  | 'reads-differently'
  | 'not-initialized';

export interface FidelityResult {
  /** The source body after the call (unchanged unless applied). */
  markdown: string;
  changed: boolean;
  safe: boolean;
  reason: FidelityReason;
}

export interface VisualEditResult extends FidelityResult {
  alignment?: Alignment;
  /** The range of the normalised source an applied change replaced, and the length of what it wrote there. */
  patch?: { start: number; end: number; written: number };
}

export interface ChangedRange {
  start: number;
  end: number;
  replacement: string;
}

/** The one range of `previous` that `next` replaces: common prefix first, then the suffix past it. */
export function findChangedRange(previous: string, next: string): ChangedRange {
  const start = commonLength(previous, 0, next, 0);
  const suffix = commonSuffixLength(previous, next, Math.min(previous.length, next.length) - start);
  return { start, end: previous.length - suffix, replacement: next.slice(start, next.length - suffix) };
}

/** The destinations of inline links `[text](destination)`, each closed on its own line. */
export function inlineLinkDestinations(text: string): Range[] {
  const destinations: Range[] = [];
  let at = text.indexOf('](');
  while (at >= 0) {
    const lineStart = text.lastIndexOf('\n', at) + 1;
    const opener = text.lastIndexOf('[', at);
    if (text[at - 1] !== '\\' && opener >= lineStart && text[opener - 1] !== '\\') {
      const destination = closedDestination(text, at + 2);
      if (destination) destinations.push(destination);
    }
    at = text.indexOf('](', at + 1);
  }
  return destinations;
}

function closedDestination(text: string, start: number): Range | null {
  let depth = 1;
  for (let index = start; index < text.length && text[index] !== '\n'; index += 1) {
    const char = text[index];
    if (char === '\\') index += 1;
    else if (char === '(') depth += 1;
    else if (char === ')' && --depth === 0) return { start, end: index };
  }
  return null;
}

const CHARACTER_REFERENCE = /&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);/g;
const BRACKETED_REFERENCE = /!?\[[^\]\n]*\]\s*\[[^\]\n]*\]/;
const REFERENCE_DEFINITION = /^ {0,3}\[[^\]\n]+\]:\s*\S/m;

function characterReferences(text: string): Range[] {
  return [...text.matchAll(CHARACTER_REFERENCE)].map((match) => ({ start: match.index, end: match.index + match[0].length }));
}

const overlaps = (a: Range, b: Range) => a.start < b.end && b.start < a.end;

const refused = (raw: string, reason: FidelityReason): VisualEditResult => ({ markdown: raw, changed: false, safe: false, reason });

export interface VisualEditInput {
  /** The raw source body. */
  raw: string;
  /** `normalizeLineBreaks` of `raw`. */
  normalized: NormalizedText;
  /** The alignment between the normalised source, its link definitions hidden (`hideDefinitions`), and `previous`. */
  alignment: Alignment;
  previous: string;
  next: string;
  /** When given, the change must read back as `next` shows it, and typed text is spelled as typed where that reads the same. */
  sameReading?: SameReading;
  /** The ranges of the normalised source written from typed text since the load, in order. */
  typed?: readonly Range[];
}

export function applyVisualEdit(input: VisualEditInput): VisualEditResult {
  const { raw, normalized, alignment, previous, next, sameReading, typed } = input;
  if (previous === next) return { markdown: raw, changed: false, safe: true, reason: 'unchanged', alignment };
  const change = findChangedRange(previous, next);
  const insertion = change.start === change.end;
  const asInsertion = insertion ? null : writtenAsOneInsertion(input, change);
  if (asInsertion) return asInsertion;
  const atStart = sourceRangeAtVisual(alignment, change.start);
  const atEnd = sourceRangeAtVisual(alignment, change.end);
  if (!atStart || !atEnd) return refused(raw, 'ambiguous-boundary');

  const target: Range = insertion
    ? { start: atStart.minimum, end: atStart.minimum }
    : { start: atStart.maximum, end: atEnd.minimum };
  if (target.end < target.start) return refused(raw, 'hidden-source');
  const crossesHiddenSource =
    !insertion &&
    spansNearVisual(alignment, change.start, change.end).some(
      (span) => span.type === 'source' && span.sourceEnd > span.sourceStart && change.start < span.visualStart && span.visualStart < change.end,
    );
  if (crossesHiddenSource) return refused(raw, 'hidden-source');
  if (!insertion && touchesNormalizedSyntax(normalized.text, alignment, previous, change, target, typed)) return refused(raw, 'normalized-syntax');

  const spellingAt = (at: Range): Spelling | null =>
    sameReading
      ? readBackSpelling({ source: normalized.text, alignment, previous, next, change, target: at, sameReading, typed, reach: target })
      : { target: at, text: change.replacement };
  // An insertion goes before source the view does not show at its place,
  // unless the text reads back as shown only at another place the view's
  // position pairs with: after blank lines a respelled block (a setext
  // heading) left paired either way, or before a definition hidden between
  // a shortcut reference and the inline link the view writes for it.
  // An insertion the view shows in a character reference (after the `&`
  // of `&amp;`) goes at its end, where that reads back as shown.
  let tried = false;
  for (const place of insertion ? insertionPlaces(alignment, change.start, target) : [target]) {
    if (insertion && touchesNormalizedSyntax(normalized.text, alignment, previous, change, place, typed)) {
      if (!sameReading) break;
      continue;
    }
    tried = true;
    const spelling = spellingAt(place);
    if (spelling) return written(input, spelling, change);
  }
  if (!tried) return refused(raw, 'normalized-syntax');
  const beforeFinalLineFeed = insertion && sameReading ? typedBeforeFinalLineFeed(input, change) : null;
  return beforeFinalLineFeed ?? refused(raw, 'reads-differently');
}

/**
 * Text typed at the end of a view that ends before the source's final line
 * feed (a last line the view shows as nothing: `[](./target.md)`, `[]()`),
 * written before that line feed without the one the view writes after it.
 */
function typedBeforeFinalLineFeed(input: VisualEditInput, change: ChangedRange): VisualEditResult | null {
  const { normalized, alignment, previous, next, sameReading, typed } = input;
  const source = normalized.text;
  if (change.start !== previous.length || previous.endsWith('\n') || !change.replacement.endsWith('\n') || !source.endsWith('\n')) return null;
  const target = { start: source.length - 1, end: source.length - 1 };
  const spelling = readBackSpelling({ source, alignment, previous, next, change: { ...change, replacement: change.replacement.slice(0, -1) }, target, sameReading: sameReading!, typed });
  return spelling ? written(input, spelling, null) : null;
}

/**
 * The source with `spelling` in place of `target`, and its alignment with
 * `next`: realigned around the visual range `realign` of the change, or
 * built anew without one.
 */
function written(
  { raw, normalized, alignment, next }: VisualEditInput,
  { target, text: spelling }: Spelling,
  realign: Range | null,
): VisualEditResult {
  const rawStart = normalized.rawIndex(target.start);
  const rawEnd = normalized.rawIndex(target.end);
  if (rawStart === undefined || rawEnd === undefined) return refused(raw, 'ambiguous-boundary');
  const replacement = spelling.replace(/\r\n|\r|\n/g, dominantLineEnding(raw));
  const markdown = raw.slice(0, rawStart) + replacement + raw.slice(rawEnd);
  const source = normalizeLineBreaks(markdown).text;
  const hidden = hideDefinitions(source);
  // The hidden source took the replacement, unless the new line breaks
  // joined a CR before them into one or the change made or unmade a definition.
  const edited = realign !== null && hidden === alignment.source.slice(0, target.start) + spelling + alignment.source.slice(target.end);
  return {
    markdown,
    changed: true,
    safe: true,
    reason: 'applied',
    patch: { start: target.start, end: target.end, written: spelling.length },
    alignment: edited
      ? realignAfterEdit(alignment, { sourceStart: target.start, sourceEnd: target.end, visualStart: realign.start, visualEnd: realign.end }, hidden, next)
      : buildAlignment(hidden, next),
  };
}

/**
 * A change within one block that puts text in at more than one place, the
 * serializer respelling what the user did not touch along with it (the
 * underline of a setext heading grows with its text), written as one of
 * those insertions alone, or with the pieces of the change next to it,
 * where the source then reads as the view shows it: the rest of the change
 * is the serializer's spelling, not the user's. Typed text the change takes
 * away is the user's, never the serializer's: it goes with the insertion (a
 * space typed after `**bold**`, which the serializer writes outside it,
 * moves in with the word typed next). Null where no such part does.
 */
function writtenAsOneInsertion(input: VisualEditInput, change: ChangedRange): VisualEditResult | null {
  const { alignment, previous, sameReading, typed = [] } = input;
  const replaced = previous.slice(change.start, change.end);
  if (!sameReading || replaced.includes('\n\n') || change.replacement.includes('\n\n')) return null;
  const pieces = buildAlignment(replaced, change.replacement).spans.filter((span) => span.type !== 'equal');
  if (pieces.length < 2) return null;
  const takesTyped = (piece: AlignmentSpan) => {
    if (piece.type !== 'source') return false;
    const start = sourceRangeAtVisual(alignment, change.start + piece.sourceStart);
    const end = sourceRangeAtVisual(alignment, change.start + piece.sourceEnd);
    return start !== null && end !== null && typed.some((range) => overlaps(range, { start: start.maximum, end: end.minimum }));
  };
  // The insertions alone first, then with the pieces next to them, shortest first.
  for (let size = 1; size < pieces.length; size += 1) {
    for (let at = 0; at + size <= pieces.length; at += 1) {
      const group = pieces.slice(at, at + size);
      const dropped = [...pieces.slice(0, at), ...pieces.slice(at + size)];
      if (!group.some((piece) => piece.type === 'visual') || dropped.some(takesTyped)) continue;
      const written = writtenAsPart(input, change, group);
      if (written) return written;
    }
  }
  return null;
}

/** The part of `change` from the first of `group` to the last written alone, where it reads back as the view shows it. */
function writtenAsPart(input: VisualEditInput, change: ChangedRange, group: readonly AlignmentSpan[]): VisualEditResult | null {
  const { normalized, alignment, previous, next, sameReading, typed } = input;
  const first = group[0];
  const last = group[group.length - 1];
  const part: ChangedRange = {
    start: change.start + first.sourceStart,
    end: change.start + last.sourceEnd,
    replacement: change.replacement.slice(first.visualStart, last.visualEnd),
  };
  const from = sourceRangeAtVisual(alignment, part.start);
  const to = sourceRangeAtVisual(alignment, part.end);
  if (!from || !to) return null;
  // As a typed insertion, it may go at either end of the source the view leaves out there (a setext underline).
  const targets =
    part.start === part.end ? insertionPlaces(alignment, part.start, { start: from.minimum, end: from.minimum }) : [{ start: from.maximum, end: to.minimum }];
  for (const target of targets) {
    if (target.end < target.start || touchesNormalizedSyntax(normalized.text, alignment, previous, part, target, typed)) continue;
    const spelling = readBackSpelling({ source: normalized.text, alignment, previous, next, change: part, target, sameReading: sameReading!, typed });
    if (spelling) return written(input, spelling, null);
  }
  return null;
}

/**
 * Where an insertion at visual position `at` may go in the source: `first`,
 * then the other ends of the stretch of source and view that differ around
 * `at` (the source only the view leaves out and the text only the view
 * spells), nearest first; at the end of a line of the view, also the end
 * of the source line its start pairs with (after `[foo][bar]`, which the
 * view spells `[foo](/url)`), and the place as far into that line as the
 * insertion is into the view's (`### ###`, which the view spells `###`).
 */
function insertionPlaces(alignment: Alignment, at: number, first: Range): Range[] {
  const { spans, source, visual } = alignment;
  const places = [first.start];
  let index = firstSpanWhere(spans, (span) => span.visualEnd >= at);
  while (index < spans.length && spans[index].visualStart <= at && spans[index].type === 'equal') index += 1;
  if (index < spans.length && spans[index].visualStart <= at) {
    let low = index;
    while (low > 0 && spans[low - 1].type !== 'equal') low -= 1;
    let high = index;
    while (high < spans.length - 1 && spans[high + 1].type !== 'equal') high += 1;
    places.push(spans[high].sourceEnd, spans[low].sourceStart);
  }
  if (at === visual.length || visual[at] === '\n') {
    const visualLineStart = visual.lastIndexOf('\n', at - 1) + 1;
    const lineStart = sourceRangeAtVisual(alignment, visualLineStart);
    if (lineStart) {
      const lineEnd = source.indexOf('\n', lineStart.maximum);
      const end = lineEnd < 0 ? source.length : lineEnd;
      places.push(end);
      // As far into the source line as into the view's: before an empty
      // heading's closing sequence, which the view leaves out.
      const column = source.lastIndexOf('\n', lineStart.minimum - 1) + 1 + at - visualLineStart;
      if (column < end) places.push(column);
    }
  }
  return places.filter((place, position) => places.indexOf(place) === position).map((place) => ({ start: place, end: place }));
}

/** Whether `text` from `start` to `end` is one backslash escaping the ASCII punctuation after it. */
function isEscapeBackslash(text: string, start: number, end: number): boolean {
  return end === start + 1 && text[start] === '\\' && /[!-/:-@[-`{-~]/.test(text[end] ?? '');
}

function touchesNormalizedSyntax(
  source: string,
  alignment: Alignment,
  previous: string,
  change: ChangedRange,
  target: Range,
  typed: readonly Range[] = [],
): boolean {
  const insertion = change.start === change.end;
  const visualChange: Range = { start: change.start, end: change.end };
  const spans = spansNearVisual(alignment, change.start, change.end);
  const meetsSpelledDifferently = spans.some((span, index) => {
    if (span.type !== 'visual' || span.visualEnd === span.visualStart) return false;
    if (insertion) return span.visualStart < change.start && change.start < span.visualEnd;
    if (!overlaps({ start: span.visualStart, end: span.visualEnd }, visualChange)) return false;
    // A backslash only the view spells (an escape typed text was saved
    // without), replaced whole, stands for no source: typing on past an
    // unfinished `**bold` or `$x+` replaces it along with the rest.
    const replacedWhole = change.start <= span.visualStart && span.visualEnd <= change.end;
    const respelling = spans[index - 1]?.type === 'source' || spans[index + 1]?.type === 'source';
    return !(replacedWhole && !respelling && isEscapeBackslash(alignment.visual, span.visualStart, span.visualEnd));
  });
  if (meetsSpelledDifferently) return true;

  // A reference the program wrote for typed text (the leading space of a
  // paragraph split off by Enter) is the user's own: undoing it may take it away.
  const writtenForTyping = (reference: Range) => typed.some((range) => range.start <= reference.start && reference.end <= range.end);
  const protectedReferences = characterReferences(source).filter((reference) => !writtenForTyping(reference));
  // An insertion touches a reference it would go into, not one it follows or precedes.
  if (protectedReferences.some((reference) => overlaps(reference, target))) return true;

  if (!(BRACKETED_REFERENCE.test(source) && REFERENCE_DEFINITION.test(source))) return false;
  const meetsVisualDestination = inlineLinkDestinations(previous).some((destination) =>
    insertion ? destination.start <= change.start && change.start <= destination.end : overlaps(destination, visualChange),
  );
  if (!meetsVisualDestination) return false;
  return !inlineLinkDestinations(source).some((destination) => destination.start <= target.start && target.end <= destination.end);
}
