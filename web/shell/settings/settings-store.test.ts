import { describe, expect, test } from 'vitest';
import { DEFAULT_SETTINGS, createSettingsStore, ensureDeviceId, withLibraryRoot, withRecentFile, type AppSettings } from './settings-store';

/** A storage whose operations can be made to fail. */
function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const control = { failReads: false, failWrites: false };
  const storage = {
    getItem(key: string) {
      if (control.failReads) throw new Error('denied');
      return items.get(key) ?? null;
    },
    setItem(key: string, value: string) {
      if (control.failWrites) throw new Error('quota');
      items.set(key, value);
    },
  };
  return { storage, items, control };
}

const store = (storage: ReturnType<typeof memoryStorage>['storage'] | null) =>
  createSettingsStore({ storage, key: 'brindlemar-settings', legacyKey: 'quillmere-settings', defaults: DEFAULT_SETTINGS });

describe('settings store', () => {
  test('first read migrates the legacy key over the defaults and leaves it alone', () => {
    const legacy = JSON.stringify({ theme: 'dark', typography: { size: 18 } });
    const { storage, items } = memoryStorage({ 'quillmere-settings': legacy });
    const settings = store(storage).read();
    expect(settings).toEqual({ ...DEFAULT_SETTINGS, theme: 'dark', typography: { size: 18 } });
    expect(JSON.parse(items.get('brindlemar-settings')!)).toEqual(settings);
    expect(items.get('quillmere-settings')).toBe(legacy);
  });

  test('the legacy key is ignored once the main key is stored', () => {
    const { storage } = memoryStorage({ 'brindlemar-settings': '{"theme":"sepia"}', 'quillmere-settings': '{"theme":"dark","autosave":true}' });
    expect(store(storage).read()).toMatchObject({ theme: 'sepia', autosave: false });
  });

  test('a write keeps every default and the new value', () => {
    const { storage, items } = memoryStorage();
    const settings = store(storage);
    settings.write({ autosave: true });
    expect(settings.read()).toEqual({ ...DEFAULT_SETTINGS, autosave: true });
    expect(JSON.parse(items.get('brindlemar-settings')!).autosave).toBe(true);
  });

  test('copies handed out do not change the store', () => {
    const settings = store(memoryStorage().storage);
    const copy = settings.read();
    copy.theme = 'changed';
    expect(settings.read().theme).toBe('light');
  });

  test('text that is no JSON gives the defaults; the next write replaces it', () => {
    const { storage, items } = memoryStorage({ 'brindlemar-settings': '{broken' });
    const settings = store(storage);
    expect(settings.read()).toEqual(DEFAULT_SETTINGS);
    settings.write({ theme: 'dark' });
    expect(JSON.parse(items.get('brindlemar-settings')!)).toEqual({ ...DEFAULT_SETTINGS, theme: 'dark' });
  });

  test('a refused write throws; the page works from memory, and writes retry', () => {
    const { storage, items, control } = memoryStorage();
    const settings = store(storage);
    control.failWrites = true;
    expect(() => settings.write({ theme: 'dark' })).toThrow('quota');
    expect(settings.read().theme).toBe('dark');
    items.set('brindlemar-settings', '{"theme":"from another page"}');
    expect(settings.read().theme).toBe('dark');
    control.failWrites = false;
    settings.write({ autosave: true });
    expect(JSON.parse(items.get('brindlemar-settings')!)).toMatchObject({ theme: 'dark', autosave: true });
  });

  test('without storage, reads give the defaults and writes stay in memory', () => {
    const settings = store(null);
    expect(settings.read()).toEqual(DEFAULT_SETTINGS);
    expect(settings.write({ lastFolder: '/notes' }).lastFolder).toBe('/notes');
    expect(settings.read().lastFolder).toBe('/notes');
  });

  test('a value written by another page is seen at the next read', () => {
    const { storage, items } = memoryStorage();
    const settings = store(storage);
    settings.read();
    items.set('brindlemar-settings', JSON.stringify({ ...DEFAULT_SETTINGS, theme: 'night' }));
    expect(settings.read().theme).toBe('night');
  });
});

test('library roots keep the last eight in the order first added', () => {
  let settings: AppSettings = { ...DEFAULT_SETTINGS };
  for (const folder of ['/1', '/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9', '/4']) {
    settings = { ...settings, ...withLibraryRoot(settings, folder) };
  }
  expect(settings.libraryRoots).toEqual(['/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9']);
  expect(settings.lastFolder).toBe('/4');
});

test('recent files: newest first, no duplicates, at most twelve', () => {
  let settings: AppSettings = { ...DEFAULT_SETTINGS };
  for (let n = 1; n <= 13; n++) settings = { ...settings, ...withRecentFile(settings, `/d${n}.md`) };
  settings = { ...settings, ...withRecentFile(settings, '/d5.md') };
  expect(settings.recentFiles).toHaveLength(12);
  expect(settings.recentFiles.slice(0, 3)).toEqual(['/d5.md', '/d13.md', '/d12.md']);
  expect(settings.recentFiles).not.toContain('/d1.md');
  expect(settings.recentFiles.filter((path) => path === '/d5.md')).toHaveLength(1);
});

test('a device id is created once and then kept', () => {
  const { storage, items } = memoryStorage();
  const settings = store(storage);
  const id = ensureDeviceId(settings);
  expect(id).toMatch(/^[0-9a-f-]{36}$/);
  expect(JSON.parse(items.get('brindlemar-settings')!).deviceId).toBe(id);
  expect(ensureDeviceId(settings)).toBe(id);
});
