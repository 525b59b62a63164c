// One reconciler per visual load of a document body: it keeps the source
// body byte-exact and writes only the patch each visual change needs.
import { alignInSteps, buildAlignment, finish, sourceRangeAtVisual, type Alignment, type Steps } from './alignment';
import { trimSyntheticFinalNewline } from './final-newline';
import { normalizeLineBreaks, trailingLineFeeds } from '../../core';
import { hideDefinitions } from './link-definitions';
import type { Range, SameReading } from './read-back';
import { applyVisualEdit, type FidelityResult } from './visual-edit';

export interface FidelityInitOptions {
  /** The document ends in a block after which the serializer writes a final newline only once edited. */
  allowLateSyntheticFinalNewline?: boolean;
}

export interface FidelityReconciler {
  /** Takes the editor's first serialization as the baseline; returns the source body. */
  initialize(serialization: string, options?: FidelityInitOptions): string;
  /**
   * `initialize` in short steps (`runPaced` runs them while the page is
   * idle): aligning a long document with its serialization takes a while.
   * Changes reconciled before the last step are refused as not initialised.
   */
  initializeInSteps(serialization: string, options?: FidelityInitOptions): Steps<string>;
  /** Writes the change from the previous serialization to `serialization` into the source, or refuses it. */
  reconcile(serialization: string): FidelityResult;
  /** The current source body. */
  getMarkdown(): string;
  /** Whether `serialization` is the one last taken (the editor shows what the source holds). */
  isTaken(serialization: string): boolean;
  /**
   * The offset in the source body that `offset` in the last reconciled
   * serialization stands for: the latest such offset for a `start`, the
   * earliest for an `end`; null before initialising or where none does.
   */
  sourceOffsetAt(offset: number, side: 'start' | 'end'): number | null;
}

export interface FidelityReconcilerOptions {
  /**
   * Reads two Markdown texts as the visual editor does and says whether they
   * are the same document. With it a change is written only where it reads
   * back as the view shows it, and typed text keeps its own spelling where
   * that reads the same; without it the serializer's spelling is written.
   */
  sameReading?: SameReading;
}

export function createFidelityReconciler(sourceBody: string, options: FidelityReconcilerOptions = {}): FidelityReconciler {
  let source = sourceBody;
  let previousVisual: string | null = null;
  let alignment: Alignment | null = null;
  let lateFinalNewlineAllowed = false;
  // The source written from typed text since the load, so that text typed
  // next to it is spelled together with it.
  let typed: Range[] = [];

  function* initializeInSteps(serialization: string, options: FidelityInitOptions = {}): Steps<string> {
    const normalizedSource = normalizeLineBreaks(source).text;
    const visual = normalizeLineBreaks(serialization).text;
    const baseline = trimSyntheticFinalNewline(normalizedSource, visual, visual, false).previous;
    // Link definitions are never shown: no serialized text is paired with them.
    const aligned = yield* alignInSteps(hideDefinitions(normalizedSource), baseline);
    previousVisual = serialization;
    lateFinalNewlineAllowed =
      options.allowLateSyntheticFinalNewline === true && trailingLineFeeds(visual) === trailingLineFeeds(normalizedSource);
    alignment = aligned;
    return source;
  }

  return {
    initialize: (serialization, options) => finish(initializeInSteps(serialization, options)),
    initializeInSteps,

    reconcile(serialization) {
      if (previousVisual === null) return { markdown: source, changed: false, safe: false, reason: 'not-initialized' };
      const { normalized, previous, next, alignment: current } = alignedWith(previousVisual, serialization);
      const { alignment: nextAlignment, patch, ...result } = applyVisualEdit({
        raw: source,
        normalized,
        alignment: current,
        previous,
        next,
        sameReading: options.sameReading,
        typed,
      });
      if (result.safe) {
        if (result.changed) lateFinalNewlineAllowed = false;
        if (patch) typed = withTypedPatch(typed, patch);
        source = result.markdown;
        previousVisual = serialization;
        if (nextAlignment) alignment = nextAlignment;
      }
      return result;
    },

    getMarkdown: () => source,

    isTaken: (serialization) => serialization === previousVisual,

    sourceOffsetAt(offset, side) {
      if (previousVisual === null) return null;
      const { normalized, previous, alignment: current } = alignedWith(previousVisual, previousVisual);
      const range = sourceRangeAtVisual(current, Math.max(0, Math.min(offset, previous.length)));
      if (!range) return null;
      return normalized.rawIndex(side === 'start' ? range.maximum : range.minimum);
    },
  };

  /** The source and two serializations as the guard compares them, and the alignment of the source with `before`. */
  function alignedWith(before: string, after: string) {
    const normalized = normalizeLineBreaks(source);
    const { previous, next } = trimSyntheticFinalNewline(normalized.text, normalizeLineBreaks(before).text, normalizeLineBreaks(after).text, lateFinalNewlineAllowed);
    const hidden = hideDefinitions(normalized.text);
    if (!alignment || alignment.source !== hidden || alignment.visual !== previous) alignment = buildAlignment(hidden, previous);
    return { normalized, previous, next, alignment };
  }
}

/** The typed ranges after a patch of `start` to `end` wrote `written` characters: those it met join its own, those after it move. */
function withTypedPatch(typed: readonly Range[], { start, end, written }: { start: number; end: number; written: number }): Range[] {
  const shift = written - (end - start);
  const joined = { start, end: start + written };
  const result: Range[] = [];
  for (const range of typed) {
    if (range.end < start) result.push(range);
    else if (range.start > end) result.push({ start: range.start + shift, end: range.end + shift });
    else {
      joined.start = Math.min(joined.start, range.start);
      if (range.end > end) joined.end = range.end + shift;
    }
  }
  if (joined.end === joined.start) return result;
  const after = result.findIndex((range) => range.start > joined.start);
  result.splice(after < 0 ? result.length : after, 0, joined);
  return result;
}
