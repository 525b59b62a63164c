import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { topOverlay } from '../core/overlay-layers';
import { findBuiltInTheme } from './built-in-files';
import { validateTheme, type ThemeFile } from './theme-file';
import { uniqueThemeName } from './theme-names';
import { createThemeStudio, type ThemeStudio, type ThemeStudioChange } from './theme-studio';

const theme = (name: string, overrides: Partial<ThemeFile['tokens']> = {}): ThemeFile =>
  validateTheme({ ...findBuiltInTheme('midnight').file, name, tokens: { ...findBuiltInTheme('midnight').file.tokens, ...overrides } });

let studio: ThemeStudio;
let changes: ThemeStudioChange[];
const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const status = () => [$('.studio-status').dataset.kind, $('.studio-status').textContent];
const names = () => changes.at(-1)?.customThemes.map((entry) => entry.name);
const card = (key: string) => $(`[data-theme-key="${key}"]`);
const op = (name: string) => $<HTMLButtonElement>(`[data-op="${name}"]`);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function openStudio(options: Parameters<typeof createThemeStudio>[0] = {}) {
  changes = [];
  studio = createThemeStudio({ onChange: (change) => void changes.push(change), ...options });
  await studio.open();
  return studio;
}

function importFile(file: File) {
  const input = $<HTMLInputElement>('[data-import]');
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change'));
}

const themeFile = (name: string) => new File([JSON.stringify(theme(name))], `${name}.json`, { type: 'application/json' });

beforeEach(() => {
  document.body.innerHTML = '';
  document.body.removeAttribute('style');
  document.body.removeAttribute('data-custom-theme');
  document.body.dataset.theme = 'light';
  document.documentElement.removeAttribute('style');
});
afterEach(() => {
  studio?.close();
  vi.restoreAllMocks();
});

describe('importing', () => {
  test('a 40 KB file is refused before it is read', async () => {
    await openStudio();
    const file = new File(['x'.repeat(40 * 1024)], 'big.json');
    const read = vi.spyOn(file, 'text');
    importFile(file);
    await vi.waitFor(() => expect(status()).toEqual(['error', 'Theme files must be 32 KiB or smaller.']));
    expect(read).not.toHaveBeenCalled();
    expect(changes).toEqual([]);
  });

  test('Dusk beside a saved dusk becomes Dusk 2, applied at once; importing it again gives Dusk 3', async () => {
    await openStudio({ customThemes: [theme('dusk')] });
    importFile(themeFile('Dusk'));
    await vi.waitFor(() => expect(status()).toEqual(['ok', 'Imported and applied Dusk 2.']));
    expect(changes.at(-1)?.customTheme?.name).toBe('Dusk 2');
    expect(document.body.dataset.customTheme).toBe('true');
    importFile(themeFile('Dusk'));
    await vi.waitFor(() => expect(names()).toEqual(['dusk', 'Dusk 2', 'Dusk 3']));
  });

  test('a file that is not a theme says why and changes nothing', async () => {
    await openStudio();
    importFile(new File(['{"version": 2}'], 'old.json'));
    await vi.waitFor(() => expect(status()).toEqual(['error', 'The theme file must use version 1.']));
    expect(changes).toEqual([]);
  });
});

describe('with 32 saved themes', () => {
  const full = () => Array.from({ length: 32 }, (_, index) => theme(`Theme ${index}`));

  test.each([
    ['New theme', async () => $('.studio-new').click()],
    ['Duplicate', async () => op('duplicate').click()],
    ['Import', async () => importFile(themeFile('One more'))],
    ['saving a new theme', async () => {
      $('[data-category="light"]').click();
      op('customize').click();
      await settle();
      $('.studio-editor .studio-primary').click();
    }],
  ])('%s shows the limit', async (_, act) => {
    await openStudio({ customThemes: full(), initialValue: full()[0] });
    await act();
    await vi.waitFor(() => expect(status()).toEqual(['error', 'You can save up to 32 themes. Delete one before adding another.']));
    expect(changes.every((change) => change.customThemes.length === 32)).toBe(true);
  });

  test('editing and saving an existing theme still works', async () => {
    await openStudio({ customThemes: full(), initialValue: full()[0] });
    card('custom:3').click();
    op('customize').click();
    const size = $<HTMLInputElement>('[data-token="fontSize"]');
    size.value = '20';
    size.dispatchEvent(new Event('input', { bubbles: true }));
    $('.studio-editor .studio-primary').click();
    await vi.waitFor(() => expect(status()).toEqual(['ok', 'Saved and applied Theme 3.']));
    expect(changes.at(-1)?.customThemes[3].tokens.fontSize).toBe(20);
  });
});

