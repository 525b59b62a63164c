import { packageError } from './package-error';

/** Where the extension library keeps its one record. */
export interface ExtensionStorage {
  load(): Promise<unknown>;
  save(record: unknown): Promise<void>;
}

const STORE = 'library';
const KEY = 'installed';

function failure(message: string, cause: unknown): Error {
  return new Error(message, { cause });
}

/**
 * The library's record in IndexedDB, one value under "installed". The
 * database is opened on first use and kept open; a failed opening is
 * forgotten so that the next call tries again.
 */
export function createIndexedDbExtensionStorage({
  indexedDB = globalThis.indexedDB,
  databaseName = 'brindlemar-extensions',
}: { indexedDB?: IDBFactory; databaseName?: string } = {}): ExtensionStorage {
  let opening: Promise<IDBDatabase> | null = null;

  function openDatabase(): Promise<IDBDatabase> {
    if (!indexedDB) return Promise.reject(new Error('IndexedDB extension storage is unavailable'));
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      let settled = false;
      const settle = (error: Error | null, database?: IDBDatabase) => {
        if (settled) {
          // An opening that was blocked may still succeed later; nobody holds it.
          database?.close();
          return;
        }
        settled = true;
        if (error) reject(error);
        else resolve(database!);
      };
      const request = indexedDB.open(databaseName, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
      };
      request.onsuccess = () => settle(null, request.result);
      request.onerror = () => settle(request.error ?? new Error('Could not open the extension library'));
      request.onblocked = () => settle(packageError('blocked', 'Close other Brindlemar windows to open the extension library'));
    }).catch((error: unknown) => {
      opening = null;
      throw error;
    });
    return opening;
  }

  async function load(): Promise<unknown> {
    const database = await openDatabase();
    return new Promise((resolve, reject) => {
      try {
        const request = database.transaction(STORE, 'readonly').objectStore(STORE).get(KEY);
        request.onsuccess = () => resolve(request.result ?? null);
        request.onerror = () => reject(failure('Could not read the extension library', request.error));
      } catch (error) {
        reject(failure('Could not read the extension library', error));
      }
    });
  }

  async function save(record: unknown): Promise<void> {
    const database = await openDatabase();
    return new Promise((resolve, reject) => {
      try {
        const transaction = database.transaction(STORE, 'readwrite');
        transaction.oncomplete = () => resolve();
        transaction.onerror = () => reject(failure('Could not save the extension library', transaction.error));
        transaction.onabort = () => reject(failure('Could not save the extension library', transaction.error));
        transaction.objectStore(STORE).put(record, KEY);
      } catch (error) {
        reject(failure('Could not save the extension library', error));
      }
    });
  }

  return Object.freeze({ load, save });
}
