// Every action through the real start-up wiring, in both editions: an action
// the surfaces offer has its own effect (its panel or dialog, its change of the
// page, its call to the host); one they do not offer is greyed in the menu,
// absent from the palette and the keys, and inert. The actions are checked in
// a test file per purpose, so the files run side by side.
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

export type ActionPurpose = 'document' | 'view' | 'search-and-help' | 'tools';

/** The test file that checks each action; every action has one. */
const PURPOSE: Record<ActionId, ActionPurpose> = {
  new: 'document',
  'open-file': 'document',
  'open-folder': 'document',
  'open-path': 'document',
  save: 'document',
  'save-as': 'document',
  'review-changes': 'document',
  'toggle-autosave': 'document',
  'export-html': 'document',
  'export-pdf': 'document',
  'attach-bibliography': 'document',
  'version-history': 'document',
  'git-awareness': 'document',
  reveal: 'document',
  quit: 'document',
  presentation: 'document',
  themes: 'view',
  'theme-studio': 'view',
  theme: 'view',
  typography: 'view',
  'toggle-sidebar': 'view',
  'sidebar-tab-files': 'view',
  'sidebar-tab-outline': 'view',
  'sidebar-tab-search': 'view',
  'source-mode': 'view',
  'focus-mode': 'view',
  'typewriter-mode': 'view',
  'reading-mode': 'view',
  help: 'search-and-help',
  find: 'search-and-help',
  replace: 'search-and-help',
  'command-palette': 'search-and-help',
  'writing-review': 'tools',
  'writing-assistant': 'tools',
  authorship: 'tools',
  'knowledge-notes': 'tools',
  'knowledge-links': 'tools',
  'knowledge-graph': 'tools',
  'knowledge-board': 'tools',
  'knowledge-tools': 'tools',
  'private-sync': 'tools',
  publish: 'tools',
  collaboration: 'tools',
  extensions: 'tools',
  'mobile-capture': 'tools',
};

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

/** Starts the application on a fresh page with `/notes/a.md` open, so that the document's own actions apply. */
export async function start(settings: Partial<AppSettings> = {}, edition: Edition = 'desktop'): Promise<StartedHost> {
  loadPage();
  const host: StartedHost = { ...fakeHost({ sidebarVisible: false, ...settings }, FILES), openPrintWindow: vi.fn(async () => undefined) };
  host.openFileDialog.mockResolvedValue('/notes/b.md');
  host.openFolderDialog.mockResolvedValue('/notes');
  const browser = { isNative: false, requestBrowserPersistence: async () => true };
  await startApp((edition === 'browser' ? { ...host, ...browser } : host) as unknown as ShellHost);
  await shell.lifecycle!.openDocument('/notes/a.md');
  await vi.waitFor(() => expect(document.getElementById('title-name')?.textContent).toBe('a.md'));
  return host;
}

function menuItems(entries: MenuEntry[]): MenuEntry[] {
  return entries.flatMap((entry) => (entry.kind === 'submenu' ? menuItems(entry.items) : [entry]));
}

/** Whether each menu item that runs `action` is enabled. */
export function menuEnabled(action: ActionId): boolean[] {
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

/** The check of every action of `purpose`, each on a freshly started application. */
export function checkActionsFor(purpose: ActionPurpose): void {
  describe('every action through the start-up wiring', () => {
    beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

    // The change review keeps its dialog in the first page that showed it, and each case here starts a
    // new page: only the first case of review-changes can see its dialog, so it runs in the desktop edition.
    const cases = (['desktop', 'browser'] as const).flatMap((edition) =>
      ACTION_IDS.filter((id) => PURPOSE[id] === purpose && (edition === 'desktop' || id !== 'review-changes')).map((id) => [edition, id] as const),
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
      // A limit for a hung case: on a busy machine, start-up and an action's first module load each take minutes.
    }, 600_000);
  });
}
