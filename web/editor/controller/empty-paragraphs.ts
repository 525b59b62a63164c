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
import { Fragment, type Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/kit/prose/state';
import { ReplaceStep } from '@milkdown/kit/prose/transform';
import { $prose } from '@milkdown/kit/utils';

const typesText = (tr: Transaction) =>
  tr.steps.some((step) => step instanceof ReplaceStep && step.slice.content.firstChild?.isText === true);

/** Whether each block looked into holds an empty paragraph: a block unchanged since (the same node) is not looked into again on the next key. */
const holdsEmpty = new WeakMap<Node, boolean>();

function holdsEmptyParagraph(block: Node): boolean {
  let found = holdsEmpty.get(block);
  if (found === undefined) {
    let empty = false;
    block.descendants((node) => {
      if (node.type.name === 'paragraph') empty ||= node.content.size === 0;
      return !empty && !node.isTextblock;
    });
    holdsEmpty.set(block, (found = empty));
  }
  return found;
}

/**
 * Where the empty paragraphs in `doc` that go are, last first: all but the
 * one at `caret` and the document's closing one, as long as each container
 * stays whole without them (else the first of its own stays).
 */
function emptyParagraphsGoing(doc: Node, caret: number): number[] {
  const going: number[] = [];
  const visit = (container: Node, start: number) => {
    const found: { index: number; pos: number }[] = [];
    container.forEach((child, offset, index) => {
      const pos = start + offset;
      if (child.type.name === 'paragraph') {
        const closing = container === doc && index === doc.childCount - 1;
        if (child.content.size === 0 && pos !== caret && !closing) found.push({ index, pos });
      } else if (!child.isTextblock && !child.isLeaf && holdsEmptyParagraph(child)) visit(child, pos + 1);
    });
    const kept = () => {
      const left: Node[] = [];
      container.forEach((child, _, index) => {
        if (!found.some((paragraph) => paragraph.index === index)) left.push(child);
      });
      return Fragment.fromArray(left);
    };
    while (found.length > 0 && !container.type.validContent(kept())) found.shift();
    going.push(...found.map((paragraph) => paragraph.pos));
  };
  visit(doc, 0);
  return going.sort((a, b) => b - a);
}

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
