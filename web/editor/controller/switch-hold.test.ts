import { afterEach, expect, test } from 'vitest';
import { composeUncomposedDeadKeys } from '../reader/dead-keys';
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

test('held for a press on its way, a dead key composes in a field of its own: the text it makes is held in turn with the keys', () => {
  editor.tabIndex = 0;
  editor.focus();
  hold = holdTypedKeys([editor], undefined, { pressed: editor });
  const field = document.activeElement as HTMLTextAreaElement;
  expect(field).toBeInstanceOf(HTMLTextAreaElement);
  press(field, { key: 'a' });
  // The dead key and the key it composes with are the input method's.
  expect([press(field, { key: 'Dead' }).defaultPrevented, press(field, { key: 'e', isComposing: true }).defaultPrevented]).toEqual([false, false]);
  field.value = 'ê';
  field.dispatchEvent(new CompositionEvent('compositionend', { data: 'ê' }));
  // The engine tells of it again as an input: taken once.
  field.dispatchEvent(new InputEvent('input', { data: 'ê', inputType: 'insertText' }));
  press(field, { key: 'b' });
  expect(hold.release().map(classifyEditIntent)).toEqual([
    { type: 'insert-text', text: 'a' },
    { type: 'insert-text', text: 'ê' },
    { type: 'insert-text', text: 'b' },
  ]);
  // Nothing took the focus from the field: it goes back to the view, and the field is gone.
  expect([document.activeElement, field.isConnected]).toEqual([editor, false]);
});

test('a press that put the focus elsewhere keeps it; focus in another field of the page, or a press on a control, leaves the focus where it is', () => {
  const other = document.getElementById('field')!;
  editor.focus();
  hold = holdTypedKeys([editor], undefined, { pressed: editor });
  other.focus();
  hold.release();
  expect(document.activeElement).toBe(other);
  hold = holdTypedKeys([editor], undefined, { pressed: editor });
  expect(document.activeElement).toBe(other);
  hold.release();
  const control = editor.appendChild(document.createElement('button'));
  editor.focus();
  hold = holdTypedKeys([editor], undefined, { pressed: control });
  expect(document.activeElement).toBe(editor);
  expect(document.querySelector('.brin-composed-input-capture')).toBeNull();
  control.remove();
});

test('a dead key the engine took before the field had the focus gives the accent the window named to the letter typed next', () => {
  const named = ['dead_circumflex', 'dead_acute', 'dead_diaeresis', 'dead_grave', 'dead_unknown'];
  composeUncomposedDeadKeys(() => named.shift() ?? null);
  hold = holdTypedKeys([editor], undefined, { pressed: editor });
  for (const key of ['Dead', 'e', 'Dead', ' ', 'Dead', 'q', 'a', 'Dead', 'Enter', 'o', 'Dead', 'u']) press(document.body, { key });
  expect(hold.release().map(classifyEditIntent)).toEqual(
    ['ê', '´', '¨q', 'a', null, 'o', 'u'].map((text) => (text === null ? { type: 'insert-paragraph' } : { type: 'insert-text', text })),
  );
});

test('held for a press into the text, keys typed while a control outside the views has the focus are held for the press, not given to the control', () => {
  const entry = document.getElementById('elsewhere')!.appendChild(document.createElement('button'));
  const reached: string[] = [];
  entry.addEventListener('keydown', (event) => reached.push(event.key));
  entry.focus();
  hold = holdTypedKeys([editor], undefined, { pressed: editor });
  // The keys come to where the focus is once they arrive: the off-screen field.
  const field = document.activeElement!;
  expect(field.className).toBe('brin-composed-input-capture');
  for (const key of ['a', 'b', 'c']) press(field, { key });
  expect(reached).toEqual([]);
  expect(hold.release().map(classifyEditIntent)).toEqual(['a', 'b', 'c'].map((text) => ({ type: 'insert-text', text })));
  // The press fell where nothing takes the focus: the control has it back.
  expect(document.activeElement).toBe(entry);
  entry.remove();
});
