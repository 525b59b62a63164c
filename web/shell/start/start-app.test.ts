import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { ShellHost } from '../lifecycle/host-members';
import { fakeHost, loadPage } from './start-fixture';

const reader = vi.hoisted(() => ({ fails: false }));

// The reader module can fail to load, as a broken chunk would.
vi.mock('../../editor', async (original) => {
  const editor = await original<typeof import('../../editor')>();
  return {
    ...editor,
    createLightReader: (...args: Parameters<typeof editor.createLightReader>) => {
      if (reader.fails) throw new Error('chunk failed');
      return editor.createLightReader(...args);
    },
  };
});

// The browser edition's style sheet, held until a test lets it load.
const browserStyle = vi.hoisted(() => ({ load: vi.fn(async () => undefined as unknown) }));
vi.mock('../chrome/browser-style', () => ({ loadBrowserStyleSheet: () => browserStyle.load() }));

beforeEach(() => {
  reader.fails = false;
  browserStyle.load.mockReset();
  browserStyle.load.mockImplementation(async () => undefined);
  loadPage();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const treeLabel = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('#file-tree .tree-label')].find((label) => label.textContent?.endsWith(name));

test('without a reader the waiting documents stay queued, while the close guard and drops are still installed', async () => {
  reader.fails = true;
  const { startApp } = await import('./start-app');
  const host = fakeHost();
  const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  await startApp(host as unknown as ShellHost);
  expect(errors).toHaveBeenCalledWith('Start-up step "reading and editing" failed:', expect.any(Error));
  // The opener listens from the start, and is told not to take anything.
  const [, opening] = host.onOpenPath.mock.lastCall as unknown as [unknown, Promise<boolean>];
  await expect(opening).resolves.toBe(false);
  expect(host.registerCloseGuard).toHaveBeenCalledTimes(1);
  expect(host.onFileDrop).toHaveBeenCalledTimes(1);
  expect(document.getElementById('title-name')?.textContent).toBe('Untitled');
  errors.mockRestore();
});

test('the close guard and the keys exist before the first document and the menu follows it; a key pressed as it shows acts once start-up has finished', async () => {
  const { startApp } = await import('./start-app');
  const order: string[] = [];
  const ctrlK = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true, cancelable: true }));
  const paletteOpen = () => document.getElementById('command-palette-overlay')?.hidden === false;
  let callbacks = 0;
  window.__BRINDLEMAR_INTERNALS__ = {
    invoke: async (command: string) => {
      if (command === 'plugin:menu|set_as_app_menu' && !order.includes('menu')) order.push('menu');
      return command === 'plugin:menu|new' ? 1 : null;
    },
    transformCallback: () => ++callbacks,
    unregisterCallback: () => undefined,
  } as unknown as typeof window.__BRINDLEMAR_INTERNALS__;
  const host = fakeHost({}, { '/notes/launch.md': '# Named at launch\n' });
  host.registerCloseGuard.mockImplementation(() => void order.push('close guard'));
  // The document named at launch: the welcome document is never loaded before it.
  host.onOpenPath.mockImplementation(((open: (path: string) => Promise<unknown>, opening: Promise<boolean>) => {
    const opened = (async () => {
      if (!(await opening)) return;
      order.push(`opening over ${document.getElementById('title-name')?.textContent}`);
      await open('/notes/launch.md');
      ctrlK();
      order.push(`${document.getElementById('title-name')?.textContent} shown, palette ${paletteOpen() ? 'open' : 'closed'}`);
    })();
    return { ready: opened, whenIdle: () => opened };
  }) as never);
  try {
    await startApp(host as unknown as ShellHost);
  } finally {
    delete window.__BRINDLEMAR_INTERNALS__;
  }
  expect(order).toEqual(['close guard', 'opening over Untitled', 'launch.md shown, palette closed', 'menu']);
  await vi.waitFor(() => expect(paletteOpen()).toBe(true));
  expect(document.getElementById('title-name')?.textContent).toBe('launch.md');
});

test('without a document named at launch the welcome document opens', async () => {
  const { startApp } = await import('./start-app');
  const host = fakeHost();
  await startApp(host as unknown as ShellHost);
  expect(host.onOpenPath).toHaveBeenCalledTimes(1);
  expect(document.getElementById('title-name')?.textContent).toBe('Untitled');
  expect(document.querySelector('#editor h1')?.textContent).toBeTruthy();
});

test.each([
  ['the browser edition waits for its style sheet before it marks the page', false, 1],
  ['the desktop never loads it', true, 0],
])('%s', async (_name, isNative, loads) => {
  const { startApp } = await import('./start-app');
  let loaded: (value?: unknown) => void = () => undefined;
  browserStyle.load.mockImplementation(() => new Promise((resolve) => (loaded = resolve)));
  const host = { ...fakeHost(), isNative, requestBrowserPersistence: vi.fn(async () => true) };
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const started = startApp(host as unknown as ShellHost);
  await settle();
  if (!isNative) {
    expect(browserStyle.load).toHaveBeenCalledTimes(1);
    expect(document.body.classList.contains('is-browser')).toBe(false);
    expect(host.getSettings).not.toHaveBeenCalled();
    loaded();
  }
  await started;
  expect(browserStyle.load).toHaveBeenCalledTimes(loads);
  expect(document.body.classList.contains('is-browser')).toBe(!isNative);
  vi.restoreAllMocks();
});

