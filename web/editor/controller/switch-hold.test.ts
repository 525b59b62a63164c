import { afterEach, expect, test } from 'vitest';
import { classifyEditIntent } from '../reader/edit-intent';
import { holdTypedKeys, type KeyHold } from './switch-hold';

document.body.innerHTML = '<div id="editor"></div><div id="elsewhere"><input id="field"></div>';
const editor = document.getElementById('editor')!;

// The page's own command keys, as the shell installs them: Ctrl+S is taken before the hold sees it.
document.addEventListener(
  'keydown',
  (event) => {
    if (event.ctrlKey && event.key === 's') event.preventDefault();
  },
  { capture: true },
);

const press = (target: EventTarget, init: KeyboardEventInit) => {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};

let hold: KeyHold | null = null;
afterEach(() => hold?.release());

test('keys typed on the page or in the editor are held in order, by the hand-over rules, and reach nothing else', () => {
  hold = holdTypedKeys([editor]);
  const reached: string[] = [];
  editor.addEventListener('keydown', (event) => reached.push(event.key));
  const typed = [
    press(document.body, { key: 'a' }),
    press(editor, { key: 'Enter' }),
    press(document.body, { key: 'Backspace' }),
    press(document.body, { key: 'End', shiftKey: true }),
    press(document.body, { key: 'b', ctrlKey: true, code: 'KeyB' }),
    press(document.body, { key: ' ' }),
  ];
  expect(typed.every((event) => event.defaultPrevented)).toBe(true);
  expect(reached).toEqual([]);
  // Left to the page: its commands, focus moves, modifiers alone, and keys in other fields.
  const passed = [
    press(document.body, { key: 's', ctrlKey: true }),
    press(document.body, { key: 'Tab' }),
    press(document.body, { key: 'Control', ctrlKey: true }),
    press(document.getElementById('field')!, { key: 'x' }),
  ];
  expect(passed.map((event) => event.defaultPrevented)).toEqual([true, false, false, false]);
  expect(hold.release().map(classifyEditIntent)).toEqual([
    { type: 'insert-text', text: 'a' },
    { type: 'insert-paragraph' },
    { type: 'delete-backward' },
    { type: 'move-caret', key: 'End', extend: true, far: false },
    { type: 'shortcut' },
    { type: 'insert-text', text: ' ' },
  ]);
});

test('once released, keys go where they went before, and nothing more is held', () => {
  hold = holdTypedKeys([editor]);
  press(document.body, { key: 'a' });
  expect(hold.release()).toHaveLength(1);
  const after = press(editor, { key: 'b' });
  expect(after.defaultPrevented).toBe(false);
  expect(hold.release()).toEqual([]);
});

test('each key held is told; the hold holds edits once a key that changes the text is held', () => {
  let told = 0;
  hold = holdTypedKeys([editor], () => (told += 1));
  press(document.body, { key: 'ArrowLeft' });
  press(document.getElementById('field')!, { key: 'x' });
  expect([told, hold.holdsEdits]).toEqual([1, false]);
  press(editor, { key: 'x' });
  expect([told, hold.holdsEdits]).toEqual([2, true]);
});
