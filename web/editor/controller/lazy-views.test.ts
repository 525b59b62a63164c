// A list item's full view puts back, a frame after it is drawn, the selection
// of that moment: once keys or a caret move made that selection stale, it is
// recognised and dropped.
import { Schema, type Node } from '@milkdown/kit/prose/model';
import { EditorState, TextSelection } from '@milkdown/kit/prose/state';
import { expect, test } from 'vitest';
import { isStaleRestore, type DrawnAt } from './lazy-views';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'text*' },
    bullet_list: { group: 'block', content: 'list_item+' },
    list_item: { content: 'paragraph block*' },
    text: {},
  },
});
const { doc, paragraph, bullet_list: list, list_item: item } = schema.nodes;
const text = (value: string) => (value ? [schema.text(value)] : []);

/** Intro, then a list of one item holding `inItem`, then the closing empty paragraph. */
const note = (inItem: string) => doc.create(null, [paragraph.create(null, text('Intro')), list.create(null, item.create(null, paragraph.create(null, text(inItem)))), paragraph.create()]);
/** The position at the end of the item's text. */
const itemEnd = (document: Node) => 7 + 3 + document.child(1).firstChild!.firstChild!.content.size;

/** The state when the full views were drawn over `drawnDoc`, the caret at the item's end; and the state `later` turned it into. */
function drawnThen(drawnDoc: Node, later: (state: EditorState) => EditorState) {
  const state = EditorState.create({ doc: drawnDoc, selection: TextSelection.create(drawnDoc, itemEnd(drawnDoc)) });
  const drawn: DrawnAt = { doc: state.doc, anchor: state.selection.anchor, head: state.selection.head };
  const now = later(state);
  // What the full view dispatches: the drawn numbers, resolved in the document as it is now.
  const restore = now.tr.setSelection(TextSelection.between(now.doc.resolve(drawn.anchor), now.doc.resolve(drawn.head)));
  return { drawn, now, restore };
}

test.each([
  // "[ ] " made the item a task item with no text: the drawn numbers now resolve past the list.
  ['the item emptied by the task rule', '[ ]', (state: EditorState) => state.apply(state.tr.delete(itemEnd(state.doc) - 3, itemEnd(state.doc))), true],
  ['a letter typed before the frame', 'a', (state: EditorState) => state.apply(state.tr.insertText('b')), true],
  ['the caret moved before the frame', 'a', (state: EditorState) => state.apply(state.tr.setSelection(TextSelection.create(state.doc, 3))), true],
  ['nothing done since the drawing', 'a', (state: EditorState) => state, false],
])('a restore after %s (the item held %j) is stale: %s', (_, inItem, later, stale) => {
  const { drawn, now, restore } = drawnThen(note(inItem), later);
  expect(isStaleRestore(drawn, restore, now)).toBe(stale);
});

test('a caret move of its own in that frame is kept, and so is a change of the text', () => {
  const { drawn, now } = drawnThen(note('[ ]'), (state) => state.apply(state.tr.delete(itemEnd(state.doc) - 3, itemEnd(state.doc))));
  expect(isStaleRestore(drawn, now.tr.setSelection(TextSelection.create(now.doc, 3)), now)).toBe(false);
  expect(isStaleRestore(drawn, now.tr.insertText('b'), now)).toBe(false);
});
