// "- ", "* " or "+ " typed at the start of a paragraph begins a bullet list of
// its own, also right after a list. The editor library's rule put the new item
// at the end of the list before it, so a list begun anew after leaving a list
// (a task list after a bullet list, say) showed and was written as one list.
// Two adjacent lists are kept apart on writing by their markers (list-markers.ts).
// A marker in emphasis or a link (`*-*` in the file, then a space) is text,
// as Markdown reads it: a list begins only at a plain one.
import { bulletListSchema } from '@milkdown/kit/preset/commonmark';
import { InputRule } from '@milkdown/kit/prose/inputrules';
import { findWrapping } from '@milkdown/kit/prose/transform';
import { $inputRule } from '@milkdown/kit/utils';

export const bulletListStart = $inputRule(
  (ctx) =>
    new InputRule(/^\s*([-+*])\s$/, (state, _match, start, end) => {
      let marked = false;
      state.doc.nodesBetween(start, end, (node) => {
        marked ||= node.isInline && node.marks.length > 0;
      });
      if (marked) return null;
      const tr = state.tr.delete(start, end);
      const range = tr.doc.resolve(start).blockRange();
      const wrapping = range && findWrapping(range, bulletListSchema.type(ctx));
      return wrapping ? tr.wrap(range, wrapping) : null;
    }),
);
