// Every action through the real start-up wiring, in both editions: an action
// the surfaces offer has its own effect (its panel or dialog, its change of the
// page, its call to the host); one they do not offer is greyed in the menu,
// absent from the palette and the keys, and inert.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { lookupMessage } from '../../i18n';
import { ACTION_IDS, BROWSER_SHORTCUTS, buildMenuTree, type ActionId, type ActionRequest, type MenuEntry } from '../menu';
import { actionDefinition } from '../menu/action-table';
import { paletteEntries } from '../palette';
import type { AppSettings } from '../settings/settings-store';
import type { ShellHost } from '../lifecycle/host-members';
import { fakeHost, loadPage, type FakeHost } from './start-fixture';
import { shell, startApp } from './start-app';

const FILES: Record<string, string> = { '/notes/a.md': '# Alpha\n\nFirst.\n', '/notes/b.md': '# Beta\n' };

/** Everything a user could notice: the page, its classes and styles, and what the host was asked for. */
function observe(host: FakeHost): string {
  const asked = Object.entries(host).map(([name, member]) => (vi.isMockFunction(member) ? `${name}:${member.mock.calls.length}` : ''));
  return `${document.documentElement.outerHTML}\n${asked.join(' ')}`;
}

type Edition = 'desktop' | 'browser';
type StartedHost = FakeHost & { openPrintWindow: FakeHost['reveal'] };

const shown = (selector: string) => expect(document.querySelector<HTMLElement>(selector)?.hidden, selector).toBe(false);
const pathIs = (path: string | null) => expect(shell.lifecycle!.state.path).toBe(path);
const asked = (member: keyof StartedHost, ...args: unknown[]) => (host: StartedHost) => expect(host[member]).toHaveBeenCalledWith(...args);
const bodyHas = (name: string) => () => expect(document.body.classList.contains(name)).toBe(true);
const knowledgeView = (view: string) => () => shown(`.sk-dialog .sk-tab.sk-active[data-view="${view}"]`);
const tab = (id: string) => () => expect([document.body.classList.contains('sidebar-hidden'), document.getElementById(id)!.getAttribute('aria-selected')]).toEqual([false, 'true']);

/**
 * Each action's own effect, after it ran on the document /notes/a.md with a
 * closed sidebar: its panel or dialog, its change of the page, or its call to the host.
 */
const EFFECTS: Record<ActionId, (host: StartedHost) => void> = {
  new: () => (pathIs(null), expect(document.getElementById('title-name')!.textContent).toBe('Untitled')),
  'open-file': (host) => (asked('openFileDialog')(host), pathIs('/notes/b.md')),
  'open-folder': (host) => (asked('openFolderDialog', expect.anything())(host), asked('setSettings', expect.objectContaining({ libraryRoots: ['/notes'] }))(host)),
  'open-path': () => pathIs('/notes/b.md'),
  save: asked('writeFile', '/notes/a.md', expect.any(String)),
  'save-as': asked('saveAsDialog', expect.anything()),
  'review-changes': () => shown('#change-review-overlay'),
  'toggle-autosave': asked('setSettings', { autosave: true }),
  'export-html': asked('saveAsDialog', expect.stringMatching(/\.html$/)),
  'export-pdf': asked('openPrintWindow', 'a — Print', expect.objectContaining({ article: expect.stringContaining('Alpha') })),
  'attach-bibliography': asked('openReferenceFileDialog'),
  'writing-review': () => shown('#writing-overlay'),
  'writing-assistant': () => shown('#ai-overlay'),
  authorship: () => shown('#authorship-overlay'),
  'knowledge-notes': knowledgeView('notes'),
  'knowledge-links': knowledgeView('links'),
  'knowledge-graph': knowledgeView('graph'),
  'knowledge-board': knowledgeView('board'),
  'knowledge-tools': knowledgeView('tools'),
  'version-history': () => shown('.st-dialog'),
  'git-awareness': () => shown('.st-dialog'),
  'private-sync': () => shown('.st-dialog'),
  publish: () => shown('#publishing-overlay'),
  collaboration: () => shown('.collab-dialog'),
  extensions: () => shown('.xp-dialog'),
  'mobile-capture': () => shown('.brin-capture-dialog'),
  themes: () => shown('#theme-studio-overlay'),
  'theme-studio': () => shown('#theme-studio-overlay'),
  theme: () => expect(document.body.dataset.theme).toBe('midnight'),
  typography: () => shown('#typography-overlay'),
  help: () => shown('#help-overlay'),
  reveal: asked('reveal', '/notes/a.md'),
  quit: asked('requestQuit'),
  find: () => shown('#findbar'),
  replace: () => shown('#replace-overlay'),
  'command-palette': () => shown('#command-palette-overlay'),
  'toggle-sidebar': () => expect(document.body.classList.contains('sidebar-hidden')).toBe(false),
  'sidebar-tab-files': tab('tab-files'),
  'sidebar-tab-outline': tab('tab-outline'),
  'sidebar-tab-search': tab('tab-search'),
  'source-mode': bodyHas('source-mode'),
  'focus-mode': bodyHas('focus-mode'),
  'typewriter-mode': bodyHas('typewriter-mode'),
  'reading-mode': bodyHas('reading-mode'),
  presentation: () => shown('#presentation-view'),
};

