// Ctrl+Home and Ctrl+End put the caret at the document's start and end
// wherever it is. The browser's own movement did not leave a picture
// selected as a block (the next key typed replaced it), and a code block
// drawn in full is an editor of its own whose keys went only to its own start
// and end, while one not yet drawn left them to the browser: the same keys
// put the caret in different places depending on whether the block had been
// drawn.
import { Prec, type Extension } from '@codemirror/state';
import { keymap } from '@codemirror/view';
import { Selection, type Command } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $shortcut } from '@milkdown/kit/utils';

const toEdge =
  (atEnd: boolean): Command =>
  (state, dispatch) => {
    dispatch?.(state.tr.setSelection(atEnd ? Selection.atEnd(state.doc) : Selection.atStart(state.doc)).scrollIntoView());
    return true;
  };

export const documentEdgeKeys = $shortcut(() => ({
  'Mod-Home': { key: 'Mod-Home', onRun: () => toEdge(false) },
  'Mod-End': { key: 'Mod-End', onRun: () => toEdge(true) },
}));

/** The same keys in the code blocks of the document `documentView` shows. */
export function codeBlockEdgeKeys(documentView: () => EditorView): Extension {
  const run = (atEnd: boolean) => () => {
    const view = documentView();
    toEdge(atEnd)(view.state, view.dispatch);
    view.focus();
    return true;
  };
  return Prec.high(
    keymap.of([
      { key: 'Mod-Home', run: run(false) },
      { key: 'Mod-End', run: run(true) },
    ]),
  );
}
