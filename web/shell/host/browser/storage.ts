// Where the Browser Library keeps its files, the registries of handles reached
// on this page, and the helpers every browser twin builds on: resolving web
// paths, permissions, writes, and names for new entries.
import { normalizeWebPath } from '../../../core/paths';
import type { SettingsStore } from '../../settings/settings-store';
import { BROWSER_LIBRARY } from '../browser-continuation';
import { createHandlesDatabase, type HandlesDatabase } from './handles-db';
import { createLastingStorage, type PersistenceManager } from './lasting-storage';
import {
  MemoryFileHandle,
  MemoryFolderHandle,
  hasExclusiveCreate,
  isNotFound,
  sanitizeEntryName,
  splitExtension,
  writeThroughWritable,
  type PermissionAnswer,
  type PermissionMode,
  type WebFileHandle,
  type WebFolderHandle,
  type WebHandle,
  type WriteData,
} from './handles';
import { PrivateFileHandle, PrivateFolderHandle } from './private-handles';

export type StorageKind = 'opfs' | 'indexeddb' | 'memory';

export interface StorageChoice {
  handle: WebFolderHandle;
  kind: StorageKind;
  durable: boolean;
}

type FolderSource = (() => Promise<WebFolderHandle | null | undefined>) | undefined;

export interface StorageCandidates {
  restore?: FolderSource;
  forgetRestored?: () => Promise<void>;
  openOpfs?: FolderSource;
  openIndexedDb?: FolderSource;
  createMemory?: () => WebFolderHandle;
  probe?: (folder: WebFolderHandle) => Promise<boolean>;
}

/** The first usable store: a remembered folder, the origin-private file system, the database, else memory. */
export async function selectBrowserStorage(candidates: StorageCandidates): Promise<StorageChoice> {
  const { createMemory, probe } = candidates;
  if (!createMemory || !probe) throw new Error('Browser storage selection requires memory creation and a writable probe');
  const usable = async (source: FolderSource) => {
    try {
      const handle = await source?.();
      return handle && (await probe(handle)) ? handle : null;
    } catch {
      return null;
    }
  };
  const restored = await usable(candidates.restore);
  if (restored) return { handle: restored, kind: 'opfs', durable: true };
  await candidates.forgetRestored?.().catch(() => undefined);
  const opfs = await usable(candidates.openOpfs);
  if (opfs) return { handle: opfs, kind: 'opfs', durable: true };
  const indexedDb = await usable(candidates.openIndexedDb);
  if (indexedDb) return { handle: indexedDb, kind: 'indexeddb', durable: true };
  return { handle: createMemory(), kind: 'memory', durable: false };
}