describe('using, deleting and restoring', () => {
  test('deleting the active custom theme makes Paper Light active, whatever lay underneath', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openStudio({ initialThemeId: 'midnight', initialValue: theme('Dusk'), customThemes: [theme('Dusk'), theme('Dawn')] });
    op('delete').click();
    await vi.waitFor(() => expect(status()).toEqual(['ok', 'Deleted Dusk.']));
    expect(changes.at(-1)).toMatchObject({ themeId: 'light', customTheme: null, customThemes: [{ name: 'Dawn' }] });
    expect([document.body.dataset.theme, document.body.dataset.customTheme]).toEqual(['light', undefined]);
    expect($('[data-category="light"]').getAttribute('aria-pressed')).toBe('true');
  });

  test('closing after clicking through cards brings back every attribute exactly', async () => {
    document.body.style.setProperty('--x', '1');
    const before = [document.body.getAttribute('style'), document.documentElement.getAttribute('style'), document.body.dataset.theme, document.body.dataset.customTheme];
    await openStudio({ customThemes: [theme('Dusk', { fontSize: 20 })] });
    card('cloud').click();
    $('[data-category="custom"]').click();
    expect(document.body.dataset.customTheme).toBe('true');
    expect(document.documentElement.style.getPropertyValue('--editor-font-size')).toBe('20px');
    studio.close();
    expect([document.body.getAttribute('style'), document.documentElement.getAttribute('style'), document.body.dataset.theme, document.body.dataset.customTheme]).toEqual(before);
  });

  test('Use theme commits: closing keeps it, and the card shows Current', async () => {
    await openStudio();
    $('[data-category="warm"]').click();
    card('sepia').click();
    op('use').click();
    await vi.waitFor(() => expect(status()).toEqual(['ok', 'Theme applied.']));
    expect(card('sepia').textContent).toContain('Current');
    studio.close();
    expect(document.body.dataset.theme).toBe('sepia');
    expect(changes.at(-1)).toMatchObject({ themeId: 'sepia', customTheme: null, restoreDefaults: false });
  });

  test('Restore default appearance keeps every saved theme and asks for the default reading size', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openStudio({ initialThemeId: 'ocean', initialValue: theme('Dusk', { fontSize: 20 }), customThemes: [theme('Dawn')] });
    $('.studio-footer button').click();
    await vi.waitFor(() => expect(status()).toEqual(['ok', 'Default appearance restored. Your themes were kept.']));
    expect(changes.at(-1)).toMatchObject({ themeId: 'light', customTheme: null, restoreDefaults: true });
    expect(names()).toEqual(['Dawn', 'Dusk']);
    expect(document.documentElement.style.getPropertyValue('--editor-font-size')).toBe('');
  });

  test('a built-in theme chosen elsewhere while the studio was closed is the active one when it opens again', async () => {
    await openStudio({ customThemes: [theme('Dusk')] });
    studio.close();
    // What choosing Deep Ocean from the palette does.
    studio.clear();
    document.body.dataset.theme = 'ocean';
    await studio.open();
    expect(card('ocean').getAttribute('aria-checked')).toBe('true');
    expect(card('ocean').textContent).toContain('Current');
    $('[data-category="custom"]').click();
    op('use').click();
    await vi.waitFor(() => expect(changes.at(-1)).toMatchObject({ themeId: 'ocean', customTheme: { name: 'Dusk' } }));
    expect(document.body.dataset.theme).toBe('ocean');
  });

  test('a refused confirmation changes nothing and says nothing', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    await openStudio({ initialValue: theme('Dusk') });
    op('delete').click();
    $('.studio-footer button').click();
    await settle();
    expect([changes, status()]).toEqual([[], ['', '']]);
  });

  test('a failing onChange shows the operation error', async () => {
    await openStudio({ onChange: () => Promise.reject(new Error('disk full')) });
    card('cloud').click();
    op('use').click();
    await vi.waitFor(() => expect(status()).toEqual(['error', 'Could not update themes. Try again.']));
  });
});

