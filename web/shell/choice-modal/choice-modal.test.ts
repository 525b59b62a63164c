import { beforeEach, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { showChoiceModal } from './choice-modal';

const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const press = (key: string, shiftKey = false) =>
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
const focusedChoice = () => document.activeElement?.getAttribute('data-choice');

beforeEach(async () => {
  await setInterfaceLanguage('en');
  document.body.querySelectorAll(':scope > :not(#modal-overlay)').forEach((node) => node.remove());
});

test('buttons answer their choice and the focus goes back to where it was', async () => {
  const opener = document.body.appendChild(document.createElement('button'));
  opener.focus();
  for (const choice of ['save', 'discard', 'cancel']) {
    const answer = showChoiceModal({ message: 'Unsaved', detail: 'Save first?' });
    expect([$('#modal-message').textContent, $('#modal-detail').textContent, $('#modal-overlay').hidden]).toEqual(['Unsaved', 'Save first?', false]);
    expect(focusedChoice()).toBe('save');
    $(`[data-choice="${choice}"]`).click();
    await expect(answer).resolves.toBe(choice);
    expect($('#modal-overlay').hidden).toBe(true);
    expect(document.activeElement).toBe(opener);
  }
});

test('a question may open on Cancel, so a key typed as it appears answers "cancel"', async () => {
  const answer = showChoiceModal({ message: 'Allow?', secondary: null, initialFocus: 'cancel' });
  expect(focusedChoice()).toBe('cancel');
  press(' ');
  await expect(answer).resolves.toBe('cancel');
});

test('a newer modal answers cancel to the one it displaces and shows its own texts', async () => {
  const first = showChoiceModal({ message: 'First' });
  const second = showChoiceModal({ message: 'Second', primary: 'Reload' });
  await expect(first).resolves.toBe('cancel');
  expect([$('#modal-message').textContent, $('[data-choice="save"]').textContent]).toEqual(['Second', 'Reload']);
  expect(document.querySelectorAll('#modal')).toHaveLength(1);
  $('[data-choice="save"]').click();
  await expect(second).resolves.toBe('save');
});

test('Escape is caught in the capture phase and reaches no other key handler', async () => {
  const pageHandler = vi.fn();
  document.addEventListener('keydown', pageHandler);
  const answer = showChoiceModal({});
  press('Escape');
  await expect(answer).resolves.toBe('cancel');
  expect(pageHandler).not.toHaveBeenCalled();
  document.removeEventListener('keydown', pageHandler);
});

test('Tab and Shift+Tab cycle through the visible buttons only', async () => {
  const answer = showChoiceModal({ secondary: null });
  expect($('[data-choice="discard"]').hidden).toBe(true);
  const order: (string | null | undefined)[] = [];
  for (const shift of [false, false, true, true]) {
    press('Tab', shift);
    order.push(focusedChoice());
  }
  expect(order).toEqual(['cancel', 'save', 'cancel', 'save']);
  press('Enter');
  await expect(answer).resolves.toBe('save');
});

test('Tab from outside the buttons goes to the first, Shift+Tab to the last', async () => {
  const answer = showChoiceModal({});
  ($('#modal') as HTMLElement).tabIndex = -1;
  $('#modal').focus();
  press('Tab');
  expect(focusedChoice()).toBe('discard');
  $('#modal').focus();
  press('Tab', true);
  expect(focusedChoice()).toBe('save');
  press(' ');
  await expect(answer).resolves.toBe('save');
});

test('clicking the dimmed background or the texts leaves the modal open', async () => {
  const answer = showChoiceModal({ message: 'Stay' });
  $('#modal-overlay').click();
  $('#modal-message').click();
  expect($('#modal-overlay').hidden).toBe(false);
  $('[data-choice="cancel"]').click();
  await expect(answer).resolves.toBe('cancel');
});

test('texts follow a language change while open; the focus is not returned to a removed element', async () => {
  const opener = document.body.appendChild(document.createElement('button'));
  opener.focus();
  const answer = showChoiceModal({ get message() { return `lang ${document.documentElement.lang}`; } });
  await setInterfaceLanguage('de');
  expect([$('#modal-message').textContent, $('[data-choice="discard"]').textContent, $('[data-choice="cancel"]').textContent])
    .toEqual(['lang de-DE', 'Nicht speichern', 'Abbrechen']);
  opener.remove();
  press('Escape');
  await answer;
  expect(document.activeElement).not.toBe(opener);
});
