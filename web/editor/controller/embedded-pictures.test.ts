import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { pendingImageSource } from '../../render/image-source';
import { createTestEditor, type TestEditor } from './editor-fixture';
import { embeddedPictures } from './embedded-pictures';

let editor: TestEditor;
let view: EditorView;
beforeAll(async () => {
  editor = await createTestEditor((crepe) => crepe.editor.use(embeddedPictures));
  view = editor.view;
});
afterAll(() => editor.crepe.destroy());

const load = (markdown: string) => editor.load(markdown);
/** Each picture drawn, as its source and width, and the embed texts hidden. */
const drawn = () => ({
  pictures: [...view.dom.querySelectorAll('img.wikiembed')].map((image) => [image.getAttribute('src'), image.getAttribute('width')]),
  hidden: [...view.dom.querySelectorAll('.brin-embed-text')].map((element) => element.textContent),
});
/** The document position of the `at`-th character of the first `text`. */
function positionOf(text: string, at: number): number {
  let found = -1;
  view.state.doc.descendants((node, pos) => {
    if (found < 0 && node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text) + at;
  });
  return found;
}

test('a picture embedded by name shows as the reader draws it, its text kept but hidden; other embeds and code stay text', () => {
  load('Before ![[Engelbart.png|120]] after ![[Note]] and ![[my photo.jpg]]\n\n`![[in code.png]]`\n\n```\n![[fenced.png]]\n```\n');
  expect(drawn()).toEqual({
    pictures: [
      [pendingImageSource('Engelbart.png'), '120'],
      [pendingImageSource('my%20photo.jpg'), null],
    ],
    hidden: ['![[Engelbart.png|120]]', '![[my photo.jpg]]'],
  });
  expect(view.state.doc.firstChild!.textContent).toBe('Before ![[Engelbart.png|120]] after ![[Note]] and ![[my photo.jpg]]');
});

test('with the caret inside an embed its text shows; at either end the picture stays', () => {
  load('![[Engelbart.png|120]] and ![[Other.png]]\n');
  const select = (from: number, to = from) => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)));
  select(positionOf('Engelbart', 3));
  expect(drawn()).toEqual({ pictures: [[pendingImageSource('Other.png'), null]], hidden: ['![[Other.png]]'] });
  select(positionOf('![[Engelbart', 0));
  expect(drawn().hidden).toEqual(['![[Engelbart.png|120]]', '![[Other.png]]']);
  select(positionOf('|120]]', 6));
  expect(drawn().hidden).toEqual(['![[Engelbart.png|120]]', '![[Other.png]]']);
  // A selection running through both shows both texts.
  select(positionOf('Engelbart', 0), positionOf('Other', 0));
  expect(drawn()).toEqual({ pictures: [], hidden: [] });
});

test('follows typing: an embed closed as it is typed shows its picture, one broken shows its text', () => {
  load('Text\n');
  const end = () => view.state.doc.content.size - 1;
  view.dispatch(view.state.tr.insertText(' ![[a.png', end()));
  expect(drawn().pictures).toEqual([]);
  const closed = view.state.tr.insertText(']]', end());
  view.dispatch(closed.setSelection(TextSelection.create(closed.doc, 1)));
  expect(drawn().pictures).toEqual([[pendingImageSource('a.png'), null]]);
  view.dispatch(view.state.tr.delete(end() - 1, end()));
  expect(drawn()).toEqual({ pictures: [], hidden: [] });
});
