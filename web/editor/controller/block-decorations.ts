// Decorations found block by block over the text of the visual document:
// a change has only the top-level blocks it touched read again, as a read of
// the whole document on every key grows with its length.
import type { Node } from '@milkdown/kit/prose/model';
import type { Transaction } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet } from '@milkdown/kit/prose/view';
import { changedBlocks } from './changed-blocks';

/** Finds the decorations of the text blocks of `doc` between `from` and `to`. */
export type FindDecorations = (doc: Node, from: number, to: number) => Decoration[];

/** The decorations of the whole of `doc`. */
export const decorateAll = (doc: Node, find: FindDecorations) => DecorationSet.create(doc, find(doc, 0, doc.content.size));

/** `set` mapped through `tr`, the top-level blocks it changed read again with `find`. */
export function redecorateChanged(tr: Transaction, set: DecorationSet, before: Node, after: Node, find: FindDecorations): DecorationSet {
  if (!tr.docChanged) return set;
  const mapped = set.map(tr.mapping, tr.doc);
  const changed = changedBlocks([tr], before, after);
  if (!changed) return mapped;
  // Whole top-level blocks are read again, from the start of the first to the end of the last.
  const from = after.resolve(changed.from).posAtIndex(after.resolve(changed.from).index(0), 0);
  const last = after.resolve(changed.to);
  const to = last.index(0) < after.childCount ? last.posAtIndex(last.index(0) + 1, 0) : after.content.size;
  return mapped.remove(mapped.find(from, to)).add(after, find(after, from, to));
}
