// Keeps the numbers of ordered list items current, as the editor library's
// own plugin does, looking only at the top-level blocks that a change
// touched: the library's walks the whole document on every keystroke.
import { bulletListSchema, listItemSchema, orderedListSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';
import { changedBlocks } from './changed-blocks';

export const listOrder = $prose((ctx) => {
  const labelOf = (index: number, order = 1) => `${index + order}.`;

  function syncLabels(transactions: readonly Transaction[], oldState: EditorState, newState: EditorState): Transaction | null {
    // Changes kept out of the history (a text loaded anew, this plugin's own) bring their numbers with them.
    if (transactions.some((tr) => tr.getMeta('addToHistory') === false)) return null;
    const changed = changedBlocks(transactions, oldState.doc, newState.doc);
    if (!changed) return null;
    const orderedList = orderedListSchema.type(ctx);
    const bulletList = bulletListSchema.type(ctx);
    const listItem = listItemSchema.type(ctx);
    const tr = newState.tr;

    const visit = (node: Node, pos: number, parent: Node | null, index: number) => {
      if (node.type === bulletList) {
        // A bullet list whose items were made ordered becomes an ordered list.
        const first = node.maybeChild(0);
        if (first?.type !== listItem || first.attrs.listType !== 'ordered') return;
        tr.setNodeMarkup(pos, orderedList, { spread: true });
        node.forEach((child, offset, childIndex) => {
          if (child.type === listItem && child.attrs.label !== labelOf(childIndex)) tr.setNodeMarkup(pos + 1 + offset, undefined, { ...child.attrs, label: labelOf(childIndex) });
        });
      } else if (node.type === listItem && parent?.type === orderedList) {
        const label = labelOf(index, parent.attrs.order ?? 1);
        if (node.attrs.listType !== 'ordered' || node.attrs.label !== label) tr.setNodeMarkup(pos, undefined, { ...node.attrs, listType: 'ordered', label });
      }
    };

    // The top-level blocks the change touched, those it ends at or starts from included.
    const { doc } = newState;
    doc.nodesBetween(Math.max(0, changed.from - 1), Math.min(doc.content.size, changed.to + 1), (block, offset, _parent, index) => {
      visit(block, offset, doc, index);
      block.descendants((node, pos, parent, childIndex) => visit(node, offset + 1 + pos, parent, childIndex));
      return false;
    });
    return tr.docChanged ? tr.setMeta('addToHistory', false) : null;
  }

  return new Plugin({ key: new PluginKey('brinListOrder'), appendTransaction: syncLabels });
});
