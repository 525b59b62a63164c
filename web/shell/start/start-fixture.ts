// A fake desktop host and a page to start the real application in, for the
// start-up tests.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, vi } from 'vitest';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';

const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../index.html'), 'utf8');

/** Replaces the document's body with the application's page, as loaded. */
export function loadPage(): void {
  document.body.className = '';
  document.documentElement.removeAttribute('style');
  document.body.innerHTML = new DOMParser().parseFromString(page, 'text/html').body.innerHTML;
}

/** A desktop host over `files`, with dialogs that answer at once. */
export function fakeHost(settings: Partial<AppSettings> = {}, files: Record<string, string> = {}) {
  return {
    isNative: true,
    getSettings: vi.fn(async () => ({ ...DEFAULT_SETTINGS, deviceId: 'device-1', ...settings })),
    setSettings: vi.fn(async (partial: object) => ({ ...DEFAULT_SETTINGS, ...partial })),
    readFile: vi.fn(async (path: string) => (path in files ? { ok: true, content: files[path] } : { ok: false, error: 'missing' })),
    writeFile: vi.fn(async () => ({ ok: true })),
    fileVersion: vi.fn(async () => ({ ok: false, error: 'none' })),
    setDocPath: vi.fn(async () => undefined),
    setDirty: vi.fn(async () => undefined),
    confirmDiscard: vi.fn(async () => 'discard'),
    registerCloseGuard: vi.fn(),
    onOpenPath: vi.fn(() => ({ ready: Promise.resolve(), whenIdle: async () => undefined })),
    onFileDrop: vi.fn(async () => undefined),
    showPicturesOf: vi.fn(),
    readFolder: vi.fn(async (folder: string) =>
      Object.keys(files)
        .filter((path) => path.startsWith(`${folder}/`))
        .map((path) => ({ type: 'file', name: path.slice(folder.length + 1), path })),
    ),
    searchWorkspace: vi.fn(async () => ({ hits: [], stopped: false })),
    warmWorkspaceIndex: vi.fn(async () => undefined),
    openFileDialog: vi.fn(async () => Object.keys(files)[0] ?? null),
    openFolderDialog: vi.fn(async () => null as string | null),
    openReferenceFileDialog: vi.fn(async () => null),
    saveAsDialog: vi.fn(async () => null),
    reveal: vi.fn(async () => undefined),
    requestQuit: vi.fn(async () => false),
  };
}

export type FakeHost = ReturnType<typeof fakeHost>;

// The editors measure text ranges and scroll, which jsdom does not lay out.
const NO_RECTS = Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects = () => NO_RECTS;
Range.prototype.getBoundingClientRect = () => new DOMRect();
Element.prototype.scrollIntoView ??= () => undefined;

// Code blocks watch their visibility, which jsdom does not offer either.
globalThis.IntersectionObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
  takeRecords(): IntersectionObserverEntry[] {
    return [];
  }
} as unknown as typeof IntersectionObserver;

// A test ends once the editor's preparation its page started has finished:
// left running, it would go on after the page, and then jsdom, are gone. The
// limit is for a preparation that hangs: on a busy machine one took over a minute.
afterEach(async () => {
  const { shell } = await import('./start-app');
  for (let settled: Promise<void> | null = null; shell.controller && shell.controller.whenPrepared() !== settled; ) {
    settled = shell.controller.whenPrepared();
    await settled;
  }
}, 600_000);
