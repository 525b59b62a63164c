import { afterAll, expect, test } from 'vitest';
import { setInterfaceLanguage } from './runtime';
import { shortcutLabel } from './shortcut-labels';

afterAll(() => setInterfaceLanguage('en'));

test.each([
  ['en', 'linux', 'Ctrl+Shift+L · Ctrl+Alt+Esc'],
  ['de', 'linux', 'Strg+Umschalt+L · Strg+Alt+Esc'],
  ['de', 'windows', 'Strg+Umschalt+L · Strg+Alt+Esc'],
  ['fr', 'linux', 'Ctrl+Maj+L · Ctrl+Alt+Échap'],
  ['es', 'linux', 'Ctrl+Mayús+L · Ctrl+Alt+Esc'],
  ['de', 'macos', '⌘⇧L · ⌃⌥Esc'],
])('in %s on %s the keys read %s', async (language, platform, labels) => {
  await setInterfaceLanguage(language);
  expect(`${shortcutLabel('CmdOrCtrl+Shift+L', platform)} · ${shortcutLabel('Ctrl+Alt+Escape', platform)}`).toBe(labels);
});
