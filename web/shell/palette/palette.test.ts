import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lookupMessage } from '../../i18n';
import { createCommandPalette, type CommandPalette } from './command-palette';
import { installPaletteButton } from './palette-button';
import { commandsForEdition, paletteEntries, type PaletteEntry } from './entries';
import { normalizeCommandText, rankCommands, scoreCommand } from './scoring';

const runAction = vi.fn();
const ENTRIES = paletteEntries({ run: runAction, available: () => true }, (key) => lookupMessage(key));
const byLabel = (label: string) => ENTRIES.find((entry) => entry.label === label)!;
const scored = (query: string) =>
  rankCommands(ENTRIES, query).map((entry) => `${entry.label} ${scoreCommand(entry, normalizeCommandText(query))}`);

describe('matching', () => {
  test.each([
    ['Révision—Écrire', 'revision ecrire'],
    ['  Save as…  ', 'save as'],
    ['ﬁle №1', 'file no1'],
    [undefined, ''],
    [42, '42'],
  ])('%s normalises to "%s"', (value, normal) => expect(normalizeCommandText(value)).toBe(normal));

  test('"save": two prefixes at 100 in list order, a substring at 9 with 71, keywords far in with 40', () => {
    const results = scored('save');
    expect(results.slice(0, 3)).toEqual(['Save 100', 'Save as… 100', 'Print or save PDF… 71']);
    expect(results.slice(3, 6)).toEqual(['Open note library 40', 'Local version history 40', 'Capture inbox… 40']);
    expect(results.slice(6).every((line) => Number(line.split(' ').at(-1)) < 40)).toBe(true);
  });

  test('accents in the query are ignored', () => {
    expect(scored('týpógraphy')[0]).toBe('Typography… 100');
  });

  test('scattered letters reach an entry below 40; a missing letter is no match', () => {
    const query = normalizeCommandText('srce');
    const score = scoreCommand(byLabel('Toggle source mode'), query);
    expect(score).toBeGreaterThan(0);
    expect(score).toBeLessThan(40);
    expect(rankCommands(ENTRIES, 'srce').map((entry) => entry.label)).toContain('Toggle source mode');
    expect(scoreCommand(byLabel('Save'), 'sz')).toBe(0);
  });

  test('an empty query lists the first 14 entries in order', () => {
    expect(rankCommands(ENTRIES, '').map((entry) => entry.label)).toEqual(ENTRIES.slice(0, 14).map((entry) => entry.label));
  });

  test('forty entries on the desktop; the browser edition leaves out the desktop-only ones', () => {
    expect(ENTRIES).toHaveLength(40);
    const browser = commandsForEdition(ENTRIES, true);
    expect(browser.map((entry) => entry.label)).not.toContain('Brindlemar Assistant…');
    expect(browser).toHaveLength(23);
    expect(commandsForEdition(ENTRIES, false)).toHaveLength(40);
  });

  test('shortcuts and the desktop marker come from the action table', () => {
    const shown = (label: string) => [byLabel(label).shortcut, byLabel(label).surface];
    expect(shown('Brindlemar Help')).toEqual(['F1', undefined]);
    expect(shown('Keyboard shortcuts')).toEqual([undefined, undefined]);
    expect(shown('Present document')).toEqual(['CmdOrCtrl+Alt+P', 'desktop']);
    expect(shown('Print or save PDF…')).toEqual(['CmdOrCtrl+P', undefined]);
    expect(shown('Typography…')).toEqual([undefined, undefined]);
  });

  test('the browser edition shows no shortcut that browsers keep for themselves', () => {
    const browser = commandsForEdition(paletteEntries({ run: runAction, available: () => true }, (key) => lookupMessage(key), true), true);
    const shortcut = (label: string) => browser.find((entry) => entry.label === label)?.shortcut;
    expect([shortcut('New document'), shortcut('Open file…'), shortcut('Save')]).toEqual([undefined, 'CmdOrCtrl+O', 'CmdOrCtrl+S']);
    expect(byLabel('New document').shortcut).toBe('CmdOrCtrl+N');
  });

  test('entries run their action and payload', () => {
    byLabel('What’s new in Brindlemar').run();
    byLabel('Toggle reading view').run();
    expect(runAction.mock.calls).toEqual([[{ action: 'help', payload: 'whats-new' }], [{ action: 'reading-mode' }]]);
  });
});

