import { afterEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../../core/testing/deferred';
import { createSettingsStore, DEFAULT_SETTINGS, LEGACY_SETTINGS_KEY, SETTINGS_KEY, withRecentFile } from '../settings/settings-store';
import { ACTION_IDS, type ActionContext, type ActionId, type PanelOpeners } from './action-table';
import { createActionSwitch, type ActionRequest } from './actions';
import { buildMenuTree, readMenuState, storedRecentFiles, type MenuEntry, type MenuState } from './menu-tree';
import { createNativeMenu, type MenuShell } from './native-menu';
import { BROWSER_SHORTCUTS, DESKTOP_SHORTCUTS, installPageKeys, keyChord } from './page-keys';
import { detectPlatform, formatShortcut } from '../../core/platform';
import { buildWelcomeDocument } from './welcome';

const switchLanguage = vi.hoisted(() => vi.fn(async (_id: string) => undefined));
vi.mock('../../i18n', async (importOriginal) => ({ ...(await importOriginal<typeof import('../../i18n')>()), setInterfaceLanguage: switchLanguage }));

const NO_STATE: MenuState = { autosave: false, sourceMode: false, focusMode: false, typewriterMode: false, readingMode: false, recentFiles: [] };
const LOCALES = [
  { id: 'en', name: 'English' },
  { id: 'fr', name: 'Français' },
];
const tree = (state: Partial<MenuState> = {}, platform = 'linux', available: (action: ActionId) => boolean = () => true) =>
  buildMenuTree({ ...NO_STATE, ...state }, { platform, message: (key) => `<${key}>`, locales: LOCALES, currentLocale: 'fr', available });

/** One line per item: "sep", "Predefined", "text [accelerator] -> action(payload)", checks with [x]. */
function outline(entries: MenuEntry[]): string[] {
  return entries.map((entry) => {
    switch (entry.kind) {
      case 'predefined':
        return entry.item === 'Separator' ? 'sep' : entry.item;
      case 'submenu':
        return `${entry.text}: ${outline(entry.items).join(' | ')}`;
      default: {
        const target = 'locale' in entry.command ? `lang ${entry.command.locale}` : `${entry.command.action}${entry.command.payload ? `(${entry.command.payload})` : ''}`;
        const mark = entry.kind === 'check' ? (entry.checked ? '[x] ' : '[ ] ') : '';
        const keys = entry.accelerator ? ` ${entry.accelerator}` : '';
        const off = entry.enabled === false ? ' (disabled)' : '';
        return `${mark}${entry.text}${keys} -> ${target}${off}`;
      }
    }
  });
}

function memoryStorage(entries: Record<string, string> = {}) {
  const data = new Map(Object.entries(entries));
  return { getItem: (key: string) => data.get(key) ?? null, setItem: (key: string, value: string) => void data.set(key, value) };
}

describe('shortcut labels and platforms', () => {
  test.each([
    ['CmdOrCtrl+Shift+1', 'linux', 'Ctrl+Shift+1'],
    ['CmdOrCtrl+Shift+1', 'macos', '⌘⇧1'],
    ['CmdOrCtrl+Alt+F', 'MacIntel', '⌘⌥F'],
    ['Ctrl+Escape', 'macos', '⌃Esc'],
    ['CmdOrCtrl+/', 'windows', 'Ctrl+/'],
    ['F1', 'linux', 'F1'],
    ['Shift++K', 'linux', 'Shift+K'],
  ])('%s on %s is %s', (accelerator, platform, label) => expect(formatShortcut(accelerator, platform)).toBe(label));

  test.each([
    [{ userAgentData: { platform: 'macOS' } }, 'macos'],
    [{ platform: 'iPhone' }, 'macos'],
    [{ platform: 'Win32', userAgent: 'Mozilla/5.0 (Windows NT 10.0)' }, 'windows'],
    [{ userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, 'linux'],
    [{ userAgent: 'Mozilla/5.0 (X11; CrOS x86_64)' }, 'linux'],
    [{ userAgent: 'Mozilla/5.0 (PlayStation)' }, 'other'],
  ])('%o is %s', (nav, platform) => expect(detectPlatform(nav)).toBe(platform));

  test('the welcome document carries the platform labels and the code sample', () => {
    expect(buildWelcomeDocument('linux')).toContain('**Ctrl+Shift+1**');
    const mac = buildWelcomeDocument('macos');
    expect(mac).toContain('**⌘O**');
    expect(mac).toContain("const brindlemar = { source: 'portable', presentation: 'beautiful' };");
    expect(mac).not.toMatch(/\{[a-z]+\}/i);
  });
});

describe('menu tree', () => {
  test('Linux: File, Edit, View, Tools, Help; File ends with a separator and Quit Ctrl+Q', () => {
    const menus = tree();
    expect(menus.map((menu) => menu.kind === 'submenu' && menu.text)).toEqual(['<menu.file>', '<menu.edit>', '<menu.view>', '<menu.tools>', '<menu.help>']);
    const file = outline(menus).find((line) => line.startsWith('<menu.file>'))!.split(' | ');
    expect(file.slice(-3)).toEqual(['<menu.reveal-in-file-manager> -> reveal', 'sep', '<menu.quit> Ctrl+Q -> quit']);
  });

  test('macOS: the product menu first, a Window menu, Finder wording and no Quit in File', () => {
    const lines = outline(tree({}, 'macos'));
    expect(lines[0]).toBe('Brindlemar: About | sep | Services | sep | Hide | HideOthers | ShowAll | sep | <menu.quit-brindlemar> Cmd+Q -> quit');
    expect(lines[5]).toBe('<menu.window>: Minimize | Maximize | sep | CloseWindow');
    expect(lines[1]).toContain('<menu.reveal-in-finder> -> reveal');
    expect(lines[1]).not.toContain('<menu.quit>');
  });

  test('check marks follow the state; the language submenu checks the current locale', () => {
    const view = outline(tree({ focusMode: true, autosave: true })).join('\n');
    expect(view).toContain('[x] <menu.focus-mode> CmdOrCtrl+Alt+F -> focus-mode');
    expect(view).toContain('[ ] <menu.source-code-mode> CmdOrCtrl+/ -> source-mode');
    expect(view).toContain('[x] <menu.autosave> -> toggle-autosave');
    expect(view).toContain('<language.label>: [ ] English -> lang en | [x] Français -> lang fr');
    expect(view).toContain('<menu.brindlemar-help> F1 -> help(welcome)');
  });

  test('the items of actions that cannot run are greyed, checks included; the others stay enabled', () => {
    const lines = outline(tree({}, 'linux', (action) => !['export-html', 'help', 'focus-mode'].includes(action))).join('\n');
    expect(lines).toContain('<menu.export-html> CmdOrCtrl+E -> export-html (disabled)');
    expect(lines).toContain('[ ] <menu.focus-mode> CmdOrCtrl+Alt+F -> focus-mode (disabled)');
    expect(lines).toContain('<menu.what-s-new> -> help(whats-new) (disabled)');
    expect(lines).toContain('<menu.export-pdf-print> CmdOrCtrl+P -> export-pdf |');
    expect(lines).toContain('[ ] <menu.typewriter-mode> CmdOrCtrl+Alt+T -> typewriter-mode |');
  });

  test('Open Recent: one disabled item without files, else names newest first opening their paths', () => {
    expect(outline(tree())[0]).toContain('<menu.open-recent>: <menu.no-recent-files> -> open-path (disabled)');
    expect(outline(tree({ recentFiles: ['/notes/b.md', 'C:\\docs\\a.md'] }))[0]).toContain(
      '<menu.open-recent>: b.md -> open-path(/notes/b.md) | a.md -> open-path(C:\\docs\\a.md) | sep',
    );
  });

  test('a thirteenth recent file drops the oldest; reopening moves a file to the top without a duplicate', () => {
    const storage = memoryStorage();
    const store = createSettingsStore({ storage, key: SETTINGS_KEY, legacyKey: LEGACY_SETTINGS_KEY, defaults: DEFAULT_SETTINGS });
    for (let n = 1; n <= 13; n++) store.write(withRecentFile(store.read(), `/d/${n}.md`));
    store.write(withRecentFile(store.read(), '/d/7.md'));
    const recent = readMenuState(false, null, storage).recentFiles;
    expect(recent).toHaveLength(12);
    expect(recent.slice(0, 3)).toEqual(['/d/7.md', '/d/13.md', '/d/12.md']);
    expect(recent).not.toContain('/d/1.md');
    expect(recent.filter((path) => path === '/d/7.md')).toHaveLength(1);
  });

  test('recent files come from the stored record, the legacy one as fallback; damage reads as none', () => {
    expect(storedRecentFiles(memoryStorage({ [LEGACY_SETTINGS_KEY]: '{"recentFiles":["/old.md"]}' }))).toEqual(['/old.md']);
    expect(storedRecentFiles(memoryStorage({ [SETTINGS_KEY]: '{"recentFiles":["/new.md"]}', [LEGACY_SETTINGS_KEY]: '{"recentFiles":["/old.md"]}' }))).toEqual(['/new.md']);
    expect(storedRecentFiles(memoryStorage({ [SETTINGS_KEY]: '{not json' }))).toEqual([]);
    expect(storedRecentFiles(memoryStorage({ [SETTINGS_KEY]: '{"recentFiles":"x"}' }))).toEqual([]);
    expect(storedRecentFiles(null)).toEqual([]);
  });
});

/** A scripted shell: `new` answers rising ids, `set_as_app_menu` the previous one; builds can be held. */
function fakeShell() {
  const callbacks = new Map<number, (data: unknown) => void>();
  const calls: Array<[string, Record<string, unknown>]> = [];
  let nextCallback = 1;
  let nextRid = 100;
  let appMenu: number | null = null;
  const gates: Array<Promise<void>> = [];
  const state = { fail: false };
  const shell: MenuShell = {
    async invoke(command, args = {}) {
      calls.push([command, args]);
      if (command === 'plugin:menu|new') {
        await gates.shift();
        if (state.fail) throw 'menu refused';
        return nextRid++;
      }
      if (command === 'plugin:menu|set_as_app_menu') {
        const previous = appMenu;
        appMenu = args.rid as number;
        return previous;
      }
      return null;
    },
    transformCallback(callback) {
      callbacks.set(nextCallback, callback as (data: unknown) => void);
      return nextCallback++;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
  };
  const builds = () => calls.filter(([command]) => command === 'plugin:menu|new');
  /** Finds the id of the first item with `text` in the newest build. */
  const itemId = (text: string): string => {
    const find = (items: Array<Record<string, unknown>>): string | undefined => {
      for (const item of items) {
        if (item.text === text && item.id) return item.id as string;
        if (Array.isArray(item.items)) {
          const found = find(item.items as Array<Record<string, unknown>>);
          if (found) return found;
        }
      }
      return undefined;
    };
    const options = builds().at(-1)![1].options as { items: Array<Record<string, unknown>> };
    return find(options.items)!;
  };
  const click = (text: string) => {
    const handler = (builds().at(-1)![1].options as { handler: number }).handler;
    callbacks.get(handler)!(itemId(text));
  };
  return { shell, calls, callbacks, gates, state, builds, click, appMenu: () => appMenu };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('native menu', () => {
  afterEach(() => vi.restoreAllMocks());

  test('the browser edition builds nothing', async () => {
    const readState = vi.fn(() => NO_STATE);
    const menu = await createNativeMenu({ runAction: vi.fn(), available: () => true, readState, shell: null });
    await menu.rebuild();
    expect(readState).not.toHaveBeenCalled();
  });

  test('builds once at creation, makes it the app menu and releases the one it replaced', async () => {
    const fake = fakeShell();
    const menu = await createNativeMenu({ runAction: vi.fn(), available: () => true, readState: () => NO_STATE, shell: fake.shell, platform: 'linux' });
    expect(fake.appMenu()).toBe(100);
    await menu.rebuild();
    expect(fake.appMenu()).toBe(101);
    expect(fake.calls.at(-1)).toEqual(['plugin:resources|close', { rid: 100 }]);
    expect(fake.callbacks.size).toBe(1);
  });

  test('requests during a build collapse into one follow-up that reads the state at its start', async () => {
    const fake = fakeShell();
    let autosave = false;
    const menu = await createNativeMenu({ runAction: vi.fn(), available: () => true, readState: () => ({ ...NO_STATE, autosave }), shell: fake.shell, platform: 'linux' });
    const gate = deferred();
    fake.gates.push(gate.promise);
    const first = menu.rebuild();
    await menu.rebuild();
    window.dispatchEvent(new Event('brindlemar:menu-state'));
    window.dispatchEvent(new Event('brindlemar:menu-state'));
    autosave = true;
    expect(fake.builds()).toHaveLength(2);
    gate.resolve();
    await first;
    await tick();
    expect(fake.builds()).toHaveLength(3);
    expect(JSON.stringify(fake.builds()[2][1])).toContain('"text":"Autosave","accelerator":null,"checked":true');
    await tick();
    expect(fake.builds()).toHaveLength(3);
  });

  test('a failed build is logged, keeps the previous menu, and a wanted follow-up still runs', async () => {
    const fake = fakeShell();
    const menu = await createNativeMenu({ runAction: vi.fn(), available: () => true, readState: () => NO_STATE, shell: fake.shell, platform: 'linux' });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const [gate, followUp] = [deferred(), deferred()];
    fake.gates.push(gate.promise, followUp.promise);
    fake.state.fail = true;
    const failing = menu.rebuild();
    void menu.rebuild();
    gate.resolve();
    await failing;
    expect(errors).toHaveBeenCalledWith('menu build failed', 'menu refused');
    expect(fake.appMenu()).toBe(100);
    fake.state.fail = false;
    followUp.resolve();
    await tick();
    expect(fake.appMenu()).toBe(101);
    expect(fake.callbacks.size).toBe(1);
  });

  test('the shell gets an action that cannot run as a disabled item, and the change at the next build', async () => {
    const fake = fakeShell();
    let helpReady = false;
    const available = (action: ActionId) => action !== 'source-mode' && (action !== 'help' || helpReady);
    await createNativeMenu({ runAction: vi.fn(), available, readState: () => NO_STATE, shell: fake.shell, platform: 'linux' });
    const sent = () => JSON.stringify(fake.builds().at(-1)![1]);
    expect(sent()).toContain('"text":"Brindlemar Help","accelerator":"F1","enabled":false');
    expect(sent()).toContain('"text":"Source Code Mode","accelerator":"CmdOrCtrl+/","checked":false,"enabled":false');
    expect(sent()).toContain('"text":"Save","accelerator":"CmdOrCtrl+S","enabled":true');
    helpReady = true;
    window.dispatchEvent(new Event('brindlemar:menu-state'));
    await vi.waitFor(() => expect(sent()).toContain('"text":"Brindlemar Help","accelerator":"F1","enabled":true'));
  });

  test('items call runAction with their action and payload; a failed language switch alerts', async () => {
    const fake = fakeShell();
    const runAction = vi.fn();
    const alert = vi.fn();
    await createNativeMenu({ runAction, available: () => true, readState: () => ({ ...NO_STATE, recentFiles: ['/w/plan.md'] }), shell: fake.shell, platform: 'linux', alert });
    fake.click('plan.md');
    fake.click('Save');
    await tick();
    expect(runAction.mock.calls).toEqual([[{ action: 'open-path', payload: '/w/plan.md' }], [{ action: 'save' }]]);
    switchLanguage.mockRejectedValueOnce(new Error('no catalog'));
    fake.click('Français');
    await tick();
    expect(switchLanguage).toHaveBeenCalledWith('fr');
    expect(alert).toHaveBeenCalledWith('The language could not be changed. Your document is unchanged. Try again.');
  });
});

describe('page keys', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });

  test('the browser chords are the accelerators of the actions both editions offer, the desktop ones those of its menu, less F1, Mod+K and Mod+F', () => {
    const both = {
      'Mod+n': 'new',
      'Mod+o': 'open-file',
      'Mod+Shift+o': 'open-folder',
      'Mod+s': 'save',
      'Mod+Shift+s': 'save-as',
      'Mod+Shift+d': 'review-changes',
      'Mod+e': 'export-html',
      'Mod+p': 'export-pdf',
      'Mod+Shift+h': 'replace',
      'Mod+Shift+l': 'toggle-sidebar',
      'Mod+Shift+e': 'sidebar-tab-files',
      'Mod+Shift+1': 'sidebar-tab-outline',
      'Mod+Shift+f': 'sidebar-tab-search',
      'Mod+/': 'source-mode',
      'Mod+Alt+f': 'focus-mode',
      'Mod+Alt+t': 'typewriter-mode',
      'Mod+Alt+r': 'reading-mode',
    };
    expect(BROWSER_SHORTCUTS).toEqual(both);
    expect(DESKTOP_SHORTCUTS).toEqual({ ...both, 'Mod+q': 'quit', 'Mod+Alt+p': 'presentation' });
  });

  test.each([
    [{ key: 'O', code: 'KeyO', ctrlKey: true, shiftKey: true }, 'Mod+Shift+o', 'open-folder'],
    [{ key: '!', code: 'Digit1', metaKey: true, shiftKey: true }, 'Mod+Shift+1', 'sidebar-tab-outline'],
    [{ key: '/', code: 'Slash', ctrlKey: true }, 'Mod+/', 'source-mode'],
    [{ key: 'ƒ', code: 'KeyF', ctrlKey: true, altKey: true }, 'Mod+Alt+f', 'focus-mode'],
    [{ key: 'F', code: 'KeyF', ctrlKey: true, altKey: true, shiftKey: true }, 'Mod+Alt+Shift+f', undefined],
    [{ key: 'p', code: 'KeyP', ctrlKey: true, altKey: true }, 'Mod+Alt+p', undefined],
    [{ key: 'ArrowUp', code: 'ArrowUp', ctrlKey: true }, 'Mod+ArrowUp', undefined],
    [{ key: 's', code: 'KeyS' }, null, undefined],
  ])('%o is %s', (init, chord, action) => {
    expect(keyChord(key(init))).toBe(chord);
    expect(chord ? BROWSER_SHORTCUTS[chord] : undefined).toBe(action);
  });

  test.each([
    ['browser', true, ['sidebar-tab-search', 'source-mode']],
    ['desktop', false, ['sidebar-tab-search', 'source-mode', 'quit', 'presentation']],
  ])('%s: F1, Mod+K, Mod+F and the edition\'s chords are taken; a taken key never reaches the page below', async (_edition, browser, chords) => {
    const target = document.implementation.createHTMLDocument();
    const editor = target.body.appendChild(target.createElement('div'));
    const reachedEditor: string[] = [];
    editor.addEventListener('keydown', (event) => reachedEditor.push(event.key));
    const calls: ActionRequest[] = [];
    installPageKeys({ browser, target, runAction: (request) => calls.push(request) });
    const events = [
      key({ key: 'F1' }),
      key({ key: 'k', code: 'KeyK', ctrlKey: true }),
      key({ key: 'k', code: 'KeyK', ctrlKey: true, altKey: true }),
      key({ key: 'f', code: 'KeyF', metaKey: true }),
      key({ key: 'F', code: 'KeyF', ctrlKey: true, shiftKey: true }),
      key({ key: '/', code: 'Slash', ctrlKey: true }),
      key({ key: 'b', code: 'KeyB', ctrlKey: true }),
      key({ key: 'q', code: 'KeyQ', ctrlKey: true }),
      key({ key: 'π', code: 'KeyP', ctrlKey: true, altKey: true }),
    ];
    for (const event of events) editor.dispatchEvent(event);
    await tick();
    expect(calls.map((request) => request.action).sort()).toEqual(['help', 'command-palette', 'find', ...chords].sort());
    expect(calls[0]).toEqual({ action: 'help', payload: 'welcome' });
    expect(events.map((event) => event.defaultPrevented)).toEqual([true, true, false, true, true, true, false, !browser, !browser]);
    expect(reachedEditor).toEqual(browser ? ['k', 'b', 'q', 'π'] : ['k', 'b']);
  });
});

describe('action switch', () => {
  function setup() {
    const calls: unknown[][] = [];
    const record = (name: string) => vi.fn(async (...args: unknown[]) => void calls.push([name, ...args]));
    const controller = {
      isSourceMode: false,
      focusMode: true,
      typewriterMode: false,
      readingMode: false,
      setSourceMode: record('setSourceMode'),
      setFocusMode: record('setFocusMode'),
      setTypewriterMode: record('setTypewriterMode'),
      setReadingMode: record('setReadingMode'),
      requestEditing: record('requestEditing'),
      // Keys typed while a new document is made are held until it answers whether it is open for editing.
      holdKeysWhile: vi.fn(async (make: () => Promise<boolean>) => {
        const editing = await make();
        calls.push(['holdKeysWhile', editing]);
        return editing;
      }),
    };
    const sidebar = { isOverlay: false, toggle: vi.fn(() => false), setVisible: vi.fn(() => true), selectTab: record('selectTab') };
    const panels: Partial<PanelOpeners> = {
      openKnowledge: record('openKnowledge'),
      openSourceSafety: record('openSourceSafety'),
      openHelpPanel: record('openHelpPanel'),
      selectBuiltInTheme: record('selectBuiltInTheme'),
      openThemeStudio: record('openThemeStudio'),
    };
    const context: ActionContext = {
      lifecycle: {
        state: { path: '/w/a.md', settings: { autosave: false } },
        newDocument: vi.fn(async () => {
          calls.push(['newDocument']);
          return true;
        }),
        openDocument: record('openDocument'),
        saveDocument: record('saveDocument'),
        openFolder: record('openFolder'),
        attachBibliography: record('attachBibliography'),
        reviewSourceChanges: record('reviewSourceChanges'),
        renderModeBadges: vi.fn(() => void calls.push(['badges'])),
        requestMenuRefresh: vi.fn(() => void calls.push(['menu'])),
      },
      host: {
        openFileDialog: vi.fn(async () => '/w/picked.md'),
        openFolderDialog: vi.fn(async () => '/w'),
        setSettings: record('setSettings'),
        reveal: record('reveal'),
        requestQuit: record('requestQuit'),
      },
      controller: () => controller,
      sidebar: () => sidebar,
      findBar: () => ({ open: record('find') }),
      replacePanel: () => ({ open: record('replace') }),
      palette: () => ({ open: record('palette') }),
      saveSidebarVisible: record('saveSidebarVisible'),
      present: record('present'),
      panels,
    };
    return { calls, context, panels, sidebar, actions: createActionSwitch(context) };
  }

  test.each([
    ['new', undefined, [['newDocument'], ['requestEditing', null], ['holdKeysWhile', true]]],
    ['open-file', undefined, [['openDocument', '/w/picked.md']]],
    ['open-path', '/w/b.md', [['openDocument', '/w/b.md']]],
    ['save', undefined, [['saveDocument']]],
    ['save-as', undefined, [['saveDocument', { saveAs: true }]]],
    ['knowledge-graph', undefined, [['openKnowledge', 'graph']]],
    ['private-sync', undefined, [['openSourceSafety', 'private']]],
    ['help', undefined, [['openHelpPanel', 'welcome']]],
    ['help', 'whats-new', [['openHelpPanel', 'whats-new']]],
    ['theme', 'dark', [['selectBuiltInTheme', 'dark']]],
    ['theme-studio', undefined, [['openThemeStudio']]],
    ['reveal', undefined, [['reveal', '/w/a.md']]],
    ['quit', undefined, [['requestQuit']]],
    ['command-palette', undefined, [['palette']]],
    ['presentation', undefined, [['present']]],
    ['focus-mode', undefined, [['setFocusMode', false], ['badges'], ['menu']]],
    ['source-mode', undefined, [['setSourceMode', true], ['badges'], ['menu']]],
    ['toggle-autosave', undefined, [['setSettings', { autosave: true }], ['badges'], ['menu']]],
    ['toggle-sidebar', undefined, [['saveSidebarVisible', false]]],
    ['sidebar-tab-outline', undefined, [['saveSidebarVisible', true], ['selectTab', 'outline']]],
    ['export-html', undefined, []],
    ['no-such-action', undefined, []],
    ['constructor', undefined, []],
  ])('%s (%s)', async (action, payload, expected) => {
    const { calls, actions } = setup();
    await actions.run((payload === undefined ? { action } : { action, payload }) as ActionRequest);
    expect(calls).toEqual(expected);
  });

  test('an action is available exactly while what it needs exists, read at each call', async () => {
    const { calls, context, panels, actions } = setup();
    const unavailable = () => ACTION_IDS.filter((id) => !actions.available(id));
    expect(unavailable()).toEqual([
      'export-html', 'export-pdf', 'writing-review', 'writing-assistant', 'authorship', 'publish', 'collaboration', 'extensions', 'mobile-capture', 'typography',
    ]);
    panels.exportHtml = vi.fn(() => void calls.push(['exportHtml']));
    context.lifecycle.state.path = null;
    context.controller = () => null;
    delete context.host.openFolderDialog;
    expect(unavailable()).toEqual(expect.arrayContaining(['open-folder', 'reveal', 'source-mode', 'reading-mode']));
    expect(unavailable()).not.toContain('export-html');
    await actions.run({ action: 'export-html' });
    await actions.run({ action: 'reveal' });
    await actions.run({ action: 'reading-mode' });
    expect(calls).toEqual([['exportHtml']]);
  });

  test('a New the user declined at the unsaved-changes question leaves the focus where it was', async () => {
    const { calls, context, actions } = setup();
    context.lifecycle.newDocument = vi.fn(async () => false);
    await actions.run({ action: 'new' });
    expect(calls).toEqual([['holdKeysWhile', false]]);
  });

  test('a cancelled dialog opens nothing; an overlay sidebar keeps its saved visibility', async () => {
    const { calls, context, sidebar, actions } = setup();
    context.host.openFileDialog = async () => null;
    (sidebar as { isOverlay: boolean }).isOverlay = true;
    await actions.run({ action: 'open-file' });
    await actions.run({ action: 'toggle-sidebar' });
    await actions.run({ action: 'sidebar-tab-files' });
    expect(calls).toEqual([['selectTab', 'files']]);
    expect(sidebar.toggle).toHaveBeenCalled();
  });

  test('toggling autosave keeps the new value in the shell settings', async () => {
    const { context, actions } = setup();
    await actions.run({ action: 'toggle-autosave' });
    await actions.run({ action: 'toggle-autosave' });
    expect(context.lifecycle.state.settings.autosave).toBe(false);
    expect(context.host.setSettings).toHaveBeenLastCalledWith({ autosave: false });
  });
});
