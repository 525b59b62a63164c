import { Crepe } from '@milkdown/crepe';
import { editorViewCtx, serializerCtx } from '@milkdown/kit/core';
import { remarkPreserveEmptyLinePlugin } from '@milkdown/kit/preset/commonmark';
import { remarkGFMPlugin } from '@milkdown/kit/preset/gfm';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterEach, expect, test, vi } from 'vitest';
import { createBlockSerializer } from './block-serializer';

const DOCUMENT = [
  '# Title with *emphasis* and a \\* star',
  'A paragraph with **strong**, `code`, a [link](https://example.org "t") and an ![image](a.png).',
  '- one\n- two\n  - nested\n- [ ] a task',
  '* a list right after a list',
  'Between the lists.',
  '1. first\n2. second',
  '3) ordered after ordered',
  '> quoted\n> text',
  '```js\nconst value = 1;\n```',
  '| a | b |\n| --- | --- |\n| 1 | 2 |',
  '<div>html block</div>',
  '***',
  'Text with a footnote[^1] and a [reference][r].',
  '[^1]: The note.',
  '[r]: https://example.org/r',
  'Closing line',
].join('\n\n');

let crepe: Crepe | null = null;
afterEach(async () => {
  await crepe?.destroy();
  crepe = null;
});

/** A visual editor set up as the application sets it up for serializing, and a block serializer over a counting document serializer. */
async function editorOn(markdown: string) {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  // The code block view waits to be seen before drawing; jsdom has no observer.
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  const root = document.body.appendChild(document.createElement('div'));
  crepe = new Crepe({ root, defaultValue: markdown });
  crepe.editor.config((ctx) => ctx.set(remarkGFMPlugin.options.key, { tablePipeAlign: false }));
  await crepe.editor.remove(remarkPreserveEmptyLinePlugin);
  await crepe.create();
  const view: EditorView = crepe.editor.ctx.get(editorViewCtx);
  const whole = crepe.editor.ctx.get(serializerCtx);
  const written: number[] = [];
  const blocks = createBlockSerializer((doc) => {
    written.push(doc.childCount);
    return whole(doc);
  });
  return { view, whole, blocks, written };
}

/** The position just inside the end of the first textblock whose text includes `text`. */
function endOf(doc: Node, text: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found < 0 && node.isTextblock && node.textContent.includes(text)) found = pos + node.nodeSize - 1;
    return found < 0;
  });
  if (found < 0) throw new Error(`No block holds ${text}`);
  return found;
}

/** The position before the top-level block whose text starts with `text`. */
function before(doc: Node, text: string): number {
  let found = -1;
  doc.forEach((node, offset) => {
    if (found < 0 && node.textContent.startsWith(text)) found = offset;
  });
  if (found < 0) throw new Error(`No block starts with ${text}`);
  return found;
}

test('block by block the text is the whole-document serialization, through edits that add, split, join and remove blocks', async () => {
  const { view, whole, blocks } = await editorOn(DOCUMENT);
  const listOf = (state: EditorView['state'], text: string) =>
    state.schema.nodes.bullet_list.create(null, state.schema.nodes.list_item.create(null, state.schema.nodes.paragraph.create(null, state.schema.text(text))));
  const edits: ((state: EditorView['state']) => EditorView['state']['tr'])[] = [
    (state) => state.tr.insertText(' more', endOf(state.doc, 'A paragraph')),
    // A new list between two lists: three adjacent lists take alternating bullets.
    (state) => state.tr.insert(before(state.doc, 'a list right after'), listOf(state, 'inserted')),
    (state) => state.tr.delete(before(state.doc, 'quoted'), before(state.doc, 'const value')),
    (state) => state.tr.split(endOf(state.doc, 'Closing line') - 5),
    // Joining two paragraphs, and removing the paragraph between two lists.
    (state) => state.tr.join(before(state.doc, ' line')),
    (state) => state.tr.delete(before(state.doc, 'Between'), before(state.doc, 'first')),
    // The last two add empty paragraphs, which change nothing written.
    (state) => state.tr.insert(before(state.doc, 'Text with'), state.schema.nodes.paragraph.create()),
    (state) => state.tr.insert(state.doc.content.size, state.schema.nodes.paragraph.create()),
  ];
  // Empty paragraphs write nothing: a blank line for each would pile up in the file.
  const written = (doc: Node) => {
    const kept: Node[] = [];
    doc.forEach((child) => void (child.type.name === 'paragraph' && child.content.size === 0 ? null : kept.push(child)));
    return whole(doc.type.create(doc.attrs, kept));
  };
  expect(blocks(view.state.doc)).toBe(whole(view.state.doc));
  for (const edit of edits) {
    const previous = blocks(view.state.doc);
    view.dispatch(edit(view.state));
    const after = blocks(view.state.doc);
    expect(after).toBe(written(view.state.doc));
    if (edits.indexOf(edit) >= 6) expect(after).toBe(previous);
  }
  expect(whole(view.state.doc)).toMatch(/- inserted\n\n\* a list right after a list\n\n1\. first/);
});

test('after an edit only the edited block is written again; an unchanged document writes nothing', async () => {
  const { view, blocks, written } = await editorOn(DOCUMENT);
  blocks(view.state.doc);
  expect(written).toHaveLength(1);
  view.dispatch(view.state.tr.insertText('!', endOf(view.state.doc, 'Closing line')));
  blocks(view.state.doc);
  // The edited paragraph between its two markers.
  expect(written.slice(1)).toEqual([3]);
  blocks(view.state.doc);
  expect(written).toHaveLength(2);
  // An edit in the second of two adjacent lists writes both.
  view.dispatch(view.state.tr.insertText('!', endOf(view.state.doc, 'right after a list')));
  blocks(view.state.doc);
  expect(written.slice(2)).toEqual([4]);
});
