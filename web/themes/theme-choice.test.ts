import { beforeEach, expect, test, vi } from 'vitest';
import { createThemeChoice, type ThemeChoice } from './theme-choice';

let choice: ThemeChoice;
let chosen: ReturnType<typeof vi.fn<(id: string) => void>>;
const anchor = () => document.getElementById('anchor')!;
const focusedTheme = () => (document.activeElement as HTMLElement).dataset.themeId;
const press = (key: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

beforeEach(() => {
  document.body.innerHTML = '<button id="anchor">Theme</button><p id="elsewhere">Text</p>';
  chosen = vi.fn();
  choice = createThemeChoice({ anchor: anchor(), current: () => 'sepia', choose: chosen });
  anchor().focus();
});

test('opens on the current theme, checked; the arrows, Home and End move through all sixteen and wrap', () => {
  choice.open();
  expect(focusedTheme()).toBe('sepia');
  expect(document.querySelector('[aria-checked="true"]')!.textContent).toBe('Ink & Sepia');
  expect(document.querySelectorAll('#theme-choice [role="menuitemradio"]')).toHaveLength(16);
  press('ArrowDown');
  expect(focusedTheme()).toBe('linen');
  press('End');
  press('ArrowDown');
  expect(focusedTheme()).toBe('light');
  press('ArrowUp');
  press('Home');
  expect(focusedTheme()).toBe('light');
});

test('picking closes the menu, gives the focus back and applies the theme', async () => {
  choice.open();
  document.querySelector<HTMLButtonElement>('[data-theme-id="midnight"]')!.click();
  expect(choice.isOpen()).toBe(false);
  expect(document.activeElement).toBe(anchor());
  await vi.waitFor(() => expect(chosen).toHaveBeenCalledWith('midnight'));
});

test('Escape and a press outside close it without choosing', () => {
  choice.open();
  press('Escape');
  expect(choice.isOpen()).toBe(false);
  expect(document.activeElement).toBe(anchor());
  choice.open();
  document.getElementById('elsewhere')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
  expect(choice.isOpen()).toBe(false);
  expect(chosen).not.toHaveBeenCalled();
});
