// How a list of notes drawn from a first, shorter answer becomes the list of
// the full answer: the rows that are already right stay where they are (so
// the focus and the scroll position in them hold), the rest is drawn anew.
import type { IndexDocument } from './index-types';

export interface RowMerge {
  /** How many leading rows of the shown list stay. */
  kept: number;
  /** The rows to draw after them, in the full answer's order. */
  added: IndexDocument[];
}

/** The fields a row shows or acts on. */
function sameRow(a: IndexDocument, b: IndexDocument): boolean {
  return a.path === b.path && a.title === b.title && a.name === b.name && a.relativePath === b.relativePath && a.tags.join('\n') === b.tags.join('\n');
}

/**
 * The change from `shown` to `full`. The result always draws exactly `full`:
 * when the index changed between the two answers (a note added, renamed or
 * retagged), the rows from the first difference on are drawn again.
 */
export function mergeRows(shown: readonly IndexDocument[], full: readonly IndexDocument[]): RowMerge {
  let kept = 0;
  while (kept < shown.length && kept < full.length && sameRow(shown[kept]!, full[kept]!)) kept += 1;
  return { kept, added: full.slice(kept) };
}
