import { describe, expect, test } from 'vitest';
import { buildEditIntent, classifyEditIntent, isEditIntentEvent, type EditIntent } from './edit-intent';

document.body.innerHTML = `
  <article class="brin-reader">
    <p id="para">Some   <em id="em">text</em> here</p>
    <p><a id="link" href="#x">link</a> <button id="button">b</button></p>
    <ul><li class="task-list-item"><input id="box" type="checkbox" disabled><label id="label">Buy   milk</label></li></ul>
    <input id="field">
    <pre id="region" data-brin-scroll-region></pre>
  </article>`;
const at = (id: string) => document.getElementById(id)!;

function dispatched(target: Element, event: Event): Event {
  let seen: Event = event;
  target.addEventListener(event.type, (caught) => (seen = caught), { once: true });
  target.dispatchEvent(event);
  return seen;
}
const key = (init: KeyboardEventInit) => dispatched(at('em'), new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
const press = (target: string, init: MouseEventInit = {}) => dispatched(at(target), new MouseEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, ...init }));
const input = (inputType: string, data: string | null = null) => dispatched(at('em'), new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType, data }));

describe('which events are edit attempts', () => {
  test.each<[string, () => Event, boolean, boolean?]>([
    ['a printable key', () => key({ key: 'a' }), true],
    ['AltGr with a character', () => key({ key: '@', ctrlKey: true, altKey: true }), true],
    ['Enter, Backspace, Delete', () => key({ key: 'Backspace' }), true],
    ['Ctrl+S', () => key({ key: 's', ctrlKey: true }), false],
    ['Meta+A', () => key({ key: 'a', metaKey: true }), false],
    ['Alt+F4', () => key({ key: 'F4', altKey: true }), false],
    ['arrow keys scroll while idle', () => key({ key: 'ArrowDown' }), false],
    ['End while a hand-over runs (it moves the pressed caret)', () => key({ key: 'End' }), true, true],
    ['Shift+Ctrl+ArrowLeft while a hand-over runs', () => key({ key: 'ArrowLeft', ctrlKey: true, shiftKey: true }), true, true],
    ['Alt+ArrowLeft while a hand-over runs (the window goes back)', () => key({ key: 'ArrowLeft', altKey: true }), false, true],
    ['PageDown while a hand-over runs', () => key({ key: 'PageDown' }), false, true],
    ['Tab', () => key({ key: 'Tab' }), false],
    ['PageDown', () => key({ key: 'PageDown' }), false],
    ['the space bar scrolls while idle', () => key({ key: ' ' }), false],
    ['the space bar while a hand-over runs', () => key({ key: ' ' }), true, true],
    ['a dead key', () => key({ key: 'Dead' }), false],
    ['a primary click on text', () => press('em'), true],
    ['a secondary click', () => press('em', { button: 2 }), false],
    ['a shift-click', () => press('em', { shiftKey: true }), false],
    ['a click on link text (it edits the text)', () => press('link'), true],
    ['a click on a button', () => press('button'), false],
    ['a click on a form field', () => press('field'), false],
    ['a click on a task checkbox', () => press('box'), true],
    ['a click on a scroll region', () => press('region'), false],
    ['typed text input', () => input('insertText', 'x'), true],
    ['a format input', () => input('formatBold'), false],
    ['focusin', () => dispatched(at('em'), new FocusEvent('focusin', { bubbles: true })), false],
  ])('%s', (_, make, expected, busy = false) => {
    expect(isEditIntentEvent(make(), busy)).toBe(expected);
  });

  test('an event whose default is prevented is not an attempt', () => {
    const event = new KeyboardEvent('keydown', { key: 'a', cancelable: true });
    event.preventDefault();
    expect(isEditIntentEvent(event, false)).toBe(false);
  });
});

describe('intents', () => {
  test('carry the pointer, the task flag (a press on the box, not the text) and the block text', () => {
    const intent = buildEditIntent(press('box', { clientX: 5, clientY: 7 }));
    expect(intent).toMatchObject({ type: 'pointerdown', taskListItem: true, clientX: 5, clientY: 7, context: 'Buy milk', key: null });
    expect(buildEditIntent(press('label'))).toMatchObject({ taskListItem: false, context: 'Buy milk' });
    expect(buildEditIntent(key({ key: 'q' }))).toMatchObject({ key: 'q', context: 'Some text here', taskListItem: false, clientX: null });
  });

  const intent = (fields: Partial<EditIntent>): EditIntent => ({
    type: 'keydown', key: null, data: null, inputType: null, isComposing: false, taskListItem: false, clientX: null, clientY: null, context: 'ctx', ...fields,
  });
  test.each<[Partial<EditIntent>, ReturnType<typeof classifyEditIntent>]>([
    [{ taskListItem: true }, { type: 'toggle-task', context: 'ctx' }],
    [{ inputType: 'insertParagraph' }, { type: 'insert-paragraph' }],
    [{ inputType: 'insertLineBreak' }, { type: 'insert-paragraph' }],
    [{ inputType: 'insertCompositionText', data: 'é' }, { type: 'insert-text', text: 'é' }],
    [{ inputType: 'deleteContentForward' }, { type: 'delete-forward' }],
    [{ inputType: 'deleteWordBackward' }, { type: 'delete-backward' }],
    [{ key: 'Enter' }, { type: 'insert-paragraph' }],
    [{ key: 'Backspace' }, { type: 'delete-backward' }],
    [{ key: 'Delete' }, { type: 'delete-forward' }],
    [{ key: '😀' }, { type: 'insert-text', text: '😀' }],
    [{ key: 'F5' }, { type: 'focus' }],
    [{ key: 'z', ctrlKey: true }, { type: 'shortcut' }],
    [{ key: 'End' }, { type: 'move-caret', key: 'End', extend: false, far: false }],
    [{ key: 'Home', ctrlKey: true, shiftKey: true }, { type: 'move-caret', key: 'Home', extend: true, far: true }],
    [{ key: 'b', metaKey: true }, { type: 'shortcut' }],
    [{ key: '@', ctrlKey: true, altKey: true }, { type: 'insert-text', text: '@' }],
    [{ type: 'pointerdown' }, { type: 'focus' }],
  ])('%j is classified as %j', (fields, expected) => {
    expect(classifyEditIntent(intent(fields))).toEqual(expected);
  });

});
