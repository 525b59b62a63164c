// The editor library's table view answers the first press in a cell by
// selecting the cell's whole paragraph as a node, a frame after the press
// has already put the caret where it landed; the next key then replaces the
// cell's text. A paragraph inside a cell is never selected as a node here,
// so the caret stays at the press and typing inserts.
import { NodeSelection, Plugin, PluginKey, type Transaction } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

const CELL_TYPES = new Set(['table_cell', 'table_header']);

/** Whether `transaction` selects, as a node, a paragraph that sits in a table cell. */
function selectsCellParagraph(transaction: Transaction): boolean {
  const selection = transaction.selection;
  if (!transaction.selectionSet || !(selection instanceof NodeSelection)) return false;
  return selection.node.type.name === 'paragraph' && CELL_TYPES.has(selection.$from.parent.type.name);
}

export const tableCellCaret = $prose(
  () =>
    new Plugin({
      key: new PluginKey('brinTableCellCaret'),
      filterTransaction: (transaction) => transaction.docChanged || !selectsCellParagraph(transaction),
    }),
);
