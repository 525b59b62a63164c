// Text typed right after an HTML block is a paragraph of its own. The editor
// holds an HTML block as the one node of a paragraph and shows it as a
// block, so a key typed at its end showed on a line of its own but joined
// that paragraph: written after the block without a blank line, the text
// read back from the file as more of the HTML block. (A block that runs on
// to the document's end, an unclosed `<style>`, takes in any text after it:
// the fidelity guard refuses such a paragraph.)
import { Plugin, TextSelection } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

export const htmlBlockEnds = $prose(
  () =>
    new Plugin({
      props: {
        handleTextInput(view, from, to, text) {
          const $from = view.state.doc.resolve(from);
          const block = $from.parent;
          const only = block.firstChild;
          if (from !== to || block.type.name !== 'paragraph' || block.childCount !== 1 || only?.type.name !== 'html') return false;
          if ($from.parentOffset !== block.content.size) return false;
          const after = $from.after();
          const tr = view.state.tr.insert(after, block.type.create(null, view.state.schema.text(text)));
          view.dispatch(tr.setSelection(TextSelection.create(tr.doc, after + 1 + text.length)).scrollIntoView());
          return true;
        },
      },
    }),
);
