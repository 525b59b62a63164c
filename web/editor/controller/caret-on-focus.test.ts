import { TextSelection } from '@milkdown/kit/prose/state';
import { afterEach, expect, test } from 'vitest';
import { caretOnFocus } from './caret-on-focus';
import { createTestEditor, type TestEditor } from './editor-fixture';

let editor: TestEditor | null = null;
afterEach(async () => {
  await editor?.crepe.destroy();
  editor = null;
  document.body.replaceChildren();
  document.getSelection()!.removeAllRanges();
});

/** Where the page's caret is, as the editor's own position. */
function domCaret(editor: TestEditor): number {
  const selection = document.getSelection()!;
  return editor.view.posAtDOM(selection.focusNode!, selection.focusOffset);
}

test.each([
  ['focus given back by a closing bar puts the caret where the editor had it before the next key', false],
  ['focus that comes with a press is left to the press', true],
])('%s', async (_, pressed) => {
  editor = await createTestEditor((crepe) => crepe.editor.use(caretOnFocus));
  const { view } = editor;
  editor.load('First line. more\n');
  const end = view.state.doc.firstChild!.nodeSize - 1;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
  document.body.appendChild(document.createElement('input')).focus();
  if (pressed) view.dom.dispatchEvent(new Event('pointerdown', { bubbles: true }));
  // As the engine does, the page puts the caret at the start of the editor once its focus handlers have run.
  view.dom.focus();
  const left = domCaret(editor);
  expect(left).not.toBe(end);
  // The next key is a task of its own: what is queued meanwhile has run.
  await Promise.resolve();
  expect(document.activeElement).toBe(view.dom);
  expect(domCaret(editor)).toBe(pressed ? left : end);
});
