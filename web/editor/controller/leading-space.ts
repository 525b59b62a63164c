// White space typed at the start of a paragraph or a heading is not put in:
// Markdown drops it there, so the file could hold it only as a character
// reference (`&#x20;`), bytes nobody typed; kept in the view alone, the text
// typed after it would show otherwise than the file reads.
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

export const leadingSpace = $prose(
  () =>
    new Plugin({
      key: new PluginKey('brinLeadingSpace'),
      props: {
        handleTextInput(view, from, to, text) {
          const $from = view.state.doc.resolve(from);
          const { name } = $from.parent.type;
          return from === to && $from.parentOffset === 0 && (name === 'paragraph' || name === 'heading') && /^[ \t\u00a0]+$/.test(text);
        },
      },
    }),
);
