// The capture queue: notes, reading items and searches kept on this device
// until the user sends them into a folder. The whole queue is one JSON text
// under one storage key. Several windows of one browser may write it at once,
// so every change runs under a named lock and starts by reading the stored
// text again; a change that fails is undone in memory and never written.
import { tagCaptureError } from './capture-errors';
import { coherentStorage, indexedDbRevisions } from './coherent-storage';

export const MOBILE_CAPTURE_KINDS = Object.freeze(['quick-note', 'read-later', 'search'] as const);
export type MobileCaptureKind = (typeof MOBILE_CAPTURE_KINDS)[number];

interface ItemBase {
  id: string;
  kind: MobileCaptureKind;
  /** Milliseconds since the epoch. */
  createdAt: number;
  /** Send attempts so far. */
  attempts: number;
}
export interface QuickNoteItem extends ItemBase {
  kind: 'quick-note';
  markdown: string;
  title: string;
  targetPath: string;
  tags: string[];
}
export interface ReadLaterItem extends ItemBase {
  kind: 'read-later';
  path: string;
  title: string;
  markdown: string;
  excerpt: string;
}
export interface SearchItem extends ItemBase {
  kind: 'search';
  query: string;
  root: string;
  filters: Record<string, unknown>;
}
export type MobileCaptureItem = QuickNoteItem | ReadLaterItem | SearchItem;

/** Key-value storage; local storage fits, and so does an asynchronous store. */
export interface CaptureStorage {
  getItem(key: string): string | null | Promise<string | null>;
  setItem(key: string, value: string): unknown;
  removeItem(key: string): unknown;
}

/** A lock manager as the web platform's `navigator.locks`. */
export interface CaptureLocks {
  request<T>(name: string, callback: () => Promise<T> | T): Promise<T>;
}

export interface MobileCaptureQueueOptions {
  storage?: CaptureStorage;
  storageKey?: string;
  maxItems?: number;
  maxBytes?: number;
  now?: () => number;
  idFactory?: () => string;
  locks?: CaptureLocks | null;
}

/** A handler answers false to keep the item, throws to stop with an error, anything else marks it sent. */
export type CaptureHandler = (item: MobileCaptureItem) => unknown;
export type CaptureHandlers = CaptureHandler | Partial<Record<MobileCaptureKind, CaptureHandler>>;

export interface FlushResult {
  flushed: number;
  pending: number;
  error: unknown;
}

export interface CaptureStats {
  items: number;
  bytes: number;
  byKind: Record<MobileCaptureKind, number>;
}

export const DEFAULT_CAPTURE_STORAGE_KEY = 'brindlemar.mobile-capture.v1';

const LABELS: Record<string, string> = {
  note: 'Note',
  title: 'Title',
  targetPath: 'Target path',
  path: 'Path',
  markdown: 'Markdown',
  excerpt: 'Excerpt',
  query: 'Search query',
  root: 'Search root',
};

const MAX_TAGS = 30;
const MAX_TAG_LENGTH = 100;

const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const utf8Length = (text: string): number => new TextEncoder().encode(text).length;

/** A text field checked against its limit (UTF-16 units); `field` names it in the error values. */
function text(value: unknown, limit: number, field: string, allowEmpty: boolean): string {
  if (value === undefined && allowEmpty) return '';
  if (typeof value !== 'string') throw tagCaptureError(new Error(`${LABELS[field]} must be text`), 'type', { field });
  if (!allowEmpty && !value.trim()) throw tagCaptureError(new Error(`${LABELS[field]} is required`), 'required', { field });
  if (value.length > limit) throw tagCaptureError(new Error(`${LABELS[field]} is too long`), 'tooLong', { field, count: limit });
  return value;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** The key under which a newer item replaces an older one; quick notes never match another item. */
export function captureReplaceKey(item: MobileCaptureItem): string {
  if (item.kind === 'read-later' && item.path) return `read:${item.path}`;
  if (item.kind === 'search') return `search:${item.root}:${item.query}:${JSON.stringify(item.filters)}`;
  return `id:${item.id}`;
}

function defaultId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

function memoryStorage(): CaptureStorage {
  const values = new Map<string, string>();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  };
}

// Without a lock manager, calls within this page are serialised by one
// promise chain per storage object and lock name; a failed call does not
// block the next.
const chains = new WeakMap<CaptureStorage, Map<string, Promise<unknown>>>();

function chained<T>(storage: CaptureStorage, name: string, callback: () => Promise<T> | T): Promise<T> {
  let byName = chains.get(storage);
  if (!byName) chains.set(storage, (byName = new Map()));
  const previous = byName.get(name) ?? Promise.resolve();
  const run = previous.then(callback, callback);
  byName.set(name, run.catch(() => undefined));
  return run;
}

export class MobileCaptureQueue {
  readonly storage: CaptureStorage;
  readonly storageKey: string;
  readonly maxItems: number;
  readonly maxBytes: number;
  private readonly now: () => number;
  private readonly idFactory: () => string;
  private readonly locks: CaptureLocks | null;
  private items: MobileCaptureItem[] = [];
  private loaded = false;
  private flushing = false;

