// Browser storage over memory handles and a fresh fake IndexedDB per test,
// with a stand-in for browser handles: they have permission states and no
// exclusive create, as picked files and folders do.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { DEFAULT_SETTINGS, type AppSettings, type SettingsStore } from '../../settings/settings-store';
import { MemoryFolderHandle, type PermissionMode, type WebFileHandle, type WebFolderHandle, type WebHandle } from './handles';
import { createBrowserStorage, type BrowserStorage } from './storage';
import { createBrowserTwins } from './twins';

export function memorySettings(initial: Partial<AppSettings> = {}): SettingsStore & { writes: Partial<AppSettings>[] } {
  let current: AppSettings = { ...DEFAULT_SETTINGS, ...initial };
  const writes: Partial<AppSettings>[] = [];
  return {
    writes,
    read: () => ({ ...current }),
    write(partial) {
      writes.push(partial);
      current = { ...current, ...partial };
      return { ...current };
    },
  };
}

export interface PermissionLog {
  state: string;
  requests: PermissionMode[];
}

/** Wraps a memory folder as a browser handle would look: permission members, no exclusive create. */
export function browserLikeFolder(inner: WebFolderHandle, permission: PermissionLog = { state: 'granted', requests: [] }): WebFolderHandle {
  const query = async () => permission.state;
  const request = async ({ mode }: { mode: PermissionMode }) => (permission.requests.push(mode), permission.state);
  const wrap = (handle: WebHandle): WebHandle =>
    handle.kind === 'directory' ? browserLikeFolder(handle, permission) : browserLikeFile(handle, permission);
  return {
    kind: 'directory',
    name: inner.name,
    queryPermission: query,
    requestPermission: request,
    async *values() {
      for await (const child of inner.values()) yield wrap(child);
    },
    getDirectoryHandle: async (name, options) => browserLikeFolder(await inner.getDirectoryHandle(name, options), permission),
    getFileHandle: async (name, options) => browserLikeFile(await inner.getFileHandle(name, options), permission),
    removeEntry: (name, options) => inner.removeEntry(name, options),
  };
}

export function browserLikeFile(inner: WebFileHandle, permission: PermissionLog = { state: 'granted', requests: [] }): WebFileHandle {
  return {
    kind: 'file',
    name: inner.name,
    queryPermission: async () => permission.state,
    requestPermission: async ({ mode }) => (permission.requests.push(mode), permission.state),
    getFile: () => inner.getFile(),
    createWritable: () => inner.createWritable(),
  };
}

export type Family = 'opfs' | 'indexeddb' | 'memory';
export const FAMILIES: Family[] = ['opfs', 'indexeddb', 'memory'];

/**
 * Storage whose Library lands in the given family: "opfs" is a browser-like
 * folder standing in for the origin-private file system, "indexeddb" the
 * private store, "memory" the page's memory folder.
 */
export function browserStorage(family: Family = 'indexeddb', settings = memorySettings()): BrowserStorage {
  const opfsRoot = browserLikeFolder(new MemoryFolderHandle('opfs'));
  return createBrowserStorage({
    settings,
    indexedDB: family === 'memory' ? undefined : new IDBFactory(),
    storageManager: family === 'opfs' ? { getDirectory: async () => opfsRoot } : {},
  });
}

export function browserTwins(family: Family = 'indexeddb', settings = memorySettings()) {
  return createBrowserTwins(browserStorage(family, settings));
}

/** Writes files (path inside the Library → text or bytes) into the Library; answers the root handle. */
export async function seedLibrary(storage: BrowserStorage, files: Record<string, string | Uint8Array>): Promise<WebFolderHandle> {
  const root = await storage.openLibraryRoot();
  for (const [path, contents] of Object.entries(files)) {
    const segments = path.split('/');
    let folder = root;
    for (const segment of segments.slice(0, -1)) folder = await folder.getDirectoryHandle(segment, { create: true });
    const file = await folder.getFileHandle(segments[segments.length - 1], { create: true });
    const stream = await file.createWritable();
    await stream.write(contents);
    await stream.close();
  }
  return root;
}

/** The text of a file inside the Library, or null when it does not exist. */
export async function libraryText(storage: BrowserStorage, path: string): Promise<string | null> {
  const bytes = await libraryBytes(storage, path);
  return bytes && new TextDecoder().decode(bytes);
}

export async function libraryBytes(storage: BrowserStorage, path: string): Promise<Uint8Array | null> {
  try {
    const segments = path.split('/');
    let folder = await storage.openLibraryRoot();
    for (const segment of segments.slice(0, -1)) folder = await folder.getDirectoryHandle(segment);
    return new Uint8Array(await (await (await folder.getFileHandle(segments[segments.length - 1])).getFile()).arrayBuffer());
  } catch {
    return null;
  }
}

/** Every entry name below a folder, "/"-joined, sorted (hidden ones included). */
export async function listing(folder: WebFolderHandle, prefix = ''): Promise<string[]> {
  const names: string[] = [];
  for await (const child of folder.values()) {
    const path = prefix + child.name;
    if (child.kind === 'directory') names.push(...(await listing(child, `${path}/`)));
    else names.push(path);
  }
  return names.sort();
}
