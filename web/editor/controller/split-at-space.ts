// Enter at a space between two words starts the new paragraph with the next
// word. Kept, the space would begin the new paragraph's text, which Markdown
// can only write as a character reference (`&#x20;`): bytes nobody typed, on
// every such split. The space goes in the same step of the history as the
// split, so undo puts both back.
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { ReplaceStep } from '@milkdown/kit/prose/transform';
import { $prose } from '@milkdown/kit/utils';

/** Whether `tr` splits a block: it puts in a block's end and the next one's start, and no text. */
function splits(tr: Transaction): boolean {
  return tr.steps.some((step) => {
    if (!(step instanceof ReplaceStep)) return false;
    const { slice } = step;
    let text = false;
    slice.content.descendants((node: Node) => {
      text ||= node.isText;
      return !text;
    });
    return slice.openStart > 0 && slice.openEnd > 0 && slice.content.childCount > 1 && !text;
  });
}

/** The spaces that begin the text block the caret starts after a split, or 0. */
function leadingSpaces(state: EditorState): number {
  const { $from, empty } = state.selection;
  if (!empty || $from.parentOffset !== 0 || !$from.parent.isTextblock || $from.parent.type.spec.code) return 0;
  const first = $from.parent.firstChild;
  return first?.isText ? /^ */.exec(first.text!)![0].length : 0;
}

export const splitAtSpace = $prose(
  () =>
    new Plugin({
      key: new PluginKey('brinSplitAtSpace'),
      appendTransaction(transactions, _old, state) {
        if (!transactions.some(splits)) return null;
        const spaces = leadingSpaces(state);
        if (spaces === 0) return null;
        const at = state.selection.from;
        return state.tr.delete(at, at + spaces);
      },
    }),
);
