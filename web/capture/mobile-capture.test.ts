import { describe, expect, it, vi } from 'vitest';
import { captureErrorCode, type CaptureError } from './capture-errors';
import { MobileCaptureQueue, type CaptureLocks, type CaptureStorage, type MobileCaptureItem, type MobileCaptureQueueOptions } from './mobile-capture';

const KEY = 'brindlemar.mobile-capture.v1';

/** Storage over a map, shared by every queue given it (as one browser's local storage). */
function fakeStorage(initial?: string) {
  const values = new Map<string, string>(initial === undefined ? [] : [[KEY, initial]]);
  const storage = {
    getItem: vi.fn((key: string) => values.get(key) ?? null),
    setItem: vi.fn((key: string, value: string) => void values.set(key, value)),
    removeItem: vi.fn((key: string) => void values.delete(key)),
  } satisfies CaptureStorage;
  return { storage, stored: () => values.get(KEY) };
}

/** A lock manager granting each name to one holder at a time, in request order, as the browser's does. */
function fakeLocks() {
  const tails = new Map<string, Promise<unknown>>();
  const requested: string[] = [];
  const locks: CaptureLocks = {
    request(name, callback) {
      requested.push(name);
      const run = (tails.get(name) ?? Promise.resolve()).then(() => callback());
      tails.set(name, run.catch(() => undefined));
      return run;
    },
  };
  return { locks, requested };
}

function queueOver(storage: CaptureStorage, options: MobileCaptureQueueOptions = {}) {
  let clock = Date.UTC(2026, 2, 5, 9, 0);
  let next = 0;
  return MobileCaptureQueue.open({ storage, now: () => clock++, idFactory: () => `id-${++next}`, ...options });
}

async function rejection(promise: Promise<unknown>): Promise<CaptureError> {
  try {
    await promise;
  } catch (error) {
    return error as CaptureError;
  }
  throw new Error('expected a refusal');
}

const summary = (items: MobileCaptureItem[]) => items.map((item) => `${item.kind}:${item.id}:${item.attempts}`).join(' ');