  constructor(options: MobileCaptureQueueOptions = {}) {
    this.storage = options.storage ?? memoryStorage();
    this.storageKey = options.storageKey ?? DEFAULT_CAPTURE_STORAGE_KEY;
    this.maxItems = options.maxItems ?? 250;
    this.maxBytes = options.maxBytes ?? 2_000_000;
    this.now = options.now ?? Date.now;
    this.idFactory = options.idFactory ?? defaultId;
    this.locks = options.locks ?? null;
  }

  /** A queue with its stored items loaded. */
  static async open(options: MobileCaptureQueueOptions = {}): Promise<MobileCaptureQueue> {
    return new MobileCaptureQueue(options).load();
  }

  /**
   * Reads the stored queue (once, unless `reload`). A stored text that cannot
   * be read fails with code "damaged" and is left as it is: nothing is
   * written over it, and a queue that never loaded refuses every change.
   */
  async load({ reload = false }: { reload?: boolean } = {}): Promise<this> {
    if (this.loaded && !reload) return this;
    this.items = await this.readStored();
    this.loaded = true;
    return this;
  }

  assertLoaded(): void {
    if (!this.loaded) throw new Error('Call load() or MobileCaptureQueue.open() before using the queue');
  }

  /** Writes the queue; fails with code "bytes" when its text would exceed `maxBytes`. */
  async persist(): Promise<void> {
    const record = this.recordText();
    if (utf8Length(record) > this.maxBytes) throw tagCaptureError(new Error('Mobile capture storage limit reached'), 'bytes');
    await this.storage.setItem(this.storageKey, record);
  }

  makeItem<K extends MobileCaptureKind>(kind: K, fields: Omit<Extract<MobileCaptureItem, { kind: K }>, keyof ItemBase>): Extract<MobileCaptureItem, { kind: K }> {
    return { id: this.idFactory(), kind, createdAt: this.now(), attempts: 0, ...fields } as Extract<MobileCaptureItem, { kind: K }>;
  }

  /** Runs `callback` under the lock named after the storage key and `name`, across windows when a lock manager is given. */
  exclusive<T>(name: string, callback: () => Promise<T> | T): Promise<T> {
    const lock = `${this.storageKey}:${name}`;
    return this.locks ? this.locks.request(lock, callback) : chained(this.storage, lock, callback);
  }

  /**
   * Reloads, applies `change` to the items and writes them, under the "write"
   * lock. When the change or the write fails the items are restored.
   */
  async mutate<T>(change: (items: MobileCaptureItem[]) => T | Promise<T>): Promise<T> {
    this.assertLoaded();
    return await this.exclusive('write', async () => {
      this.items = await this.readStored();
      const kept = copy(this.items);
      try {
        const result = await change(this.items);
        await this.persist();
        return result;
      } catch (error) {
        this.items = kept;
        throw error;
      }
    });
  }

  /** Stores `item` at the end, after removing the first item with the same `replaceKey`; answers a copy. */
  async enqueue(item: MobileCaptureItem, { replaceKey }: { replaceKey?: (item: MobileCaptureItem) => string } = {}): Promise<MobileCaptureItem> {
    return this.mutate((items) => {
      if (replaceKey) {
        const key = replaceKey(item);
        const index = items.findIndex((queued) => replaceKey(queued) === key);
        if (index >= 0) items.splice(index, 1);
      }
      if (items.length >= this.maxItems) throw tagCaptureError(new Error('Mobile capture item limit reached'), 'items', { count: this.maxItems });
      items.push(copy(item));
      return copy(item);
    });
  }

  async captureNote(markdown: unknown, options: { title?: unknown; targetPath?: unknown; tags?: unknown } = {}): Promise<MobileCaptureItem> {
    this.assertLoaded();
    const item = this.makeItem('quick-note', {
      markdown: text(markdown, 250_000, 'note', false),
      title: text(options.title, 200, 'title', true),
      targetPath: text(options.targetPath, 2000, 'targetPath', true),
      tags: (Array.isArray(options.tags) ? options.tags : [])
        .filter((tag): tag is string => typeof tag === 'string' && tag.trim() !== '')
        .slice(0, MAX_TAGS)
        .map((tag) => tag.slice(0, MAX_TAG_LENGTH)),
    });
    return this.enqueue(item, { replaceKey: captureReplaceKey });
  }

  async saveForReading(options: { path?: unknown; title?: unknown; markdown?: unknown; excerpt?: unknown } = {}): Promise<MobileCaptureItem> {
    this.assertLoaded();
    const fields = {
      path: text(options.path, 2000, 'path', true),
      title: text(options.title, 200, 'title', true),
      markdown: text(options.markdown, 500_000, 'markdown', true),
      excerpt: text(options.excerpt, 5000, 'excerpt', true),
    };
    if (!fields.path.trim() && !fields.markdown.trim()) throw tagCaptureError(new Error('A path or Markdown content is required'), 'reading');
    return this.enqueue(this.makeItem('read-later', fields), { replaceKey: captureReplaceKey });
  }

