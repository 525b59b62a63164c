import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { browserRestoreDecision, storedBrowserDocument } from '../browser-continuation';
import { FAMILIES, type PermissionLog, browserLikeFile, browserLikeFolder, browserStorage, browserTwins, libraryText, listing, memorySettings, seedLibrary } from './browser-fixture';
import { MemoryFileHandle, MemoryFolderHandle, type WebFolderHandle } from './handles';
import { createBrowserStorage, selectBrowserStorage } from './storage';

const failingWrites = (): WebFolderHandle => {
  const folder = new MemoryFolderHandle('full');
  const getFileHandle = folder.getFileHandle.bind(folder);
  folder.getFileHandle = async (name, options) => {
    const file = await getFileHandle(name, options);
    file.createWritable = async () => Promise.reject(new Error('QuotaExceededError'));
    return file;
  };
  return folder;
};

describe('storage selection', () => {
  const memory = new MemoryFolderHandle('Brindlemar');
  const probe = async (folder: WebFolderHandle) => folder !== memory && (await folder.getFileHandle('x', { create: true }).then(async (file) => {
    const stream = await file.createWritable();
    await stream.write('ok');
    await stream.close();
    return true;
  }).catch(() => false));
  const opfs = new MemoryFolderHandle('opfs');
  const idb = new MemoryFolderHandle('idb');

  it.each([
    ['a remembered root that answers', { restore: async () => opfs }, 'opfs', opfs],
    ['no origin-private store', { openIndexedDb: async () => idb }, 'indexeddb', idb],
    ['neither store', {}, 'memory', memory],
    ['a failing probe write passes on', { openOpfs: async () => failingWrites(), openIndexedDb: async () => idb }, 'indexeddb', idb],
    ['a throwing opener passes on', { openOpfs: () => Promise.reject(new Error('SecurityError')), openIndexedDb: async () => idb }, 'indexeddb', idb],
  ])('%s', async (_case, candidates, kind, handle) => {
    const choice = await selectBrowserStorage({ ...candidates, createMemory: () => memory, probe });
    expect(choice).toEqual({ handle, kind, durable: kind !== 'memory' });
  });

  it('forgets a stale remembered root and goes on with the origin-private store', async () => {
    const forgetRestored = vi.fn(async () => undefined);
    const choice = await selectBrowserStorage({
      restore: async () => failingWrites(),
      forgetRestored,
      openOpfs: async () => opfs,
      createMemory: () => memory,
      probe,
    });
    expect(forgetRestored).toHaveBeenCalledOnce();
    expect(choice.handle).toBe(opfs);
  });

  it('needs memory creation and a probe', async () => {
    await expect(selectBrowserStorage({ createMemory: () => memory })).rejects.toThrow(
      'Browser storage selection requires memory creation and a writable probe',
    );
  });

  it.each(FAMILIES)('opens the Library in %s storage and leaves no probe file', async (family) => {
    const twins = browserTwins(family);
    expect(await twins.getBrowserLibraryStatus()).toEqual({ kind: family, durable: family !== 'memory' });
    expect(await listing(await twins.storage.openLibraryRoot())).toEqual([]);
  });

  it('falls back to memory when the database cannot be opened', async () => {
    const factory = new IDBFactory();
    factory.open = () => {
      throw new Error('InvalidStateError');
    };
    const storage = createBrowserStorage({ settings: memorySettings(), indexedDB: factory });
    await storage.openLibraryRoot();
    expect(storage.libraryStorageKind).toBe('memory');
  });
});

