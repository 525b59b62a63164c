// Where changes of the visual document fell, read from their steps where
// they tell it: comparing the documents block by block takes time growing
// with the document, on every keystroke.
import type { Node } from '@milkdown/kit/prose/model';
import type { Transaction } from '@milkdown/kit/prose/state';
import { StepMap } from '@milkdown/kit/prose/transform';

export interface Span {
  from: number;
  to: number;
}

/**
 * The positions of the document after `transactions` that their steps
 * changed, from the first to the last (an empty span where text was only
 * removed); null when none did, or when a step changed the document without
 * telling where (a mark or an attribute changed).
 */
export function steppedSpan(transactions: readonly Transaction[]): Span | null {
  let span: Span | null = null;
  for (const tr of transactions) {
    for (const map of tr.mapping.maps) {
      if (map === StepMap.empty) return null;
      if (span) span = { from: map.map(span.from, -1), to: map.map(span.to, 1) };
      map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
        span = span ? { from: Math.min(span.from, newStart), to: Math.max(span.to, newEnd) } : { from: newStart, to: newEnd };
      });
    }
  }
  return span;
}

/**
 * The positions of `after` from the first to the last place where it
 * differs from `before`, the document before `transactions`; null when they
 * are the same.
 */
export function changedBlocks(transactions: readonly Transaction[], before: Node, after: Node): Span | null {
  if (!transactions.some((tr) => tr.docChanged)) return null;
  const stepped = steppedSpan(transactions);
  if (stepped) return stepped;
  const start = before.content.findDiffStart(after.content);
  if (start === null) return null;
  const end = after.content.findDiffEnd(before.content)!.a;
  return { from: Math.min(start, end), to: Math.max(start, end) };
}