/** A random identifier: a UUID when the browser offers one. */
export function randomId(crypto: Partial<Crypto> | undefined = globalThis.crypto): string {
  return crypto?.randomUUID ? crypto.randomUUID() : `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

const TOP_LEVEL_RESERVED = new Set(['Browser Library', 'Open files', 'Saved files', 'References', 'Launched files']);

export interface BrowserStorageEnvironment {
  settings: SettingsStore;
  /** The browser's IndexedDB; absent when it has none. */
  indexedDB?: IDBFactory;
  /** The browser's storage manager (origin-private file system, persistence). */
  storageManager?: { getDirectory?: () => Promise<unknown> } & PersistenceManager;
  crypto?: Partial<Crypto>;
}

export type BrowserStorage = ReturnType<typeof createBrowserStorage>;

export function createBrowserStorage(env: BrowserStorageEnvironment) {
  const db: HandlesDatabase = createHandlesDatabase(env.indexedDB);
  const fileHandles = new Map<string, WebFileHandle>();
  const folderHandles = new Map<string, WebFolderHandle>();
  let libraryStorageKind: StorageKind | 'unknown' = 'unknown';
  const lasting = createLastingStorage(env.storageManager);
  let memoryRoot: MemoryFolderHandle | undefined;
  // Browser handles cannot create a file only when its name is free, so the
  // page's reservations take turns.
  let reservations: Promise<unknown> = Promise.resolve();

  /** Browser handles are kept across visits; the private and memory stores' handles are not. */
  function rememberHandle(path: string, handle: WebHandle): Promise<void> {
    const ours = [MemoryFileHandle, MemoryFolderHandle, PrivateFileHandle, PrivateFolderHandle].some((kind) => handle instanceof kind);
    return ours ? Promise.resolve() : db.rememberHandle(path, handle);
  }

  async function ensurePermission(handle: WebHandle, mode: PermissionMode): Promise<boolean> {
    if (!handle.queryPermission) return true;
    try {
      if ((await handle.queryPermission({ mode })) === 'granted') return true;
      return handle.requestPermission ? (await handle.requestPermission({ mode })) === 'granted' : false;
    } catch {
      return false;
    }
  }

  /** The permission state without asking the user. */
  async function queryPermissionState(handle: WebHandle, mode: PermissionMode): Promise<PermissionAnswer> {
    if (!handle.queryPermission) return 'granted';
    try {
      const answer = await handle.queryPermission({ mode });
      return answer === 'granted' || answer === 'prompt' || answer === 'denied' ? answer : 'denied';
    } catch {
      return 'denied';
    }
  }

  async function writeWithPermission(handle: WebFileHandle, data: WriteData): Promise<void> {
    if (!(await ensurePermission(handle, 'readwrite'))) throw new Error('Write access was not granted');
    await writeThroughWritable(handle, data);
  }

  async function probe(folder: WebFolderHandle): Promise<boolean> {
    const name = `.brindlemar-storage-check-${randomId(env.crypto)}.tmp`;
    let created = false;
    try {
      const file = await folder.getFileHandle(name, { create: true });
      created = true;
      await writeWithPermission(file, 'ok');
      return (await file.getFile()).size === 2;
    } catch {
      return false;
    } finally {
      if (created) await folder.removeEntry(name).catch(() => undefined);
    }
  }

  let opening: Promise<WebFolderHandle> | undefined;
  function openLibraryRoot(): Promise<WebFolderHandle> {
    const open = folderHandles.get(BROWSER_LIBRARY);
    if (open) return Promise.resolve(open);
    opening ??= (async () => {
      const choice = await selectBrowserStorage({
        restore: async () => {
          const handle = await db.recallHandle(BROWSER_LIBRARY);
          return handle?.kind === 'directory' ? handle : null;
        },
        forgetRestored: () => db.forgetHandle(BROWSER_LIBRARY),
        openOpfs: env.storageManager?.getDirectory
          ? async () => ((await env.storageManager!.getDirectory!()) as WebFolderHandle).getDirectoryHandle('Brindlemar', { create: true })
          : undefined,
        openIndexedDb: async () => ((await db.open()) ? new PrivateFolderHandle(db, '', 'Brindlemar') : null),
        createMemory: () => (memoryRoot ??= new MemoryFolderHandle('Brindlemar')),
        probe,
      });
      libraryStorageKind = choice.kind;
      folderHandles.set(BROWSER_LIBRARY, choice.handle);
      await rememberHandle(BROWSER_LIBRARY, choice.handle);
      return choice.handle;
    })().finally(() => (opening = undefined));
    return opening;
  }

  /** The folder registered or remembered at `path`. */
  async function knownFolder(path: string): Promise<WebFolderHandle | null> {
    const registered = folderHandles.get(path);
    if (registered) return registered;
    const remembered = await db.recallHandle(path);
    return remembered?.kind === 'directory' ? remembered : null;
  }

  /** The ancestors of a web path from the nearest to the top-level folder. */
  function ancestors(path: string): string[] {
    const segments = path.slice('web:/'.length).split('/');
    const list: string[] = [];
    for (let count = segments.length - 1; count >= 1; count -= 1) list.push(`web:/${segments.slice(0, count).join('/')}`);
    return list;
  }

  async function resolveWebHandle(path: string, kind: 'file'): Promise<WebFileHandle | null>;
  async function resolveWebHandle(path: string, kind: 'directory'): Promise<WebFolderHandle | null>;
  async function resolveWebHandle(rawPath: string, kind: 'file' | 'directory'): Promise<WebHandle | null> {
    const path = normalizeWebPath(rawPath);
    const registry: Map<string, WebHandle> = kind === 'file' ? fileHandles : folderHandles;
    const registered = registry.get(path);
    if (registered) return registered;
    if (path === BROWSER_LIBRARY || path.startsWith(`${BROWSER_LIBRARY}/`)) {
      await openLibraryRoot();
      if (registry.get(path)) return registry.get(path)!;
    }
    const remembered = await db.recallHandle(path);
    if (remembered?.kind === kind) {
      registry.set(path, remembered);
      return remembered;
    }
    for (const ancestor of ancestors(path)) {
      const start = await knownFolder(ancestor);
      if (!start) continue;
      folderHandles.set(ancestor, start);
      try {
        const rest = path.slice(ancestor.length + 1).split('/');
        let folder = start;
        let folderPath = ancestor;
        for (const segment of rest.slice(0, -1)) {
          folder = await folder.getDirectoryHandle(segment);
          folderPath += `/${segment}`;
          folderHandles.set(folderPath, folder);
        }
        const last = rest[rest.length - 1];
        if (kind === 'file') fileHandles.set(path, await folder.getFileHandle(last));
        else folderHandles.set(path, await folder.getDirectoryHandle(last));
        return registry.get(path)!;
      } catch {
        // Try a folder further up.
      }
    }
    return null;
  }

  /** Whether a file or folder named `name` exists; only a not-found answer means no. */
  async function entryExists(folder: WebFolderHandle, name: string): Promise<boolean> {
    for (const lookup of [() => folder.getFileHandle(name), () => folder.getDirectoryHandle(name)]) {
      try {
        await lookup();
        return true;
      } catch (error) {
        // A lookup of the other kind names an entry that exists.
        if (error instanceof Error && error.name === 'TypeMismatchError') return true;
        if (!isNotFound(error)) throw error;
      }
    }
    return false;
  }

  /** A new empty file named `name`, or null when the name is taken. */
  function createExclusively(folder: WebFolderHandle, name: string): Promise<WebFileHandle | null> {
    if (hasExclusiveCreate(folder)) return folder.createFileExclusive(name);
    const turn = reservations.then(async () => ((await entryExists(folder, name)) ? null : folder.getFileHandle(name, { create: true })));
    reservations = turn.catch(() => undefined);
    return turn;
  }

  /** Creates the first free name of notes.md, notes-1.md, notes-2.md … in `folder`. */
  async function reserveFileName(folder: WebFolderHandle, folderPath: string, name: string): Promise<{ handle: WebFileHandle; path: string }> {
    const clean = sanitizeEntryName(name);
    const { base, extension } = splitExtension(clean);
    for (let n = 0; n < 10_000; n += 1) {
      const candidate = n === 0 ? clean : `${base}-${n}${extension}`;
      const handle = await createExclusively(folder, candidate);
      if (!handle) continue;
      const path = `${folderPath}/${candidate}`;
      fileHandles.set(path, handle);
      return { handle, path };
    }
    throw new Error('Could not choose an available file name');
  }

  async function libraryFolder(name: string): Promise<{ handle: WebFolderHandle; path: string }> {
    const root = await openLibraryRoot();
    const handle = await root.getDirectoryHandle(name, { create: true });
    const path = `${BROWSER_LIBRARY}/${name}`;
    folderHandles.set(path, handle);
    return { handle, path };
  }

  /** Copies a file the browser handed over into a Library folder; answers its new web path. */
  async function importIntoLibrary(file: { name: string; arrayBuffer(): Promise<ArrayBuffer> }, folderName = 'Imported'): Promise<string> {
    const folder = await libraryFolder(folderName);
    const { handle, path } = await reserveFileName(folder.handle, folder.path, file.name || 'Untitled.md');
    await writeWithPermission(handle, await file.arrayBuffer());
    void lasting.ask();
    return path;
  }

  /** Registers a picked file under a flat folder ("Open files" …); a second notes.md becomes notes-2.md. */
  async function registerPickedFile(handle: WebFileHandle, label = 'Open files'): Promise<string> {
    const folder = `web:/${sanitizeEntryName(label, 'Open files')}`;
    const name = sanitizeEntryName(handle.name);
    const { base, extension } = splitExtension(name);
    let path = `${folder}/${name}`;
    for (let n = 2; fileHandles.has(path) || (await db.recallHandle(path)); n += 1) path = `${folder}/${base}-${n}${extension}`;
    fileHandles.set(path, handle);
    await rememberHandle(path, handle);
    return path;
  }

  /** A free top-level web path for a picked folder: Notes, then Notes 2, Notes 3 … */
  async function reserveTopLevelFolder(name: string): Promise<string> {
    const base = sanitizeEntryName(name, 'Folder');
    const taken = async (candidate: string) =>
      TOP_LEVEL_RESERVED.has(candidate.slice('web:/'.length)) ||
      folderHandles.has(candidate) ||
      fileHandles.has(candidate) ||
      [...fileHandles.keys()].some((path) => path.startsWith(`${candidate}/`)) ||
      (await db.recallHandle(candidate)) !== null;
    let candidate = `web:/${base}`;
    for (let n = 2; await taken(candidate); n += 1) candidate = `web:/${base} ${n}`;
    return candidate;
  }

  return {
    db,
    settings: env.settings,
    /** Asked when a draft or an import is first saved into the Library. */
    lasting,
    crypto: env.crypto,
    fileHandles,
    folderHandles,
    get libraryStorageKind() {
      return libraryStorageKind;
    },
    openLibraryRoot,
    rememberHandle,
    ensurePermission,
    queryPermissionState,
    writeWithPermission,
    resolveWebHandle,
    reserveFileName,
    libraryFolder,
    importIntoLibrary,
    registerPickedFile,
    reserveTopLevelFolder,
    ancestors,
    knownFolder,
  };
}