describe('names of new entries', () => {
  it.each(FAMILIES)('reserves free names in %s storage without touching existing files', async (family) => {
    const storage = browserStorage(family);
    const root = await seedLibrary(storage, { 'notes.md': 'one', 'notes-1.md': 'two', 'taken.md/inner.md': 'folder', '.env': 'secret' });
    const reserve = (name: string) => storage.reserveFileName(root, 'web:/Browser Library', name);
    expect((await reserve('notes.md')).path).toBe('web:/Browser Library/notes-2.md');
    expect((await reserve('.env')).path).toBe('web:/Browser Library/.env-1');
    expect((await reserve('taken.md')).path).toBe('web:/Browser Library/taken-1.md');
    // Two reservations at once never get the same name.
    const both = await Promise.all([reserve('same.md'), reserve('same.md')]);
    expect(both.map((entry) => entry.path).sort()).toEqual(['web:/Browser Library/same-1.md', 'web:/Browser Library/same.md']);
    expect(await libraryText(storage, 'notes.md')).toBe('one');
    expect(await libraryText(storage, 'notes-1.md')).toBe('two');
    expect(await libraryText(storage, 'taken.md/inner.md')).toBe('folder');
  });

  it.each(FAMILIES)('creating a file that exists keeps its contents in %s storage', async (family) => {
    const storage = browserStorage(family);
    const root = await seedLibrary(storage, { 'kept.md': 'text' });
    await root.getFileHandle('kept.md', { create: true });
    expect(await libraryText(storage, 'kept.md')).toBe('text');
  });

  it('ends a reservation on a failure other than not-found', async () => {
    const storage = browserStorage('opfs');
    const folder = browserLikeFolder(new MemoryFolderHandle('f'));
    folder.getFileHandle = () => Promise.reject(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
    await expect(storage.reserveFileName(folder, 'web:/f', 'a.md')).rejects.toThrow('denied');
  });

  it('suffixes picked files and reserved top-level names', async () => {
    const storage = browserStorage();
    const picked = () => browserLikeFile(new MemoryFileHandle('notes.md'));
    expect(await storage.registerPickedFile(picked())).toBe('web:/Open files/notes.md');
    expect(await storage.registerPickedFile(picked())).toBe('web:/Open files/notes-2.md');
    expect(await storage.reserveTopLevelFolder('Browser Library')).toBe('web:/Browser Library 2');
    storage.folderHandles.set('web:/Notes', new MemoryFolderHandle('Notes'));
    expect(await storage.reserveTopLevelFolder('Notes')).toBe('web:/Notes 2');
    expect(await storage.reserveTopLevelFolder('a/b')).toBe('web:/a_b');
  });
});

describe('handles of the private and memory stores', () => {
  it('a private folder exists once a file lies below it', async () => {
    const storage = browserStorage('indexeddb');
    const root = await storage.openLibraryRoot();
    await expect(root.getDirectoryHandle('Drafts')).rejects.toMatchObject({ name: 'NotFoundError', message: 'Directory not found' });
    const drafts = await root.getDirectoryHandle('Drafts', { create: true });
    await (await drafts.getFileHandle('a.md', { create: true })).createWritable().then(async (w) => (await w.write('x'), w.close()));
    expect(await listing(await root.getDirectoryHandle('Drafts'))).toEqual(['a.md']);
    await expect(root.removeEntry('missing.md')).rejects.toMatchObject({ name: 'NotFoundError', message: 'Entry not found' });
    await root.removeEntry('Drafts', { recursive: true });
    expect(await listing(root)).toEqual([]);
  });

  it('a memory folder with children is removed only recursively', async () => {
    const folder = new MemoryFolderHandle('f');
    await (await folder.getDirectoryHandle('sub', { create: true })).getFileHandle('a.md', { create: true });
    await expect(folder.removeEntry('sub')).rejects.toMatchObject({ name: 'InvalidModificationError', message: 'Directory is not empty' });
    await folder.removeEntry('sub', { recursive: true });
    await expect(folder.getDirectoryHandle('sub')).rejects.toMatchObject({ name: 'NotFoundError' });
  });
});

describe('reading, writing and the Library members', () => {
  it('a remembered file waiting for permission is reported for reconnection without a prompt', async () => {
    const permission = { state: 'prompt', requests: [] };
    const twins = browserTwins();
    const path = await twins.storage.registerPickedFile(browserLikeFile(new MemoryFileHandle('notes.md'), permission));
    const read = await twins.readFileForStartup(path);
    expect(read).toEqual({ ok: false, needsPermission: true, permission: 'prompt', error: 'File access was not granted.' });
    expect(permission.requests).toEqual([]);
    expect(browserRestoreDecision(read)).toBe('reconnect');
  });

  it('a read that may ask does ask', async () => {
    const twins = browserTwins();
    const permission: PermissionLog = { state: 'denied', requests: [] };
    const path = await twins.storage.registerPickedFile(browserLikeFile(new MemoryFileHandle('a.md'), permission));
    expect(await twins.readFile(path)).toMatchObject({ ok: false, needsPermission: false, permission: 'denied' });
    expect(permission.requests).toEqual(['read']);
  });

  it('drafts are kept in the Library and become the document to continue with', async () => {
    const settings = memorySettings();
    const twins = browserTwins('indexeddb', settings);
    await seedLibrary(twins.storage, { 'Drafts/Idea.md': 'old' });
    const draft = await twins.createBrowserDraft('Idea.md', '# Idea');
    expect(draft).toEqual({ path: 'web:/Browser Library/Drafts/Idea-1.md', storage: 'indexeddb' });
    expect(settings.writes.at(-1)).toEqual({
      browserLastDocument: draft.path,
      browserLastPrivateDocument: draft.path,
      lastFolder: 'web:/Browser Library',
    });
    expect(await twins.readFile(draft.path)).toEqual({ ok: true, content: '# Idea', storage: 'indexeddb' });
    expect(await twins.writeFile(draft.path, '# Idea 2')).toEqual({ ok: true, storage: 'indexeddb' });
    expect(await twins.fileVersion(draft.path)).toMatchObject({ size: 8 });
    expect(await twins.deleteBrowserPrivateFile(draft.path)).toEqual({ mode: 'deleted' });
    expect(await twins.readFile(draft.path)).toEqual({ ok: false, error: 'The browser file handle is no longer available.' });
  });

  it.each([
    ['deleteBrowserPrivateFile', 'web:/Open files/notes.md', 'Only a private Brindlemar Light draft can be deleted here.'],
    ['forgetBrowserFile', 'web:/Browser Library/Drafts', 'This file is no longer available to Brindlemar.'],
    ['forgetBrowserFile', '/home/a.md', 'Only browser file access can be removed here.'],
    ['reconnectBrowserFolder', '/home', 'Only browser folders can be reconnected here.'],
    ['reconnectBrowserFolder', 'web:/Gone', 'Choose the folder again to reconnect it.'],
  ] as const)('%s(%s) is refused', async (member, path, error) => {
    const twins = browserTwins();
    const answer = await Promise.resolve(twins[member](path)).catch((failure: Error) => ({ ok: false, error: failure.message }));
    expect(answer).toEqual({ ok: false, error });
  });

  it('the continuation settings name the last document and, inside the Library, the private one', () => {
    expect(storedBrowserDocument({ browserLastDocument: null, browserLastPrivateDocument: 'web:/Browser Library/a.md' })).toBe('web:/Browser Library/a.md');
    expect(browserRestoreDecision({ ok: false })).toBe('unavailable');
    expect(browserRestoreDecision({ ok: true })).toBe('restore');
  });

  it('names a downloaded copy after the document', async () => {
    const download = vi.fn();
    const twins = (await import('./twins')).createBrowserTwins(browserStorage(), { download });
    expect(await twins.downloadMarkdownCopy('web:/Open files/a:b', 'x')).toEqual({ ok: true, filename: 'a_b.md' });
    expect(await twins.downloadMarkdownCopy('', 'x')).toEqual({ ok: true, filename: 'Untitled.md' });
    expect(download.mock.calls[0][1]).toBe('a_b.md');
  });
});
