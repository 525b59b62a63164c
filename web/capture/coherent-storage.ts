// Local storage written in one tab reaches another tab's renderer only some
// time later, in an order the browser's lock manager does not govern: a tab
// that takes the queue's lock right after another released it can still read
// the queue as it was before, and send the same notes again. This store puts a
// revision beside every write, in local storage and in IndexedDB (which every
// tab reads as committed), and a read waits until local storage has caught up
// with the committed revision.
import type { CaptureStorage } from './mobile-capture';

/** A counter every window reads as last committed. */
export interface RevisionCounter {
  read(key: string): Promise<number>;
  /** Stores `value`; resolves once it is committed. */
  commit(key: string, value: number): Promise<void>;
}

export interface CoherentStorageOptions {
  /** How long a read waits for another window's write to arrive before it reads what is there. */
  waitMs?: number;
  /** How often it looks again meanwhile. */
  pollMs?: number;
}

const revisionKey = (key: string) => `${key}:revision`;

function storedRevision(storage: Storage, key: string): number {
  const value = Number(storage.getItem(revisionKey(key)));
  return Number.isSafeInteger(value) && value > 0 ? value : 0;
}

const later = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const committedRevision = (revisions: RevisionCounter, key: string) => revisions.read(key).catch(() => 0);

/**
 * `storage` whose reads follow every write already committed by any window,
 * through `revisions`. Writes happen under the queue's lock, one window at a
 * time. A write lands in local storage with its revision before the revision
 * is committed, so a window that stops between the two never holds the others
 * back; a read that waits longer than `waitMs` (local storage emptied by hand,
 * a very slow machine) reads what is there, as without this store.
 */
export function coherentStorage(storage: Storage, revisions: RevisionCounter, { waitMs = 5000, pollMs = 10 }: CoherentStorageOptions = {}): CaptureStorage {
  async function written(key: string, write: () => void): Promise<void> {
    const revision = Math.max(await committedRevision(revisions, key), storedRevision(storage, key)) + 1;
    write();
    storage.setItem(revisionKey(key), String(revision));
    await revisions.commit(key, revision).catch(() => undefined);
  }
  return {
    async getItem(key) {
      const committed = await committedRevision(revisions, key);
      for (const started = Date.now(); storedRevision(storage, key) < committed && Date.now() - started < waitMs; ) await later(pollMs);
      return storage.getItem(key);
    },
    setItem: (key, value) => written(key, () => storage.setItem(key, value)),
    removeItem: (key) => written(key, () => storage.removeItem(key)),
  };
}

const DATABASE = 'brindlemar-capture-revisions';
const STORE = 'revisions';
const OPEN_WAIT_MS = 2000;

/** The counter kept in this origin's IndexedDB; null where IndexedDB cannot be opened. */
export async function indexedDbRevisions(): Promise<RevisionCounter | null> {
  if (typeof indexedDB === 'undefined') return null;
  let database: IDBDatabase;
  try {
    database = await new Promise<IDBDatabase>((resolve, reject) => {
      const opening = indexedDB.open(DATABASE, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
      opening.onsuccess = () => resolve(opening.result);
      opening.onerror = () => reject(opening.error);
      // A database that neither opens nor fails (held by an older page) is done without.
      setTimeout(() => reject(new Error('IndexedDB did not open')), OPEN_WAIT_MS);
    });
  } catch {
    return null;
  }
  const transaction = (mode: IDBTransactionMode, work: (store: IDBObjectStore) => void) =>
    new Promise<void>((resolve, reject) => {
      const running = database.transaction(STORE, mode);
      work(running.objectStore(STORE));
      running.oncomplete = () => resolve();
      running.onerror = () => reject(running.error);
      running.onabort = () => reject(running.error);
    });
  return {
    async read(key) {
      let value = 0;
      await transaction('readonly', (store) => {
        const reading = store.get(key);
        reading.onsuccess = () => (value = Number(reading.result ?? 0));
      });
      return value;
    },
    commit: (key, value) => transaction('readwrite', (store) => void store.put(value, key)),
  };
}