describe('sidebar', () => {
  test('starts hidden as stored, shows the last folder, opens a clicked document and marks it', async () => {
    const { startApp } = await import('./start-app');
    const host = fakeHost({ sidebarVisible: false, lastFolder: '/notes' }, { '/notes/a.md': '# Alpha\n', '/notes/b.md': '# Beta\n\n## Part two\n' });
    await startApp(host as unknown as ShellHost);
    await settle();
    expect(document.body.classList.contains('sidebar-hidden')).toBe(true);
    expect(host.readFolder).toHaveBeenCalledWith('/notes');

    treeLabel('b.md')!.click();
    await vi.waitFor(() => expect(document.getElementById('title-name')?.textContent).toBe('b.md'));
    expect(host.readFile).toHaveBeenCalledWith('/notes/b.md');
    expect(treeLabel('b.md')!.classList.contains('active')).toBe(true);
    expect([...document.querySelectorAll('#outline button')].map((item) => item.textContent)).toEqual(['Beta', 'Part two']);
  });

  test('the title-bar toggle shows and hides the sidebar and saves the choice', async () => {
    const { startApp } = await import('./start-app');
    const host = fakeHost();
    await startApp(host as unknown as ShellHost);
    expect(document.body.classList.contains('sidebar-hidden')).toBe(false);
    document.getElementById('btn-sidebar')!.click();
    expect(document.body.classList.contains('sidebar-hidden')).toBe(true);
    expect(host.setSettings).toHaveBeenLastCalledWith({ sidebarVisible: false });
    document.getElementById('btn-sidebar')!.click();
    expect(document.body.classList.contains('sidebar-hidden')).toBe(false);
    expect(host.setSettings).toHaveBeenLastCalledWith({ sidebarVisible: true });
  });

  test('a choice storage refuses to keep is said in the status bar, and holds for the session', async () => {
    const { startApp } = await import('./start-app');
    const host = fakeHost();
    await startApp(host as unknown as ShellHost);
    host.setSettings.mockRejectedValue(new Error('The quota has been exceeded.'));
    document.getElementById('btn-sidebar')!.click();
    await vi.waitFor(() =>
      expect(document.getElementById('status-flash')?.textContent).toBe('Settings could not be saved: The quota has been exceeded.'),
    );
    expect(document.body.classList.contains('sidebar-hidden')).toBe(true);
  });

  test('a new document the disk refuses is said in the status bar', async () => {
    const { startApp } = await import('./start-app');
    const host = Object.assign(fakeHost({ lastFolder: '/notes' }, { '/notes/a.md': '# Alpha\n' }), {
      createFile: vi.fn(async () => ({ ok: false, error: 'failed to create /notes/Untitled.md: No space left on device' })),
    });
    await startApp(host as unknown as ShellHost);
    await vi.waitFor(() => expect(treeLabel('a.md')).toBeDefined());
    document.getElementById('btn-new-file')!.click();
    await vi.waitFor(() =>
      expect(document.getElementById('status-flash')?.textContent).toBe('The document could not be created: failed to create /notes/Untitled.md: No space left on device'),
    );
    expect(host.createFile).toHaveBeenCalledTimes(1);
  });

  test('on a small browser screen the toggle opens the overlay without changing the saved choice', async () => {
    vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
    const { startApp, registerPanelOpeners } = await import('./start-app');
    const host = { ...fakeHost(), isNative: false, requestBrowserPersistence: vi.fn(async () => true) };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startApp(host as unknown as ShellHost);
    host.setSettings.mockClear();
    document.getElementById('btn-sidebar')!.click();
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(true);
    expect(host.setSettings).not.toHaveBeenCalledWith(expect.objectContaining({ sidebarVisible: expect.anything() }));

    // Help closes the overlay before it opens.
    const openHelpPanel = vi.fn();
    registerPanelOpeners({ openHelpPanel });
    document.getElementById('sidebar-help')!.click();
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(false);
    expect(openHelpPanel).toHaveBeenCalledWith('welcome');
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test('an opener registered after start-up is what the menu action runs', async () => {
    const { startApp, registerPanelOpeners, shell } = await import('./start-app');
    await startApp(fakeHost() as unknown as ShellHost);
    const openExtensions = vi.fn();
    registerPanelOpeners({ openExtensions });
    await shell.commands!.actions.run({ action: 'extensions' });
    expect(openExtensions).toHaveBeenCalledTimes(1);
  });

  test('a sidebar that cannot start leaves the rest of start-up working', async () => {
    document.getElementById('file-tree')!.remove();
    const { startApp } = await import('./start-app');
    const host = fakeHost({ lastFolder: '/notes' });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startApp(host as unknown as ShellHost);
    expect(errors).toHaveBeenCalledWith('Start-up step "sidebar" failed:', expect.any(Error));
    expect(errors).toHaveBeenCalledTimes(1);
    expect(host.readFolder).not.toHaveBeenCalled();
    expect(host.registerCloseGuard).toHaveBeenCalledTimes(1);
    expect(host.onOpenPath).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });
});
