// Where the panel's record lives: the host's own store when the `api` offers
// one, else the page's local storage. Every change runs in one serial queue
// and becomes the panel's state only once it was written.
import { createTaskQueue } from '../core';
import { KnowledgeError } from './failures';
import { defaultKnowledgeState, normalizeKnowledgeState, type KnowledgeState } from './state';

export interface KnowledgeStateBackend {
  loadKnowledgeState?(key: string): unknown;
  saveKnowledgeState?(key: string, record: KnowledgeState): unknown;
}

export interface KnowledgeStateStore {
  /** The state as last written (the defaults until loaded). */
  readonly current: KnowledgeState;
  readonly loaded: boolean;
  /** Loads the state once; later calls answer the same load. */
  load(): Promise<KnowledgeState>;
  /** Applies `change` to a copy, writes it, then keeps it; rejects and keeps the old state when any step fails. */
  commit(change: (state: KnowledgeState) => KnowledgeState): Promise<KnowledgeState>;
  /** Forgets the state in memory (the stored record stays). */
  reset(): void;
}

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function createKnowledgeStateStore(key: string, backend: KnowledgeStateBackend): KnowledgeStateStore {
  let state = defaultKnowledgeState();
  let loaded = false;
  let loading: Promise<KnowledgeState> | null = null;

  async function read(): Promise<KnowledgeState> {
    if (backend.loadKnowledgeState) return normalizeKnowledgeState(await backend.loadKnowledgeState(key));
    try {
      const stored = pageStorage()?.getItem(key);
      return normalizeKnowledgeState(stored ? JSON.parse(stored) : null);
    } catch {
      return defaultKnowledgeState();
    }
  }

  async function write(record: KnowledgeState): Promise<void> {
    if (backend.saveKnowledgeState) {
      await backend.saveKnowledgeState(key, record);
      return;
    }
    const storage = pageStorage();
    if (!storage) throw new KnowledgeError('storageUnavailable');
    storage.setItem(key, JSON.stringify(record));
  }

  function load(): Promise<KnowledgeState> {
    if (loaded) return Promise.resolve(state);
    loading ??= read().then(
      (record) => {
        state = record;
        loaded = true;
        loading = null;
        return state;
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  }

  const queue = createTaskQueue(async (change: (state: KnowledgeState) => KnowledgeState) => {
    await load();
    const next = normalizeKnowledgeState(change(structuredClone(state)));
    await write(next);
    state = next;
    return state;
  });

  return {
    get current() {
      return state;
    },
    get loaded() {
      return loaded;
    },
    load,
    commit: (change) => queue.enqueue(change),
    reset() {
      state = defaultKnowledgeState();
    },
  };
}