  async queueSearch(query: unknown, options: { root?: unknown; filters?: unknown } = {}): Promise<MobileCaptureItem> {
    this.assertLoaded();
    const item = this.makeItem('search', {
      query: text(query, 1000, 'query', false).trim(),
      root: text(options.root, 2000, 'root', true),
      filters: isPlainObject(options.filters) ? copy(options.filters) : {},
    });
    return this.enqueue(item, { replaceKey: captureReplaceKey });
  }

  /** Copies of the items (of one kind), oldest first. */
  list({ kind }: { kind?: MobileCaptureKind } = {}): MobileCaptureItem[] {
    this.assertLoaded();
    return copy(kind ? this.items.filter((item) => item.kind === kind) : this.items);
  }

  get(id: string): MobileCaptureItem | null {
    this.assertLoaded();
    const item = this.items.find((queued) => queued.id === id);
    return item ? copy(item) : null;
  }

  async remove(id: string): Promise<boolean> {
    return this.mutate((items) => {
      const index = items.findIndex((item) => item.id === id);
      if (index >= 0) items.splice(index, 1);
      return index >= 0;
    });
  }

  async clear(): Promise<void> {
    await this.mutate((items) => void items.splice(0));
  }

  stats(): CaptureStats {
    this.assertLoaded();
    const byKind = Object.fromEntries(MOBILE_CAPTURE_KINDS.map((kind) => [kind, 0])) as Record<MobileCaptureKind, number>;
    for (const item of this.items) byKind[item.kind] += 1;
    return { items: this.items.length, bytes: utf8Length(this.recordText()), byKind };
  }

  /**
   * Sends the items oldest first, one at a time, under the "flush" lock. Each
   * item's `attempts` is raised before its handler runs. The run stops at the
   * first item a handler refuses (false) or fails on, keeping that item and
   * every later one; the error is returned, not thrown.
   */
  async flush(handlers: CaptureHandlers, { limit = Infinity }: { limit?: number } = {}): Promise<FlushResult> {
    this.assertLoaded();
    if (this.flushing) throw tagCaptureError(new Error('Mobile capture flush is already running'), 'flushing');
    this.flushing = true;
    try {
      return await this.exclusive('flush', async () => {
        let flushed = 0;
        let error: unknown = null;
        try {
          while (flushed < limit) {
            const item = await this.mutate((items) => {
              const first = items[0];
              if (!first) return null;
              first.attempts += 1;
              return copy(first);
            });
            if (!item) break;
            const handler = typeof handlers === 'function' ? handlers : handlers[item.kind];
            if (typeof handler !== 'function') {
              error = new Error(`No flush handler for ${item.kind}`);
              break;
            }
            if ((await handler(item)) === false) break;
            await this.mutate((items) => {
              const index = items.findIndex((queued) => queued.id === item.id);
              if (index >= 0) items.splice(index, 1);
            });
            flushed += 1;
          }
        } catch (failure) {
          error = failure;
        }
        return { flushed, pending: this.items.length, error };
      });
    } finally {
      this.flushing = false;
    }
  }

  private recordText(): string {
    return JSON.stringify({ version: 1, items: this.items });
  }

  private async readStored(): Promise<MobileCaptureItem[]> {
    const stored = await this.storage.getItem(this.storageKey);
    if (stored === null || stored === undefined) return [];
    try {
      if (utf8Length(stored) > this.maxBytes) throw new Error('Stored queue exceeds its limit');
      const record: unknown = JSON.parse(stored);
      if (!isPlainObject(record) || record.version !== 1 || !Array.isArray(record.items) || record.items.length > this.maxItems) {
        throw new Error('Stored capture queue is invalid');
      }
      const known = (item: unknown) =>
        isPlainObject(item) && typeof item.id === 'string' && (MOBILE_CAPTURE_KINDS as readonly unknown[]).includes(item.kind);
      if (!record.items.every(known)) throw new Error('Stored capture queue is invalid');
      return record.items as MobileCaptureItem[];
    } catch (error) {
      throw tagCaptureError(error instanceof Error ? error : new Error(String(error)), 'damaged');
    }
  }
}

/**
 * A loaded queue over this browser's local storage, coordinated between
 * windows by the browser's lock manager, its reads kept up with other
 * windows' writes through a revision in IndexedDB where there is one. Fails
 * with code "storage" when local storage cannot be reached and
 * "coordination" without a lock manager.
 */
export async function createLocalStorageCaptureQueue(options: Omit<MobileCaptureQueueOptions, 'storage' | 'locks'> = {}): Promise<MobileCaptureQueue> {
  let storage: Storage;
  try {
    storage = window.localStorage;
    storage.getItem(options.storageKey ?? DEFAULT_CAPTURE_STORAGE_KEY);
  } catch {
    throw tagCaptureError(new Error('Local storage is unavailable'), 'storage');
  }
  const locks = typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: CaptureLocks }).locks : undefined;
  if (!locks) throw tagCaptureError(new Error('This browser cannot safely coordinate offline capture between windows.'), 'coordination');
  const revisions = await indexedDbRevisions();
  return MobileCaptureQueue.open({ ...options, storage: revisions ? coherentStorage(storage, revisions) : storage, locks });
}
