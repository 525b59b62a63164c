// Find, replace, the palette and help through the start-up wiring, and how help
// shares the page with the palette and the find bar.
import { expect, test, vi } from 'vitest';
import { checkActionsFor, start } from './actions-wiring-fixture';
import { shell } from './start-app';

checkActionsFor('search-and-help');

test('help is created once however many ask at the same time, and opens at the article asked for', async () => {
  await start();
  const { actions } = shell.commands!;
  await Promise.all([actions.run({ action: 'help', payload: 'keyboard-shortcuts' }), shell.panels.openHelpPanel!('keyboard-shortcuts')]);
  expect(document.querySelectorAll('#help-overlay')).toHaveLength(1);
  expect(document.querySelector('#help-article h1')!.textContent).toBe('Keyboard shortcuts');
  document.getElementById('help-close')!.click();
  document.getElementById('sidebar-help')!.click();
  await vi.waitFor(() => expect(document.querySelector('#help-article h1')!.textContent).toBe('Welcome to Brindlemar'));
});

test('help opening over the palette closes it and leaves nothing inert; "find" over help searches help', async () => {
  await start();
  const { actions, palette } = shell.commands!;
  palette!.open();
  expect(document.querySelectorAll('body > [inert]').length).toBeGreaterThan(0);
  await actions.run({ action: 'help', payload: 'capture' });
  expect(palette!.isOpen()).toBe(false);
  expect(document.querySelectorAll('body > [inert]')).toHaveLength(0);
  expect(document.getElementById('help-overlay')!.hidden).toBe(false);
  await actions.run({ action: 'find' });
  expect(document.activeElement!.id).toBe('help-search');
  expect(document.getElementById('findbar')!.hidden).toBe(true);
  // Beneath help nothing opens: not the palette, not the studio.
  await actions.run({ action: 'command-palette' });
  await actions.run({ action: 'themes' });
  expect([palette!.isOpen(), document.getElementById('theme-studio-overlay')]).toEqual([false, null]);
  document.getElementById('help-close')!.click();
});
