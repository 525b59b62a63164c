// Text put right after an HTML block is a paragraph of its own. The editor
// holds an HTML block as the one node of a paragraph and shows it as a
// block, so text typed or pasted at its end showed on a line of its own but
// joined that paragraph: written after the block without a blank line, the
// text read back from the file as more of the HTML block. Every change is
// split off so, whatever made it. (A block that runs on to the document's
// end, an unclosed `<style>`, takes in any text after it: the fidelity
// guard refuses such a paragraph.)
import type { Node } from '@milkdown/kit/prose/model';
import { Mapping } from '@milkdown/kit/prose/transform';
import { Plugin, type Transaction } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

/** The ends of the ranges `transactions` changed, as positions in the document after the last of them. */
function changedEnds(transactions: readonly Transaction[]): number[] {
  const ends: number[] = [];
  transactions.forEach((tr, index) => {
    const later = transactions.slice(index + 1);
    tr.mapping.maps.forEach((map, step) => {
      map.forEach((_, __, ___, newEnd) => {
        let at = tr.mapping.slice(step + 1).map(newEnd);
        for (const next of later) at = next.mapping.map(at);
        ends.push(at);
      });
    });
  });
  return ends;
}

/**
 * Where the paragraph around `at` should be split after the HTML it starts
 * with: null unless the change at `at` went in after that HTML, and the
 * paragraph held only it before (HTML within a paragraph's text is inline).
 */
function splitAfterHtml(doc: Node, before: Node, back: Mapping, at: number): number | null {
  const $at = doc.resolve(Math.min(at, doc.content.size));
  const block = $at.parent;
  const html = block.firstChild;
  if (block.type.name !== 'paragraph' || block.childCount < 2 || html?.type.name !== 'html') return null;
  if ($at.parentOffset <= html.nodeSize) return null;
  const split = $at.start() + html.nodeSize;
  const was = before.resolve(Math.min(back.map(split, -1), before.content.size)).parent;
  return was.type.name === 'paragraph' && was.childCount === 1 && was.firstChild!.type.name === 'html' ? split : null;
}

export const htmlBlockEnds = $prose(
  () =>
    new Plugin({
      appendTransaction(transactions, oldState, state) {
        if (!transactions.some((tr) => tr.docChanged)) return null;
        const back = new Mapping(transactions.flatMap((tr) => tr.mapping.maps)).invert();
        const splits = [...new Set(changedEnds(transactions).map((at) => splitAfterHtml(state.doc, oldState.doc, back, at)))].filter((at) => at !== null);
        if (splits.length === 0) return null;
        const tr = state.tr;
        for (const at of splits.sort((a, b) => b - a)) tr.split(at);
        return tr;
      },
    }),
);