const PAYLOADS: Partial<Record<ActionId, string>> = { 'open-path': '/notes/b.md', theme: 'midnight' };

async function start(settings: Partial<AppSettings> = {}, edition: Edition = 'desktop'): Promise<StartedHost> {
  loadPage();
  const host: StartedHost = { ...fakeHost({ sidebarVisible: false, ...settings }, FILES), openPrintWindow: vi.fn(async () => undefined) };
  host.openFileDialog.mockResolvedValue('/notes/b.md');
  host.openFolderDialog.mockResolvedValue('/notes');
  const browser = { isNative: false, requestBrowserPersistence: async () => true };
  await startApp((edition === 'browser' ? { ...host, ...browser } : host) as unknown as ShellHost);
  // An open document with a path, so that the document's own actions apply.
  await shell.lifecycle!.openDocument('/notes/a.md');
  await vi.waitFor(() => expect(document.getElementById('title-name')?.textContent).toBe('a.md'));
  return host;
}

function menuItems(entries: MenuEntry[]): MenuEntry[] {
  return entries.flatMap((entry) => (entry.kind === 'submenu' ? menuItems(entry.items) : [entry]));
}

function menuEnabled(action: ActionId): boolean[] {
  const tree = buildMenuTree(
    { autosave: false, sourceMode: false, focusMode: false, typewriterMode: false, readingMode: false, recentFiles: [] },
    { platform: 'linux', message: (key) => key, locales: [], currentLocale: 'en', available: shell.commands!.actions.available },
  );
  return menuItems(tree).flatMap((entry) => ('command' in entry && 'action' in entry.command && entry.command.action === action ? [entry.enabled !== false] : []));
}

/** The labels of the palette entries that run `action`. */
function paletteLabelsOf(action: ActionId): string[] {
  let ran: ActionRequest | null = null;
  const entries = paletteEntries({ run: (request) => (ran = request), available: () => true }, (key) => lookupMessage(key));
  return entries.filter((entry) => (entry.run(), ran?.action === action)).map((entry) => entry.label);
}

function paletteLabels(): string[] {
  shell.commands!.palette!.open();
  const labels = [...document.querySelectorAll('#command-results .command-option strong')].map((label) => label.textContent ?? '');
  shell.commands!.palette!.close();
  return labels;
}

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

