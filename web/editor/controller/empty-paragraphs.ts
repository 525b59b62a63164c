// An empty paragraph between blocks cannot be written to the file: no
// Markdown reads back as one, so the file would show two Enters as nothing.
// Once text is typed, the empty paragraphs the caret is not in go, in a
// quote or a list item as between top-level blocks, and the view shows what
// the file holds; the one the caret is in stays for the text about to be
// typed, as do the closing one at the document's end (the editor's own) and
// one its container cannot do without (a task item's, a table cell's). An
// empty paragraph that is written (a task item not yet typed in) is written
// as one with no text.
import { paragraphSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey, type Transaction } from '@milkdown/kit/prose/state';
import { ReplaceStep } from '@milkdown/kit/prose/transform';
import { $prose } from '@milkdown/kit/utils';
import { emptyParagraphsGoing } from './unwritten-paragraphs';

const typesText = (tr: Transaction) =>
  tr.steps.some((step) => step instanceof ReplaceStep && step.slice.content.firstChild?.isText === true);

export const emptyParagraphs = $prose(
  () =>
    new Plugin({
      key: new PluginKey('brinEmptyParagraphs'),
      appendTransaction(transactions, _old, state) {
        if (!transactions.some(typesText)) return null;
        const { $from } = state.selection;
        const going = emptyParagraphsGoing(state.doc, $from.depth > 0 ? $from.before() : -1);
        if (going.length === 0) return null;
        const tr = state.tr;
        for (const at of going) tr.delete(at, at + 2);
        return tr;
      },
    }),
);

/**
 * Writes an empty paragraph as a paragraph with no content, as the syntax
 * tree's writer expects one: the library's left it without its list of
 * children, and the task list writer read that list's length, so a task item
 * still empty (the moment after "[ ] " is typed) made every write of the
 * document fail.
 */
export const emptyParagraphWriting = paragraphSchema.extendSchema((previous) => (ctx) => {
  const base = previous(ctx);
  return {
    ...base,
    toMarkdown: {
      match: base.toMarkdown.match,
      runner: (state, node) => (node.content.size === 0 ? state.addNode('paragraph', []) : base.toMarkdown.runner(state, node)),
    },
  };
});
