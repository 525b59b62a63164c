// Text typed right after a link is text after it, not more of the link: a
// "." or a word typed after a bare address, an autolink or a reference link
// reads back from the file as text after the link, so the view shows it so.
// Nor does it take the link text's own emphasis: in `[*bar*](/url)` the
// emphasis ends within the link, so a letter typed after it is plain, while
// emphasis the whole link stands in (`*see [bar](/url)*`) goes on.
import { linkSchema } from '@milkdown/kit/preset/commonmark';
import { Mark } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { ReplaceStep } from '@milkdown/kit/prose/transform';
import { $prose } from '@milkdown/kit/utils';

const nonInclusiveLinks = linkSchema.extendSchema((previous) => (ctx) => ({ ...previous(ctx), inclusive: false }));

/** The range of text `tr` put in with nothing replaced, in one step; null for any other change. */
function insertedText(tr: Transaction): { from: number; to: number } | null {
  const [step] = tr.steps;
  if (tr.steps.length !== 1 || !(step instanceof ReplaceStep)) return null;
  const { from, to, slice } = step as unknown as { from: number; to: number; slice: ReplaceStep['slice'] };
  let text = slice.openStart === 0 && slice.openEnd === 0 && slice.size > 0;
  slice.content.forEach((node) => (text &&= node.isText));
  return from === to && text ? { from, to: from + slice.size } : null;
}

/** The marks to take off the text from `from` to `to` that follows a link: those of the link's text the text before the link lacks. */
function linkOwnMarks(state: EditorState, from: number, to: number): readonly Mark[] {
  const $from = state.doc.resolve(from);
  const before = $from.nodeBefore;
  const link = before?.marks.find((mark) => mark.type.name === 'link');
  if (!before || !link || $from.textOffset !== 0) return [];
  let index = $from.index() - 1;
  while (index >= 0 && link.isInSet($from.parent.child(index).marks)) index -= 1;
  const outside = index >= 0 ? $from.parent.child(index).marks : Mark.none;
  const typed = new Set<Mark>();
  state.doc.nodesBetween(from, to, (node) => node.marks.forEach((mark) => typed.add(mark)));
  // Text typed within the link's text is not after it.
  if (typed.has(link)) return [];
  return [...typed].filter((mark) => mark.isInSet(before.marks) && !mark.isInSet(outside));
}

const typedAfterLinks = $prose(
  () =>
    new Plugin({
      key: new PluginKey('brinTypedAfterLinks'),
      appendTransaction(transactions, _old, state) {
        const tr = state.tr;
        transactions.forEach((transaction, index) => {
          const inserted = insertedText(transaction);
          if (!inserted) return;
          const later = transactions.slice(index + 1);
          const from = later.reduce((at, next) => next.mapping.map(at, 1), inserted.from);
          const to = later.reduce((at, next) => next.mapping.map(at, -1), inserted.to);
          if (from < to) for (const mark of linkOwnMarks(state, from, to)) tr.removeMark(from, to, mark);
        });
        return tr.docChanged ? tr : null;
      },
    }),
);

export const linkEnds = [...nonInclusiveLinks, typedAfterLinks];
