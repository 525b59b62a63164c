// The database "brindlemar-web-handles": the browser handles the user granted
// (so they survive a reload) and the files of the private Library store.
// Failures are absorbed (empty answers, ignored writes) except when private
// files are written or deleted.
import { notFound, type WebHandle } from './handles';

const DB_NAME = 'brindlemar-web-handles';
const DB_VERSION = 2;
const HANDLES = 'handles';
const PRIVATE_FILES = 'private-files';

export interface HandleRecord {
  path: string;
  kind: 'file' | 'directory';
  handle: WebHandle;
}

export interface PrivateFileRecord {
  path: string;
  contents: Uint8Array;
  modified: number;
}

function settle<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('Private browser storage failed'));
  });
}

/** Keys equal to `path` or below it: the range from "path/" up to (not including) "path0". */
function underRange(path: string): IDBKeyRange | undefined {
  return path === '' ? undefined : IDBKeyRange.bound(`${path}/`, `${path}0`, false, true);
}

export type HandlesDatabase = ReturnType<typeof createHandlesDatabase>;

/** One connection per page, opened on first use; none when the browser has no IndexedDB or the open fails. */
export function createHandlesDatabase(factory: IDBFactory | undefined) {
  let opening: Promise<IDBDatabase | null> | undefined;

  function open(): Promise<IDBDatabase | null> {
    opening ??= new Promise((resolve) => {
      if (!factory) return resolve(null);
      try {
        const request = factory.open(DB_NAME, DB_VERSION);
        request.onupgradeneeded = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains(HANDLES)) db.createObjectStore(HANDLES, { keyPath: 'path' });
          if (!db.objectStoreNames.contains(PRIVATE_FILES)) db.createObjectStore(PRIVATE_FILES, { keyPath: 'path' });
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => resolve(null);
        request.onblocked = () => resolve(null);
      } catch {
        resolve(null);
      }
    });
    return opening;
  }

  /** A read in one transaction; any failure gives `fallback`. */
  async function read<T>(store: string, work: (objects: IDBObjectStore) => IDBRequest, fallback: T): Promise<T> {
    try {
      const db = await open();
      if (!db || !db.objectStoreNames.contains(store)) return fallback;
      return ((await settle(work(db.transaction(store, 'readonly').objectStore(store)))) as T) ?? fallback;
    } catch {
      return fallback;
    }
  }

  /**
   * Runs `work` in one read-write transaction of the private store and answers
   * what it answered once the transaction committed.
   */
  async function writePrivate<T>(
    work: (objects: IDBObjectStore, done: (value: T) => void, fail: (error: Error) => void) => void,
  ): Promise<T> {
    const db = await open();
    if (!db || !db.objectStoreNames.contains(PRIVATE_FILES)) throw new Error('Private browser storage is unavailable');
    return new Promise<T>((resolve, reject) => {
      const transaction = db.transaction(PRIVATE_FILES, 'readwrite');
      let answer: T;
      let failure: unknown;
      transaction.oncomplete = () => resolve(answer);
      transaction.onerror = () => reject(failure ?? transaction.error ?? new Error('Private browser storage failed'));
      transaction.onabort = () => reject(failure ?? transaction.error ?? new Error('Private browser storage was cancelled'));
      const fail = (error: unknown) => {
        failure = error;
        transaction.abort();
      };
      try {
        work(transaction.objectStore(PRIVATE_FILES), (value) => (answer = value), fail);
      } catch (error) {
        fail(error);
      }
    });
  }

  const record = (path: string, contents: Uint8Array): PrivateFileRecord => ({ path, contents, modified: Date.now() });

  return {
    open,

    async rememberHandle(path: string, handle: WebHandle): Promise<void> {
      try {
        const db = await open();
        if (!db) return;
        await settle(db.transaction(HANDLES, 'readwrite').objectStore(HANDLES).put({ path, kind: handle.kind, handle }));
      } catch {
        // A handle the browser cannot keep is simply not restored next time.
      }
    },
    async forgetHandle(path: string): Promise<void> {
      try {
        const db = await open();
        if (db) await settle(db.transaction(HANDLES, 'readwrite').objectStore(HANDLES).delete(path));
      } catch {
        // Nothing remembered is nothing to forget.
      }
    },
    async recallHandle(path: string): Promise<WebHandle | null> {
      const found = await read<HandleRecord | null>(HANDLES, (objects) => objects.get(path), null);
      return found?.handle ?? null;
    },
    async recallHandlesUnder(folder: string): Promise<HandleRecord[]> {
      return read<HandleRecord[]>(HANDLES, (objects) => objects.getAll(underRange(folder)), []);
    },

    async readPrivate(path: string): Promise<PrivateFileRecord | null> {
      return read<PrivateFileRecord | null>(PRIVATE_FILES, (objects) => objects.get(path), null);
    },
    /** The stored paths below `folder` (all of them for the Library root), keys only. */
    async privatePathsUnder(folder: string): Promise<string[]> {
      return read<string[]>(PRIVATE_FILES, (objects) => objects.getAllKeys(underRange(folder)), []);
    },
    async hasPrivate(path: string): Promise<boolean> {
      return (await read<IDBValidKey | null>(PRIVATE_FILES, (objects) => objects.getKey(path), null)) !== null;
    },
    async hasPrivateUnder(folder: string): Promise<boolean> {
      return (await read<IDBValidKey | null>(PRIVATE_FILES, (objects) => objects.getKey(underRange(folder)!), null)) !== null;
    },
    writePrivate: (path: string, contents: Uint8Array) =>
      writePrivate<void>((objects) => void objects.put(record(path, contents))),
    /** Adds an empty record unless one exists; an existing file keeps its bytes. */
    ensurePrivate: (path: string) =>
      writePrivate<void>((objects) => {
        const existing = objects.getKey(path);
        existing.onsuccess = () => {
          if (existing.result === undefined) objects.add(record(path, new Uint8Array(0)));
        };
      }),
    /** Adds an empty record only when nothing lies at or below `path`; answers whether it did. */
    createPrivateExclusive: (path: string) =>
      writePrivate<boolean>((objects, done) => {
        const here = objects.getKey(path);
        here.onsuccess = () => {
          if (here.result !== undefined) return done(false);
          const below = objects.getKey(underRange(path)!);
          below.onsuccess = () => {
            if (below.result !== undefined) return done(false);
            objects.add(record(path, new Uint8Array(0)));
            done(true);
          };
        };
      }),
    /** Deletes `path` and, when recursive, everything below it, in one transaction. */
    deletePrivate: (path: string, recursive: boolean) =>
      writePrivate<void>((objects, _done, fail) => {
        const here = objects.getKey(path);
        here.onsuccess = () => {
          const found = here.result !== undefined;
          if (found) objects.delete(path);
          if (!recursive) {
            if (!found) fail(notFound('Entry not found'));
            return;
          }
          const below = objects.getAllKeys(underRange(path)!);
          below.onsuccess = () => {
            if (!found && below.result.length === 0) return fail(notFound('Entry not found'));
            for (const key of below.result) objects.delete(key);
          };
        };
      }),
  };
}
