import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';
import type { ShellHost } from '../lifecycle/host-members';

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

const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../index.html'), 'utf8');

beforeEach(() => {
  reader.fails = false;
  document.body.className = '';
  document.body.innerHTML = new DOMParser().parseFromString(page, 'text/html').body.innerHTML;
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function fakeHost(settings: Partial<AppSettings> = {}, files: Record<string, string> = {}) {
  return {
    isNative: true,
    getSettings: vi.fn(async () => ({ ...DEFAULT_SETTINGS, deviceId: 'device-1', ...settings })),
    setSettings: vi.fn(async (partial: object) => ({ ...DEFAULT_SETTINGS, ...partial })),
    readFile: vi.fn(async (path: string) => (path in files ? { ok: true, content: files[path] } : { ok: false, error: 'missing' })),
    writeFile: vi.fn(),
    fileVersion: vi.fn(async () => ({ ok: false, error: 'none' })),
    setDocPath: vi.fn(async () => undefined),
    setDirty: vi.fn(async () => undefined),
    confirmDiscard: vi.fn(),
    registerCloseGuard: vi.fn(),
    onOpenPath: vi.fn(() => ({ ready: Promise.resolve(), whenIdle: async () => undefined })),
    onFileDrop: vi.fn(async () => undefined),
    readFolder: vi.fn(async (folder: string) =>
      Object.keys(files)
        .filter((path) => path.startsWith(`${folder}/`))
        .map((path) => ({ type: 'file', name: path.slice(folder.length + 1), path })),
    ),
    searchWorkspace: vi.fn(async () => []),
  };
}

const treeLabel = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('#file-tree .tree-label')].find((label) => label.textContent?.endsWith(name));

test('without a reader the waiting documents stay queued, while the close guard and drops are still installed', async () => {
  reader.fails = true;
  const { startApp } = await import('./start-app');
  const host = fakeHost();
  const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  await startApp(host as unknown as ShellHost);
  expect(errors).toHaveBeenCalledWith('Start-up step "reading and editing" failed:', expect.any(Error));
  expect(host.onOpenPath).not.toHaveBeenCalled();
  expect(host.registerCloseGuard).toHaveBeenCalledTimes(1);
  expect(host.onFileDrop).toHaveBeenCalledTimes(1);
  expect(document.getElementById('title-name')?.textContent).toBe('Untitled');
  errors.mockRestore();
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

  test('on a small browser screen the toggle opens the overlay without changing the saved choice', async () => {
    vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
    const { startApp, shell } = await import('./start-app');
    const host = { ...fakeHost(), isNative: false, requestBrowserPersistence: vi.fn(async () => true) };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await startApp(host as unknown as ShellHost);
    host.setSettings.mockClear();
    document.getElementById('btn-sidebar')!.click();
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(true);
    expect(host.setSettings).not.toHaveBeenCalledWith(expect.objectContaining({ sidebarVisible: expect.anything() }));

    // Help closes the overlay before it opens.
    const openHelpPanel = vi.fn();
    shell.panels.openHelpPanel = openHelpPanel;
    document.getElementById('sidebar-help')!.click();
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(false);
    expect(openHelpPanel).toHaveBeenCalledWith('welcome');
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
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