describe('capturing', () => {
  it('refuses the item past the limit while a reading item with a queued path still replaces the older one', async () => {
    const { storage } = fakeStorage();
    const queue = await queueOver(storage);
    await queue.saveForReading({ path: 'https://example.com/a', title: 'first' });
    for (let index = 1; index < 250; index += 1) await queue.captureNote(`note ${index}`);
    const refused = await rejection(queue.captureNote('one too many'));
    expect([refused.message, refused.captureCode, refused.captureValues]).toEqual(['Mobile capture item limit reached', 'items', { count: 250 }]);

    const replaced = await queue.saveForReading({ path: 'https://example.com/a', title: 'second' });
    const items = queue.list();
    expect(items).toHaveLength(250);
    expect(items.at(-1)).toEqual(replaced);
    expect(items.filter((item) => item.kind === 'read-later').map((item) => item.title)).toEqual(['second']);
  });

  it.each([
    ['a note too long', (q: MobileCaptureQueue) => q.captureNote('x'.repeat(250_001)), 'Note is too long', 'tooLong', { field: 'note', count: 250000 }],
    ['a blank note', (q: MobileCaptureQueue) => q.captureNote('  \n '), 'Note is required', 'required', { field: 'note' }],
    ['a title that is not text', (q: MobileCaptureQueue) => q.captureNote('n', { title: 5 }), 'Title must be text', 'type', { field: 'title' }],
    ['a reading item without path or Markdown', (q: MobileCaptureQueue) => q.saveForReading({ title: 't', path: ' ' }), 'A path or Markdown content is required', 'reading', {}],
    ['an excerpt too long', (q: MobileCaptureQueue) => q.saveForReading({ path: 'p', excerpt: 'e'.repeat(5001) }), 'Excerpt is too long', 'tooLong', { field: 'excerpt', count: 5000 }],
    ['a query too long before trimming', (q: MobileCaptureQueue) => q.queueSearch(` ${'q'.repeat(1000)}`), 'Search query is too long', 'tooLong', { field: 'query', count: 1000 }],
  ])('refuses %s and leaves the queue as it was', async (_, capture, message, code, values) => {
    const { storage, stored } = fakeStorage();
    const queue = await queueOver(storage);
    await queue.captureNote('kept');
    const before = stored();
    const refused = await rejection(capture(queue));
    expect([refused.message, refused.captureCode, refused.captureValues]).toEqual([message, code, values]);
    expect(stored()).toBe(before);
    expect(queue.list().map((item) => item.id)).toEqual(['id-1']);
  });

  it('keeps the tags that are text and not blank, unchanged', async () => {
    const queue = await queueOver(fakeStorage().storage);
    const item = await queue.captureNote('n', { tags: [' a ', '', 3, '#b'] });
    expect(item).toMatchObject({ kind: 'quick-note', tags: [' a ', '#b'] });
    const many = await queue.captureNote('n', { tags: Array.from({ length: 40 }, (_, index) => `${index}${'t'.repeat(120)}`) });
    expect(many.kind === 'quick-note' && [many.tags.length, many.tags[29].length]).toEqual([30, 100]);
  });

  it('lets an identical search replace the older one, while other searches and notes stay', async () => {
    const queue = await queueOver(fakeStorage().storage);
    await queue.queueSearch('  plans ', { root: '/notes', filters: { tag: 'draft' } });
    await queue.captureNote('between');
    await queue.queueSearch('plans', { root: '/notes', filters: { tag: 'final' } });
    await queue.queueSearch('plans', { root: '/notes', filters: { tag: 'draft' } });
    await queue.queueSearch('plans', { filters: ['not', 'an', 'object'] });
    const searches = queue.list({ kind: 'search' });
    expect(summary(queue.list())).toBe('quick-note:id-2:0 search:id-3:0 search:id-4:0 search:id-5:0');
    expect(searches.map((item) => item.kind === 'search' && [item.query, item.filters])).toEqual([
      ['plans', { tag: 'final' }],
      ['plans', { tag: 'draft' }],
      ['plans', {}],
    ]);
    expect(queue.stats()).toMatchObject({ items: 4, byKind: { 'quick-note': 1, 'read-later': 0, search: 3 } });
  });

  it('hands out copies: changing a returned item changes nothing queued', async () => {
    const queue = await queueOver(fakeStorage().storage);
    const item = await queue.captureNote('original', { tags: ['a'] });
    if (item.kind === 'quick-note') item.tags.push('changed');
    const listed = queue.list()[0];
    if (listed.kind === 'quick-note') listed.markdown = 'changed';
    expect(queue.get('id-1')).toMatchObject({ markdown: 'original', tags: ['a'] });
  });

  it('refuses every use before loading', async () => {
    const queue = new MobileCaptureQueue({ storage: fakeStorage().storage });
    expect(() => queue.list()).toThrow('Call load() or MobileCaptureQueue.open() before using the queue');
    await expect(queue.captureNote('n')).rejects.toThrow('Call load() or MobileCaptureQueue.open() before using the queue');
  });
});

