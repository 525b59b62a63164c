// "---", "___ " or "*** " typed at the start of a paragraph makes a thematic
// break with the caret in the text after it. The editor library's rule left
// the break selected when nothing came after it, so the next key typed
// replaced the break: "---" then "Next" saved as "Next" alone.
import { hrSchema, paragraphSchema } from '@milkdown/kit/preset/commonmark';
import { InputRule } from '@milkdown/kit/prose/inputrules';
import { Fragment } from '@milkdown/kit/prose/model';
import { TextSelection } from '@milkdown/kit/prose/state';
import { $inputRule } from '@milkdown/kit/utils';

export const thematicBreakRule = $inputRule(
  (ctx) =>
    new InputRule(/^(?:---|___\s|\*\*\*\s)$/, (state, _match, start, end) => {
      const $start = state.doc.resolve(start);
      // The text after the caret, if any, stays in the paragraph after the
      // break, where the caret goes: text typed next is a line of its own.
      const rest = $start.parent.content.cut(end - $start.start());
      const hr = hrSchema.type(ctx).create();
      const blocks = Fragment.from([hr, paragraphSchema.type(ctx).create(null, rest)]);
      // A list item opens with a paragraph: there the dashes stay text.
      const index = $start.index(-1);
      if (!$start.node(-1).canReplace(index, index + 1, blocks)) return null;
      const tr = state.tr.replaceWith($start.before(), $start.after(), blocks);
      return tr.setSelection(TextSelection.create(tr.doc, $start.before() + hr.nodeSize + 1));
    }),
);
