// Every action through the real start-up wiring: an action the surfaces offer
// changes something a user can see (or asks the host for something); one they
// do not offer is greyed in the menu, absent from the palette and inert. The
// actions are checked in a test file per purpose, so the files run side by side.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { lookupMessage } from '../../i18n';
import { ACTION_IDS, buildMenuTree, type ActionId, type ActionRequest, type MenuEntry } from '../menu';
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

const PAYLOADS: Partial<Record<ActionId, string>> = { 'open-path': '/notes/b.md', theme: 'midnight' };

/** Starts the application on a fresh page with `/notes/a.md` open, so that the document's own actions apply. */
export async function start(settings: Partial<AppSettings> = {}): Promise<FakeHost> {
  loadPage();
  const host = fakeHost({ sidebarVisible: false, ...settings }, FILES);
  host.openFileDialog.mockResolvedValue('/notes/b.md');
  host.openFolderDialog.mockResolvedValue('/notes');
  await startApp(host as unknown as ShellHost);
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

    test.each(ACTION_IDS.filter((id) => PURPOSE[id] === purpose).map((id) => [id]))('%s acts, or is disabled on every surface', async (action) => {
      const host = await start();
      const { actions } = shell.commands!;
      const request: ActionRequest = PAYLOADS[action] ? { action, payload: PAYLOADS[action] } : { action };
      if (actions.available(action)) {
        const before = observe(host);
        // Not awaited: some actions end only when the user answers what they show.
        void actions.run(request);
        // An action that first loads its module (the exports build a whole page) takes many seconds on a busy machine.
        await vi.waitFor(() => expect(observe(host)).not.toBe(before), { timeout: 90_000 });
        return;
      }
      expect(menuEnabled(action).every((enabled) => !enabled)).toBe(true);
      const shown = paletteLabels();
      expect(shown.length).toBeGreaterThan(0);
      expect(paletteLabelsOf(action).filter((label) => shown.includes(label))).toEqual([]);
      const before = observe(host);
      await actions.run(request);
      expect(observe(host)).toBe(before);
      // A limit for a hung case: on a busy machine, start-up and an action's first module load each take minutes.
    }, 600_000);
  });
}