describe('palette', () => {
  let palette: CommandPalette;
  let run: ReturnType<typeof vi.fn<(label: string) => void>>;
  const input = () => document.getElementById('command-input') as HTMLInputElement;
  const options = () => [...document.querySelectorAll<HTMLButtonElement>('#command-results .command-option')];
  const type = (text: string) => {
    input().value = text;
    input().dispatchEvent(new Event('input'));
  };
  const press = (key: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
    (document.activeElement ?? input()).dispatchEvent(event);
    return event;
  };

  beforeEach(() => {
    document.body.innerHTML = '<header id="titlebar"><button id="opener">Commands</button></header><main id="app" inert></main>';
    run = vi.fn();
    const entries: PaletteEntry[] = ['Save', 'Save as…', 'Open file…'].map((label) => ({ label, section: 'File', shortcut: 'CmdOrCtrl+S', run: () => run(label) }));
    palette = createCommandPalette(entries);
    document.getElementById('opener')!.focus();
  });
  afterEach(() => vi.useRealTimers());

  test('opening makes the rest of the page inert; closing restores each flag and the focus', () => {
    palette.open();
    expect(document.getElementById('titlebar')!.hasAttribute('inert')).toBe(true);
    expect(document.activeElement).toBe(input());
    expect(input().getAttribute('aria-expanded')).toBe('true');
    press('Escape');
    expect(palette.isOpen()).toBe(false);
    expect(document.getElementById('titlebar')!.hasAttribute('inert')).toBe(false);
    expect(document.getElementById('app')!.hasAttribute('inert')).toBe(true);
    expect(document.activeElement!.id).toBe('opener');
  });

  test('results are options of a listbox; arrows move the active one without wrapping', () => {
    palette.open();
    expect(options().map((option) => [option.id, option.getAttribute('aria-selected')])).toEqual([
      ['command-option-0', 'true'],
      ['command-option-1', 'false'],
      ['command-option-2', 'false'],
    ]);
    press('ArrowUp');
    expect(input().getAttribute('aria-activedescendant')).toBe('command-option-0');
    for (let n = 0; n < 5; n++) press('ArrowDown');
    expect(input().getAttribute('aria-activedescendant')).toBe('command-option-2');
    expect(options()[2].classList.contains('active')).toBe(true);
  });

  test('Enter closes first and runs the active entry afterwards', async () => {
    vi.useFakeTimers();
    palette.open();
    type('open');
    press('Enter');
    expect(palette.isOpen()).toBe(false);
    expect(run).not.toHaveBeenCalled();
    await vi.runAllTimersAsync();
    expect(run).toHaveBeenCalledWith('Open file…');
  });

  test('no match shows the empty text and Enter does nothing', async () => {
    vi.useFakeTimers();
    palette.open();
    type('zzz');
    expect(document.querySelector('#command-results .command-empty')!.textContent).toBe('No matching command');
    expect(input().hasAttribute('aria-activedescendant')).toBe(false);
    press('Enter');
    await vi.runAllTimersAsync();
    expect(palette.isOpen()).toBe(true);
    expect(run).not.toHaveBeenCalled();
  });

  test('opening again keeps the typed text; Tab cycles between the last result and the input', () => {
    palette.open();
    type('save');
    palette.open();
    expect(input().value).toBe('save');
    press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(options()[1]);
    press('Tab');
    expect(document.activeElement).toBe(input());
  });

  test('the Commands button shows the shortcut, names it in its title and opens the palette', () => {
    const button = document.getElementById('opener')!;
    installPaletteButton(button, palette, 'linux');
    expect(button.querySelector('kbd')!.textContent).toBe('Ctrl+K');
    expect(button.title).toBe('Search commands (Ctrl+K)');
    button.click();
    expect(palette.isOpen()).toBe(true);
  });

  test('entries whose action cannot run are absent, checked each time the list is shown', () => {
    let ready = false;
    document.body.replaceChildren();
    palette = createCommandPalette([
      { label: 'Save', section: 'File', run: () => run('Save') },
      { label: 'Export portable HTML…', section: 'Export', available: () => ready, run: () => run('Export') },
    ]);
    palette.open();
    expect(options().map((option) => option.querySelector('strong')!.textContent)).toEqual(['Save']);
    type('export');
    expect(document.querySelector('#command-results .command-empty')).not.toBeNull();
    ready = true;
    type('export');
    expect(options().map((option) => option.querySelector('strong')!.textContent)).toEqual(['Export portable HTML…']);
  });

  test('a press on the dimmed area closes; one inside the panel does not', () => {
    palette.open();
    document.getElementById('command-palette')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(palette.isOpen()).toBe(true);
    document.getElementById('command-palette-overlay')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(palette.isOpen()).toBe(false);
  });
});