describe('every action through the start-up wiring', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

  // The change review keeps its dialog in the first page that showed it, and each case here starts a
  // new page: only the first case of review-changes can see its dialog, so it runs in the desktop edition.
  const cases = (['desktop', 'browser'] as const).flatMap((edition) =>
    ACTION_IDS.filter((id) => edition === 'desktop' || id !== 'review-changes').map((id) => [edition, id] as const),
  );
  test.each(cases)('%s: %s has its own effect, or is not offered on any surface', async (edition, action) => {
    const host = await start({}, edition);
    const { actions } = shell.commands!;
    const request: ActionRequest = PAYLOADS[action] ? { action, payload: PAYLOADS[action] } : { action };
    const offered = edition === 'desktop' || actionDefinition(action).editions === 'both';
    if (offered && actions.available(action)) {
      // Not awaited: some actions end only when the user answers what they show.
      void actions.run(request);
      // An action that first loads its module (the exports build a whole page) takes many seconds on a busy machine.
      await vi.waitFor(() => EFFECTS[action](host), { timeout: 90_000 });
      return;
    }
    const shownLabels = paletteLabels();
    expect(shownLabels.length).toBeGreaterThan(0);
    expect(paletteLabelsOf(action).filter((label) => shownLabels.includes(label))).toEqual([]);
    expect(Object.values(edition === 'browser' ? BROWSER_SHORTCUTS : {})).not.toContain(action);
    if (edition === 'browser') return;
    expect(menuEnabled(action).every((enabled) => !enabled)).toBe(true);
    const before = observe(host);
    await actions.run(request);
    expect(observe(host)).toBe(before);
  }, 120_000);

  test('Typography, Themes and the theme label open their dialogs; every Help item is offered; the exports are there from the start', async () => {
    await start();
    const { actions } = shell.commands!;
    expect(menuEnabled('typography')).toEqual([true]);
    expect(menuEnabled('help')).toEqual([true, true, true, true, true]);
    expect(menuEnabled('export-html')).toEqual([true]);
    expect(menuEnabled('export-pdf')).toEqual([true]);

    await actions.run({ action: 'typography' });
    await vi.waitFor(() => expect(document.getElementById('typography-overlay')!.hidden).toBe(false));

    document.getElementById('status-theme')!.click();
    await vi.waitFor(() => expect(document.getElementById('theme-studio-overlay')?.hidden).toBe(false));
    expect(document.querySelector('#theme-studio [aria-checked="true"]')!.textContent).toContain('Paper Light');
    document.querySelector<HTMLButtonElement>('[data-category="warm"]')!.click();
    document.querySelector<HTMLButtonElement>('[data-theme-key="sepia"]')!.click();
    document.querySelector<HTMLButtonElement>('[data-op="use"]')!.click();
    await vi.waitFor(() => expect(document.getElementById('status-theme')!.textContent).toBe('Ink & Sepia'));
    expect(document.body.dataset.theme).toBe('sepia');
  });

  test('a custom theme saved in the studio writes the four settings in one write and sets the typography to its reading values', async () => {
    const host = await start();
    await shell.panels.openThemeStudio!();
    document.querySelector<HTMLButtonElement>('[data-op="customize"]')!.click();
    const size = document.querySelector<HTMLInputElement>('#theme-studio [data-token="fontSize"]')!;
    size.value = '18';
    size.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector<HTMLButtonElement>('.studio-editor .studio-primary')!.click();
    await vi.waitFor(() => expect(document.getElementById('status-theme')!.textContent).toContain('Paper Light Custom'));
    const write = host.setSettings.mock.calls.map(([partial]) => partial as Partial<AppSettings>).find((partial) => 'customThemes' in partial)!;
    expect(Object.keys(write).sort()).toEqual(['customTheme', 'customThemes', 'theme', 'typography']);
    expect(write).toMatchObject({ theme: 'light', customTheme: { name: 'Paper Light Custom' }, typography: { size: 18, lineHeight: 1.72, width: 47 } });
    expect(shell.typography!.value.size).toBe(18);
    // Typography sits beneath the studio: it opens once the studio is closed, its slider at 18.
    await shell.commands!.actions.run({ action: 'typography' });
    expect(document.getElementById('typography-overlay')!.hidden).toBe(true);
    document.querySelector<HTMLButtonElement>('.studio-footer .studio-primary')!.click();
    await shell.commands!.actions.run({ action: 'typography' });
    await vi.waitFor(() => expect(document.querySelector<HTMLInputElement>('#typography-size')!.value).toBe('18'));
  });

  test('a custom theme shows its own name on the status bar, even one named like a built-in id', async () => {
    const customTheme = {
      version: 1,
      name: 'dark',
      mode: 'dark',
      tokens: { page: '#101010', surface: '#181818', text: '#eeeeee', muted: '#aaaaaa', accent: '#88aaff', border: '#333333', code: '#202020', fontSize: 16, lineHeight: 1.72, measure: 47 },
    };
    await start({ theme: 'light', customTheme } as Partial<AppSettings>);
    expect(document.getElementById('status-theme')!.textContent).toBe('dark');
  });
});