describe('stored queue', () => {
  it.each([
    ['a JSON syntax error', '{'],
    ['another version', JSON.stringify({ version: 2, items: [] })],
    ['an item of an unknown kind', JSON.stringify({ version: 1, items: [{ id: 'a', kind: 'video' }] })],
  ])('fails with "damaged" on %s and is never written over', async (_, text) => {
    const { storage, stored } = fakeStorage(text);
    const queue = new MobileCaptureQueue({ storage });
    const refused = await rejection(queue.load());
    expect(refused.captureCode).toBe('damaged');
    await expect(queue.captureNote('later')).rejects.toThrow();
    expect(stored()).toBe(text);
    expect(storage.setItem).not.toHaveBeenCalled();
  });

  it('keeps a damaged text that appears after loading, refusing the change', async () => {
    const { storage, stored } = fakeStorage();
    const queue = await queueOver(storage);
    await queue.captureNote('first');
    storage.setItem(KEY, '{');
    const refused = await rejection(queue.captureNote('second'));
    expect(captureErrorCode(refused)).toBe('damaged');
    expect(stored()).toBe('{');
    expect(summary(queue.list())).toBe('quick-note:id-1:0');
  });

  it('leaves storage and memory as they were when writing fails', async () => {
    const { storage, stored } = fakeStorage();
    const queue = await queueOver(storage);
    await queue.captureNote('first');
    const before = stored();
    storage.setItem.mockImplementationOnce(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await expect(queue.captureNote('second')).rejects.toThrow('quota');
    expect(stored()).toBe(before);
    expect(summary(queue.list())).toBe('quick-note:id-1:0');
    storage.setItem.mockImplementationOnce(() => {
      throw new Error('gone');
    });
    await expect(queue.remove('id-1')).rejects.toThrow('gone');
    expect(summary(queue.list())).toBe('quick-note:id-1:0');
  });

  it('refuses a change whose stored text would pass the byte limit, counting UTF-8', async () => {
    const { storage } = fakeStorage();
    const queue = await queueOver(storage, { maxBytes: 200 });
    await queue.captureNote('a'.repeat(40));
    // 40 characters of three bytes each: within the character limit, past the byte limit.
    const refused = await rejection(queue.captureNote('€'.repeat(40)));
    expect([refused.message, refused.captureCode]).toEqual(['Mobile capture storage limit reached', 'bytes']);
    expect(queue.stats().items).toBe(1);
  });

  it('keeps the items of two windows writing at the same moment', async () => {
    const { storage, stored } = fakeStorage();
    const { locks, requested } = fakeLocks();
    const left = await queueOver(storage, { locks, idFactory: ((n = 0) => () => `left-${++n}`)() });
    const right = await queueOver(storage, { locks, idFactory: ((n = 0) => () => `right-${++n}`)() });
    await Promise.all([left.captureNote('l1'), right.captureNote('r1'), left.captureNote('l2'), right.saveForReading({ path: 'p' })]);
    const ids = (JSON.parse(stored()!).items as MobileCaptureItem[]).map((item) => item.id).sort();
    expect(ids).toEqual(['left-1', 'left-2', 'right-1', 'right-2']);
    await left.load({ reload: true });
    expect(left.list()).toHaveLength(4);
    expect(new Set(requested)).toEqual(new Set([`${KEY}:write`]));
  });

  it('serialises the changes of two queue objects without a lock manager', async () => {
    const { storage, stored } = fakeStorage();
    const left = await queueOver(storage, { idFactory: ((n = 0) => () => `left-${++n}`)() });
    const right = await queueOver(storage, { idFactory: ((n = 0) => () => `right-${++n}`)() });
    await Promise.all([left.captureNote('l1'), right.captureNote('r1'), left.captureNote('l2')]);
    expect(JSON.parse(stored()!).items).toHaveLength(3);
  });
});

describe('sending', () => {
  async function queueOfThree() {
    const { storage } = fakeStorage();
    const queue = await queueOver(storage);
    await queue.captureNote('one');
    await queue.saveForReading({ path: 'two' });
    await queue.queueSearch('three');
    return queue;
  }

  it('sends oldest first and removes what was sent', async () => {
    const queue = await queueOfThree();
    const seen: string[] = [];
    const result = await queue.flush((item) => void seen.push(`${item.id}:${item.attempts}`));
    expect(result).toEqual({ flushed: 3, pending: 0, error: null });
    expect(seen).toEqual(['id-1:1', 'id-2:1', 'id-3:1']);
    expect(queue.list()).toEqual([]);
  });

  it.each([
    ['a handler answering false', () => false, 0, null],
    ['a handler throwing', () => { throw new Error('Choose a folder before sending captures.'); }, 0, 'Choose a folder before sending captures.'],
  ])('stops at %s, keeping every item with the first one tried', async (_, failing, flushed, message) => {
    const queue = await queueOfThree();
    const result = await queue.flush(failing);
    expect([result.flushed, result.pending, (result.error as Error | null)?.message ?? null]).toEqual([flushed, 3, message]);
    expect(summary(queue.list())).toBe('quick-note:id-1:1 read-later:id-2:0 search:id-3:0');
  });

  it('stops after sent items at the first failure, and at a kind without a handler', async () => {
    const queue = await queueOfThree();
    const afterOne = await queue.flush({ 'quick-note': () => true, 'read-later': () => { throw new Error('destination already exists'); } });
    expect([afterOne.flushed, afterOne.pending, (afterOne.error as Error).message]).toEqual([1, 2, 'destination already exists']);
    const noHandler = await queue.flush({ 'read-later': () => true });
    expect([noHandler.flushed, noHandler.pending, (noHandler.error as Error).message]).toEqual([1, 1, 'No flush handler for search']);
    expect(summary(queue.list())).toBe('search:id-3:1');
  });

  it('sends at most `limit` items', async () => {
    const queue = await queueOfThree();
    expect(await queue.flush(() => true, { limit: 2 })).toEqual({ flushed: 2, pending: 1, error: null });
  });

  it('refuses a second send while one runs, and keeps an item added meanwhile', async () => {
    const queue = await queueOfThree();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const first = queue.flush(async (item) => {
      if (item.id === 'id-1') await held;
      return true;
    });
    const second = await rejection(queue.flush(() => true));
    expect([second.message, second.captureCode]).toEqual(['Mobile capture flush is already running', 'flushing']);
    await queue.captureNote('added while sending');
    release();
    expect(await first).toEqual({ flushed: 4, pending: 0, error: null });
  });
});