describe('export', () => {
  test('Paper Light goes out as paper-light.brindlemar-theme.json with its exact bytes, the address released at once', async () => {
    const made: Blob[] = [];
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => (made.push(blob as Blob), 'blob:theme'));
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    let download = '';
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      download = this.download;
    });
    await openStudio();
    op('export').click();
    expect(download).toBe('paper-light.brindlemar-theme.json');
    expect(created).toHaveBeenCalledTimes(1);
    expect(revoked).toHaveBeenCalledWith('blob:theme');
    expect(made[0].type).toBe('application/json');
    expect(await made[0].text()).toBe(
      `${JSON.stringify({ version: 1, name: 'Paper Light', mode: 'light', tokens: { page: '#ffffff', surface: '#f6f8fa', text: '#1f2328', muted: '#656d76', accent: '#6552c8', border: '#dcdde4', code: '#f6f6f9', fontSize: 16, lineHeight: 1.72, measure: 47 } }, null, 2)}\n`,
    );
    expect(status()).toEqual(['ok', 'Exported Paper Light.']);
  });

  test.each([
    ['a cancelled save says nothing', async () => ({ cancelled: true as const }), ['', '']],
    ['a written file is reported as exported', async () => ({ ok: true as const }), ['ok', 'Exported Dusk.']],
    ['a refused write says why', async () => ({ ok: false as const, error: 'Permission denied' }), ['error', 'Export failed: Permission denied']],
    ['a failing save says why', async () => Promise.reject(new Error('The dialog service is gone')), ['error', 'Export failed: The dialog service is gone']],
  ])('saved through the application: %s', async (_, answer, shown) => {
    const saveFile = vi.fn(answer);
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    await openStudio({ customThemes: [theme('Dusk')], saveFile });
    $('[data-category="custom"]').click();
    op('export').click();
    await vi.waitFor(() => expect(saveFile).toHaveBeenCalledTimes(1));
    // The answer is already settled: one turn of the event loop lets the studio act on it.
    await settle();
    expect(status()).toEqual(shown);
    expect(saveFile).toHaveBeenCalledWith('dusk.brindlemar-theme.json', `${JSON.stringify(theme('Dusk'), null, 2)}\n`);
    expect(click).not.toHaveBeenCalled();
  });
});

describe('editing, then deleting or renaming the edited theme', () => {
  async function editDusk() {
    await openStudio({ customThemes: [theme('Dusk'), theme('Dawn')] });
    $('[data-category="custom"]').click();
    op('customize').click();
    const accent = $<HTMLInputElement>('[data-token="accent"]');
    accent.value = '#ff0000';
    accent.dispatchEvent(new Event('input', { bubbles: true }));
  }
  const editorShown = () => !$('.studio-editor').hidden;

  test('a cancelled Delete or Rename keeps the draft', async () => {
    await editDusk();
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    vi.spyOn(window, 'prompt').mockReturnValue(null);
    op('delete').click();
    op('rename').click();
    await settle();
    expect([editorShown(), $<HTMLInputElement>('[data-token="accent"]').value, changes]).toEqual([true, '#ff0000', []]);
  });

  test('a confirmed Delete ends editing, so Save & use cannot overwrite the theme that moved into its place', async () => {
    await editDusk();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    op('delete').click();
    await vi.waitFor(() => expect(names()).toEqual(['Dawn']));
    expect(editorShown()).toBe(false);
    $('.studio-editor .studio-primary').click();
    await settle();
    expect(names()).toEqual(['Dawn']);
    expect(changes.at(-1)?.customThemes[0].tokens.accent).toBe(theme('Dawn').tokens.accent);
  });

  test('an accepted Rename ends editing, so the new name stays', async () => {
    await editDusk();
    vi.spyOn(window, 'prompt').mockReturnValue('Evening');
    op('rename').click();
    await vi.waitFor(() => expect(names()).toEqual(['Evening', 'Dawn']));
    expect(editorShown()).toBe(false);
    $('.studio-editor .studio-primary').click();
    await settle();
    expect(names()).toEqual(['Evening', 'Dawn']);
  });

  test('Escape ends editing first, then closes; the studio is the overlay at its level while open', async () => {
    await editDusk();
    expect(topOverlay()).toMatchObject({ kind: 'themeStudio' });
    const escape = () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    escape();
    expect([editorShown(), $('#theme-studio-overlay').hidden]).toEqual([false, false]);
    escape();
    expect($('#theme-studio-overlay').hidden).toBe(true);
    expect(topOverlay()).toBeNull();
  });
});

test('arrow keys move through the cards and wrap; Home and End reach the ends', async () => {
  await openStudio();
  card('light').focus();
  const press = (key: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  press('ArrowLeft');
  expect((document.activeElement as HTMLElement).dataset.themeKey).toBe('lavender');
  press('Home');
  press('ArrowDown');
  expect((document.activeElement as HTMLElement).dataset.themeKey).toBe('cloud');
  press('End');
  expect(document.body.dataset.theme).toBe('lavender');
});

test('a name cut to fit never splits a character made of two UTF-16 units', () => {
  const name = `${'a'.repeat(42)}😀tail`;
  expect(uniqueThemeName(name, [])).toBe('a'.repeat(42));
  // A 43-unit name taken with the numbers 2 to 9: " 10" leaves room for 42 units, which would split the emoji.
  const taken = `${'b'.repeat(41)}😀`;
  const list = [taken, ...Array.from({ length: 8 }, (_, n) => `${taken} ${n + 2}`)].map((entry) => ({ name: entry }));
  expect(uniqueThemeName(taken, list)).toBe(`${'b'.repeat(41)} 10`);
});
