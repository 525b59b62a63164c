// The spans a rewrite really replaced, word by word, so that an accepted
// suggestion is credited with the words it changed and not with the text it
// handed back as it was.
import { diffWordsWithSpace } from 'diff';
import type { ReplacedSpan } from './ledger';

/** Past this many word edits the difference is not worked out and the whole text counts as replaced. */
const MAX_WORD_EDITS = 2_000;

/** Text between two replaced spans that joins them into one: no letter or digit. */
const JOINING = /^[^\p{L}\p{N}]*$/u;

/**
 * The replaced spans of `before` (offsets in UTF-16 code units) when it
 * became `after`, in order; spans apart only by spaces and punctuation are
 * one. One span over all of `before` when the texts differ too much to
 * compare word by word.
 */
export function replacedSpans(before: string, after: string): ReplacedSpan[] {
  if (before === after) return [];
  const changes = diffWordsWithSpace(before, after, { maxEditLength: MAX_WORD_EDITS });
  if (!changes) return [{ start: 0, end: before.length, replacementLength: after.length }];
  const spans: ReplacedSpan[] = [];
  let position = 0;
  let open: ReplacedSpan | null = null;
  for (const change of changes) {
    if (!change.added && !change.removed) {
      open = null;
      position += change.value.length;
      continue;
    }
    const last = spans.at(-1);
    if (!open && last && JOINING.test(before.slice(last.end, position))) {
      // The kept text between becomes part of the span, on both sides.
      open = last;
      open.replacementLength += position - open.end;
      open.end = position;
    }
    if (!open) {
      open = { start: position, end: position, replacementLength: 0 };
      spans.push(open);
    }
    if (change.removed) {
      position += change.value.length;
      open.end = position;
    } else open.replacementLength += change.value.length;
  }
  return spans;
}
