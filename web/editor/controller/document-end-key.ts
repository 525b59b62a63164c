// Ctrl+End puts the caret after a document that ends in a block it cannot
// enter (a picture shown as a block). The editor adds the empty paragraph it
// keeps after such a block only at the first change, so a document just
// opened had none: the browser selected the picture, and the next key
// typed replaced it. Where the document ends in text the browser's own
// Ctrl+End goes there, as before.
import { Selection, TextSelection, type Command } from '@milkdown/kit/prose/state';
import { $shortcut } from '@milkdown/kit/utils';

const toDocumentEnd: Command = (state, dispatch) => {
  if (Selection.atEnd(state.doc) instanceof TextSelection) return false;
  if (dispatch) {
    const tr = state.tr.insert(state.doc.content.size, state.schema.nodes.paragraph.create());
    dispatch(tr.setSelection(TextSelection.create(tr.doc, tr.doc.content.size - 1)).scrollIntoView());
  }
  return true;
};

export const documentEndKey = $shortcut(() => ({
  'Mod-End': { key: 'Mod-End', onRun: () => toDocumentEnd },
}));
