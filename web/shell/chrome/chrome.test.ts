import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { createStatusBar, FLASH_MS } from './status-bar';
import { createTitleRenameControl } from './title-rename';

const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../index.html'), 'utf8');
const byId = (id: string) => document.getElementById(id)!;

beforeEach(() => {
  document.body.innerHTML = new DOMParser().parseFromString(page, 'text/html').body.innerHTML;
  vi.useRealTimers();
});

describe('status bar', () => {
  const words = (text: string) => ({ words: text.split(/\s+/).filter(Boolean).length, characters: text.length, minutes: 1 });

  test('a second flash stays its full time after it was shown', async () => {
    vi.useFakeTimers();
    const bar = await createStatusBar(words);
    bar.flash('Saved');
    vi.advanceTimersByTime(1000);
    bar.flash('Reloaded');
    vi.advanceTimersByTime(FLASH_MS - 1);
    expect(byId('status-flash').textContent).toBe('Reloaded');
    vi.advanceTimersByTime(1);
    expect(byId('status-flash').textContent).toBe('');
  });

  test('statistics, badges in their order, the reading button and theme names', async () => {
    const bar = await createStatusBar(words);
    bar.update('');
    expect(byId('status-stats').textContent).toBe('0 words');
    bar.update('two words');
    expect(byId('status-stats').textContent).toBe('2 words · 9 characters · 1 min read');
    bar.setBadges({ sourceMode: true, focusMode: true, typewriterMode: true, readingMode: true, autosave: true });
    expect([...byId('status-badges').children].map((badge) => badge.textContent)).toEqual(['Source', 'Focus', 'Typewriter', 'Autosave']);
    expect(byId('status-mode').textContent).toBe('Reading');
    expect(byId('status-mode').getAttribute('aria-pressed')).toBe('true');
    bar.setTheme('dark');
    expect(byId('status-theme').textContent).toBe('Graphite Dark');
    bar.setTheme('made-up');
    expect(byId('status-theme').textContent).toBe('made-up');
    bar.setTheme('dark', 'My Ink');
    expect(byId('status-theme').getAttribute('aria-label')).toBe('Theme: My Ink');
  });
});

describe('title rename control', () => {
  const setup = (rename: (name: string) => Promise<boolean>) => {
    const flash = vi.fn();
    const control = createTitleRenameControl({ currentName: () => 'Untitled.md', rename: vi.fn(rename), flash });
    return { control, flash, input: byId('title-name-input') as HTMLInputElement };
  };

  test('begins with the current name; leaving it unchanged ends without renaming', () => {
    const rename = vi.fn(async () => true);
    const { input } = setup(rename);
    byId('title-name').click();
    expect(input.hidden).toBe(false);
    expect(input.value).toBe('Untitled.md');
    expect(document.body.classList.contains('title-renaming')).toBe(true);
    input.dispatchEvent(new Event('blur'));
    expect(rename).not.toHaveBeenCalled();
    expect(input.hidden).toBe(true);
    expect(document.body.classList.contains('title-renaming')).toBe(false);
  });

  test('a refused name stays in the field, marked invalid and flashed', async () => {
    const { control, flash, input } = setup(async () => {
      throw new Error('Use a name without slashes or reserved characters.');
    });
    control.begin();
    input.value = 'a/b';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await vi.waitFor(() => expect(flash).toHaveBeenCalledWith('Use a name without slashes or reserved characters.'));
    expect(input.hidden).toBe(false);
    expect(input.value).toBe('a/b');
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(input.validationMessage).toBe('Use a name without slashes or reserved characters.');
  });
});
