import { Crepe } from '@milkdown/crepe';
import { editorViewCtx } from '@milkdown/kit/core';
import { syncListOrderPlugin } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterEach, expect, test, vi } from 'vitest';
import { listOrder } from './list-order';

let crepe: Crepe | null = null;
afterEach(async () => {
  await crepe?.destroy();
  crepe = null;
});

async function editorOn(markdown: string): Promise<EditorView> {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  crepe = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue: markdown });
  crepe.editor.use(listOrder);
  await crepe.editor.remove(syncListOrderPlugin);
  await crepe.create();
  return crepe.editor.ctx.get(editorViewCtx);
}

/** Each top-level list as its type and its items' labels. */
const lists = (doc: Node) => {
  const found: string[] = [];
  doc.forEach((block) => {
    if (block.type.name.endsWith('_list')) found.push(`${block.type.name}: ${block.content.content.map((item) => item.attrs.label).join(' ')}`);
  });
  return found;
};

test('ordered list items are numbered anew when items are added, removed or made ordered; other lists keep theirs', async () => {
  const view = await editorOn('1. a\n2. b\n\ntext\n\n5. x\n6. y\n\nclosing\n\n- p\n- q\n');
  const { schema } = view.state;
  /** Where the `n`th top-level list starts. */
  const list = (n: number) => {
    const starts: number[] = [];
    view.state.doc.forEach((block, offset) => block.type.name.endsWith('_list') && starts.push(offset));
    return starts[n];
  };
  view.dispatch(view.state.tr.insert(1, schema.nodes.list_item.create({ listType: 'ordered' }, schema.nodes.paragraph.create(null, schema.text('new')))));
  expect(lists(view.state.doc)).toEqual(['ordered_list: 1. 2. 3.', 'ordered_list: 5. 6.', 'bullet_list: • •']);

  view.dispatch(view.state.tr.delete(list(1) + 1, list(1) + 1 + view.state.doc.nodeAt(list(1) + 1)!.nodeSize));
  expect(lists(view.state.doc)).toEqual(['ordered_list: 1. 2. 3.', 'ordered_list: 5.', 'bullet_list: • •']);

  view.dispatch(view.state.tr.setNodeMarkup(list(2) + 1, undefined, { ...view.state.doc.nodeAt(list(2) + 1)!.attrs, listType: 'ordered' }));
  expect(lists(view.state.doc)).toEqual(['ordered_list: 1. 2. 3.', 'ordered_list: 5.', 'ordered_list: 1. 2.']);
});
