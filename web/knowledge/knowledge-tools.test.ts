import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { mayOpenOverlay, overlayShown } from '../core';
import { createKnowledgePanel, type KnowledgePanelOptions } from './knowledge-tools';
import type { KnowledgeApi } from './panel-context';
import { INDEX_PROGRESS_DELAY_MS } from './index-progress';
import { STATE_KEY } from './state';
import { doc } from './testing/documents';

const documents = [doc('a.md', { title: 'Alpha', tags: ['plan'] }), doc('b.md', { title: 'Beta' })];

function fakeApi(overrides: Partial<KnowledgeApi> = {}): KnowledgeApi {
  return {
    scanWorkspaceIndex: vi.fn(async (roots: string[]) => ({ roots, documents, stats: {}, truncated: false, warnings: [] })),
    queryWorkspaceIndex: vi.fn(async () => ({ documents, totalMatches: 2, truncated: false, indexTruncated: false })),
    workspaceBacklinks: vi.fn(async () => ({ backlinks: [], totalMatches: 0 })),
    ...overrides,
  };
}

async function openPanel(options: Partial<KnowledgePanelOptions> = {}, view: { view?: 'notes' | 'links' | 'graph' | 'board' | 'bookmarks' | 'tools' } = {}) {
  const panel = await createKnowledgePanel({ api: fakeApi(), getRoots: () => ['/w'], ...options });
  await panel.open(view);
  return panel;
}

const area = () => document.querySelector<HTMLElement>('.sk-view')!;
const status = () => area().querySelector<HTMLElement>('.sk-status')?.textContent ?? '';
const buttonNamed = (name: string) => [...document.querySelectorAll<HTMLButtonElement>('.sk-dialog button')].find((button) => button.textContent === name);

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('saved searches', () => {
  test('a new search keeps the last 24', async () => {
    const stored = Array.from({ length: 30 }, (_, n) => ({ id: `s${n}`, name: `S${n}`, query: { text: 'x' } }));
    localStorage.setItem(STATE_KEY, JSON.stringify({ version: 1, savedSearches: stored }));
    const panel = await createKnowledgePanel({ api: fakeApi() });
    const saved = await panel.saveSearch({ name: '  Plans ', query: { tags: '#Plan' } });
    expect(saved).toMatchObject({ name: 'Plans', query: { tags: ['plan'], matchAll: true } });
    expect(saved.id).toMatch(/^search-\d+-[0-9a-z]{6}$/);
    const ids = panel.getState().savedSearches.map((entry) => entry.id);
    expect(ids).toHaveLength(24);
    expect(ids[0]).toBe('s1');
    expect(JSON.parse(localStorage.getItem(STATE_KEY)!).savedSearches.at(-1).name).toBe('Plans');
  });

  test.each([
    ['a blank name', { name: '  ', query: { text: 'x' } }, 'A saved search needs a name.'],
    ['no filter', { name: 'Empty', query: { text: ' ', tags: [' # '] } }, 'A saved search needs words, tags, or a property.'],
  ])('refuses %s', async (_, search, message) => {
    const panel = await createKnowledgePanel({ api: fakeApi() });
    await expect(panel.saveSearch(search)).rejects.toThrow(message);
    expect(panel.getState().savedSearches).toEqual([]);
  });

  test('a failed write leaves the state as it was', async () => {
    const saveKnowledgeState = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('disk full'));
    const panel = await createKnowledgePanel({ api: fakeApi({ loadKnowledgeState: () => null, saveKnowledgeState }) });
    await panel.saveSearch({ name: 'First', query: { text: 'one' } });
    await expect(panel.saveSearch({ name: 'Second', query: { text: 'two' } })).rejects.toThrow('The search was not saved. Check local storage and try again.');
    expect(panel.getState().savedSearches.map((entry) => entry.name)).toEqual(['First']);
  });

  test('a saved search whose folder left the library is refused when run', async () => {
    localStorage.setItem(STATE_KEY, JSON.stringify({ savedSearches: [{ id: 's', name: 'Old folder', query: { root: '/gone', text: 'x' } }] }));
    const api = fakeApi();
    await openPanel({ api });
    await vi.waitFor(() => expect(status()).toBe('2 notes'));
    buttonNamed('Old folder')!.click();
    await vi.waitFor(() => expect(status()).toBe('Add the saved search folder to this library before running it.'));
    expect(area().querySelector<HTMLSelectElement>('select')!.value).toBe('/gone');
    expect(api.queryWorkspaceIndex).toHaveBeenCalledTimes(1);
  });

  test('"Save search" asks the name in the panel, lists the search and keeps the filter', async () => {
    const prompt = vi.spyOn(window, 'prompt');
    await openPanel();
    await vi.waitFor(() => expect(status()).toBe('2 notes'));
    const search = area().querySelector<HTMLInputElement>('input[type=search]')!;
    search.value = 'roadmap';
    buttonNamed('Save search')!.click();
    const name = area().querySelector<HTMLInputElement>('.sk-naming input')!;
    expect([name.value, document.activeElement === name]).toEqual(['roadmap', true]);
    name.value = 'Plans';
    buttonNamed('Save')!.click();
    await vi.waitFor(() => expect(buttonNamed('Plans')).toBeDefined());
    expect(prompt).not.toHaveBeenCalled();
    expect(area().querySelector<HTMLElement>('.sk-naming')!.hidden).toBe(true);
    expect(area().querySelector<HTMLInputElement>('input[type=search]')).toBe(search);
    expect(search.value).toBe('roadmap');
  });
});

describe('the first rows', () => {
  const many = Array.from({ length: 120 }, (_, n) => doc(`n${String(n).padStart(3, '0')}.md`, { tags: [`t${n % 2}`] }));
  const titles = () => [...area().querySelectorAll('.sk-note-title')].map((title) => title.textContent);
  const names = (list: typeof many) => list.map((document) => document.title);

  /** A host whose query answers the first `limit` of `answer()`, with the total; the scan waits until released. */
  function pagedApi(answer: () => typeof many) {
    const calls: string[] = [];
    let releaseScan!: () => void;
    const scanned = new Promise<void>((resolve) => (releaseScan = resolve));
    const api = fakeApi({
      queryWorkspaceIndex: vi.fn(async (_roots: string[], _query: unknown, limit: number) => {
        calls.push(`query ${limit}`);
        const list = answer();
        return { documents: list.slice(0, limit), totalMatches: list.length, truncated: list.length > limit, indexTruncated: false };
      }),
      scanWorkspaceIndex: vi.fn(async (roots: string[]) => {
        calls.push(`scan ${titles().length} rows`);
        await scanned;
        return { roots, documents: many, stats: {}, truncated: false, warnings: [] };
      }),
    });
    return { api, calls, releaseScan };
  }

  test('come from a short query; the scan is asked for after them and leaves the rows in place', async () => {
    const { api, calls, releaseScan } = pagedApi(() => many);
    const panel = await createKnowledgePanel({ api, getRoots: () => ['/w'] });
    const opened = panel.open();
    await vi.waitFor(() => expect(titles()).toHaveLength(120));
    await vi.waitFor(() => expect(api.scanWorkspaceIndex).toHaveBeenCalled());
    expect(calls[0]).toBe('query 50');
    // The rows of the short answer were on the page before the scan was asked for.
    expect(Number(calls.find((call) => call.startsWith('scan'))!.split(' ')[1])).toBeGreaterThanOrEqual(50);
    expect(calls).toContain('query 300');
    expect(titles()).toEqual(names(many));
    expect(status()).toBe('120 notes');
    const firstRow = area().querySelector('.sk-note');
    releaseScan();
    await opened;
    expect(area().querySelector('.sk-note')).toBe(firstRow);
    buttonNamed('Links')!.click();
    await vi.waitFor(() => expect(area().dataset.view).toBe('links'));
    expect(area().textContent).not.toContain('Reading');
  });

  test('a filtered search asks both answers with the filter and shows the filtered notes in order', async () => {
    const { api, releaseScan } = pagedApi(() => many);
    releaseScan();
    const query = vi.mocked(api.queryWorkspaceIndex!);
    const wrapped = query.getMockImplementation()!;
    const tagged = (asked: unknown) => many.filter((document) => (asked as { tags: string[] }).tags.every((tag) => document.tags.includes(tag)));
    query.mockImplementation(async (roots, asked, limit) => ({ ...((await wrapped(roots, asked, limit)) as object), documents: tagged(asked).slice(0, limit), totalMatches: tagged(asked).length }));
    await openPanel({ api });
    await vi.waitFor(() => expect(titles()).toHaveLength(120));
    area().querySelector<HTMLInputElement>('input[aria-label="Filter by tags"]')!.value = 't1';
    area().querySelector('form')!.requestSubmit();
    await vi.waitFor(() => expect(titles()).toEqual(names(tagged({ tags: ['t1'] }))));
    expect(query.mock.calls.slice(2).map(([, asked, limit]) => [(asked as { tags: string[] }).tags, limit])).toEqual([
      [['t1'], 50],
      [['t1'], 300],
    ]);
    expect(status()).toBe('60 notes');
  });

  test('rows already right stay; from the first difference on the full answer is drawn', async () => {
    let list = many;
    const { api, releaseScan } = pagedApi(() => list);
    releaseScan();
    const query = vi.mocked(api.queryWorkspaceIndex!);
    const wrapped = query.getMockImplementation()!;
    // The full answer waits until the short answer's rows are taken, so those rows are seen however slow the machine.
    let releaseFull!: () => void;
    const fullHeld = new Promise<void>((resolve) => (releaseFull = resolve));
    query.mockImplementation(async (roots, asked, limit) => {
      if (limit !== 50) await fullHeld;
      const answer = await wrapped(roots, asked, limit);
      if (limit === 50) list = [...many.slice(0, 10), doc('added.md', { title: 'Added' }), ...many.slice(10)];
      return answer;
    });
    const panel = await createKnowledgePanel({ api, getRoots: () => ['/w'] });
    void panel.open();
    await vi.waitFor(() => expect(titles()).toHaveLength(50));
    const rows = [...area().querySelectorAll('.sk-note')];
    releaseFull();
    await vi.waitFor(() => expect(titles()).toHaveLength(121));
    expect(titles()).toEqual(names(list));
    const after = [...area().querySelectorAll('.sk-note')];
    expect(after.slice(0, 10)).toEqual(rows.slice(0, 10));
    expect(after[11]).not.toBe(rows[10]);
  });
});

describe('the panel', () => {
  test('scans at most the last 8 of 10 stored roots', async () => {
    const api = fakeApi();
    await openPanel({ api, getRoots: () => Array.from({ length: 10 }, (_, n) => `/r${n}`) });
    await vi.waitFor(() => expect(api.scanWorkspaceIndex).toHaveBeenCalled());
    expect(vi.mocked(api.scanWorkspaceIndex!).mock.calls[0]![0]).toEqual(['/r2', '/r3', '/r4', '/r5', '/r6', '/r7', '/r8', '/r9']);
  });

  test('a scan that ends after closing is dropped; the reopened panel shows its own', async () => {
    let finishFirst!: (value: unknown) => void;
    const scanWorkspaceIndex = vi
      .fn()
      .mockImplementationOnce(() => new Promise((resolve) => (finishFirst = resolve)))
      .mockResolvedValueOnce({ documents: [doc('new.md', { title: 'New scan' })] });
    const queryWorkspaceIndex = vi.fn(async (roots: string[]) => ({ documents: roots.length ? [doc('new.md', { title: 'New scan' })] : [] }));
    const panel = await createKnowledgePanel({ api: fakeApi({ scanWorkspaceIndex, queryWorkspaceIndex }), getRoots: () => ['/w'] });
    const first = panel.open({ view: 'bookmarks' });
    await vi.waitFor(() => expect(scanWorkspaceIndex).toHaveBeenCalledTimes(1));
    panel.close();
    await panel.open({ view: 'graph' });
    finishFirst({ documents: [doc('old.md', { title: 'Old scan' })] });
    await first;
    await vi.waitFor(() => expect(status()).toBe('1 notes · 0 connections'));
    expect(document.querySelector('.sk-node')!.getAttribute('aria-label')).toBe('Open New scan');
  });

  test('an older search is dropped when a newer one answers first', async () => {
    const answers: Array<(value: unknown) => void> = [];
    const queryWorkspaceIndex = vi.fn(() => new Promise((resolve) => answers.push(resolve)));
    // The opening waits for the first rows before it scans: not awaited here.
    const panel = await createKnowledgePanel({ api: fakeApi({ queryWorkspaceIndex }), getRoots: () => ['/w'] });
    void panel.open();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    area().querySelector('form')!.requestSubmit();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!({ documents: [documents[1]], totalMatches: 1 });
    await vi.waitFor(() => expect(status()).toBe('1 note'));
    answers[0]!({ documents, totalMatches: 2 });
    await Promise.resolve();
    expect([...area().querySelectorAll('.sk-note-title')].map((title) => title.textContent)).toEqual(['Beta']);
  });

  test('"+ Board" with 60 cards adds nothing yet shows the Board', async () => {
    const cards = Array.from({ length: 60 }, (_, n) => ({ id: `c${n}`, path: `/w/c${n}.md` }));
    localStorage.setItem(STATE_KEY, JSON.stringify({ board: { cards } }));
    const panel = await openPanel();
    await vi.waitFor(() => expect(status()).toBe('2 notes'));
    buttonNamed('+ Board')!.click();
    await vi.waitFor(() => expect(area().dataset.view).toBe('board'));
    expect(panel.getState().board.cards).toHaveLength(60);
    expect(status()).toBe('60 note cards · drag to arrange');
  });

  test('a bookmark star adds and removes the path', async () => {
    const panel = await openPanel();
    await vi.waitFor(() => expect(status()).toBe('2 notes'));
    area().querySelector<HTMLButtonElement>('.sk-star')!.click();
    await vi.waitFor(() => expect(panel.getState().bookmarks).toEqual(['/w/a.md']));
    panel.setView('bookmarks');
    expect(status()).toBe('1 bookmarked note');
    area().querySelector<HTMLButtonElement>('.sk-star')!.click();
    await vi.waitFor(() => expect(status()).toBe('Bookmark notes from the Notes view to keep them close.'));
  });

  test('with 200 bookmarks a new star says the bookmarks are full and changes nothing', async () => {
    const bookmarks = Array.from({ length: 200 }, (_, n) => `/w/b${n}.md`);
    localStorage.setItem(STATE_KEY, JSON.stringify({ bookmarks }));
    const panel = await openPanel();
    await vi.waitFor(() => expect(status()).toBe('2 notes'));
    area().querySelector<HTMLButtonElement>('.sk-star')!.click();
    await vi.waitFor(() => expect(status()).toBe('At most 200 bookmarks'));
    expect(area().querySelector('.sk-status')!.classList.contains('sk-error')).toBe(true);
    expect(panel.getState().bookmarks).toEqual(bookmarks);
  });

  test('a member the build lacks is named in the status line', async () => {
    await openPanel({ api: { scanWorkspaceIndex: fakeApi().scanWorkspaceIndex } });
    await vi.waitFor(() => expect(status()).toBe('queryWorkspaceIndex is not available in this build.'));
    expect(area().querySelector('.sk-status')!.classList.contains('sk-error')).toBe(true);
  });

  test('outside text is shown as text, in lists and in the graph', async () => {
    const title = '<img src=x onerror=alert(1)>';
    const hostile = [doc('x.md', { title, tags: ['<b>t</b>'] })];
    const api = fakeApi({
      scanWorkspaceIndex: vi.fn(async () => ({ documents: hostile })),
      queryWorkspaceIndex: vi.fn(async () => ({ documents: hostile, totalMatches: 1 })),
    });
    const panel = await openPanel({ api });
    await vi.waitFor(() => expect(status()).toBe('1 note'));
    expect(area().querySelector('.sk-note-title')!.textContent).toBe(title);
    panel.setView('graph');
    expect(area().querySelector('.sk-node text')!.textContent).toBe('<img src=x onerror=aler…');
    expect(document.querySelector('.sk-dialog img, .sk-dialog b')).toBeNull();
  });

  test('the rest of the page is inert while open and the focus returns on Escape', async () => {
    const before = document.body.appendChild(document.createElement('button'));
    const held = document.body.appendChild(document.createElement('div'));
    held.setAttribute('inert', '');
    before.focus();
    const panel = await openPanel();
    expect(before.hasAttribute('inert')).toBe(true);
    expect(document.activeElement?.className).toBe('sk-close');
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(panel.isOpen()).toBe(false);
    expect(before.hasAttribute('inert')).toBe(false);
    expect(held.hasAttribute('inert')).toBe(true);
    expect(document.activeElement).toBe(before);
  });

  test('holds the panel level while open; Escape is for an overlay above it', async () => {
    const panel = await openPanel();
    expect(mayOpenOverlay({ kind: 'panel', id: 'assistant' })).toBe(false);
    expect(mayOpenOverlay({ kind: 'panel', id: 'knowledge' })).toBe(true);
    const releaseModal = overlayShown({ kind: 'choiceModal' });
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(panel.isOpen()).toBe(true);
    releaseModal();
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(panel.isOpen()).toBe(false);
    expect(mayOpenOverlay({ kind: 'panel', id: 'assistant' })).toBe(true);
  });

  test('two quick openings build one dialog', async () => {
    const panel = await createKnowledgePanel({ api: fakeApi(), getRoots: () => ['/w'] });
    await Promise.all([panel.open({ view: 'links' }), panel.open({ view: 'graph' })]);
    expect(document.querySelectorAll('.sk-dialog')).toHaveLength(1);
    expect(area().dataset.view).toBe('graph');
  });
});

describe('the board', () => {
  test('an import that is not a version 1 board is refused and leaves the board', async () => {
    localStorage.setItem(STATE_KEY, JSON.stringify({ board: { cards: [{ id: 'keep', path: '/w/a.md' }] } }));
    const onImportCanvas = vi.fn(() => JSON.stringify({ format: 'brindlemar-canvas', version: 2, cards: [] }));
    const panel = await openPanel({ onImportCanvas }, { view: 'board' });
    await vi.waitFor(() => expect(status()).toBe('1 note card · drag to arrange'));
    buttonNamed('Import JSON')!.click();
    await vi.waitFor(() => expect(status()).toBe('This is not a Brindlemar board file.'));
    expect(panel.getState().board.cards.map((card) => card.id)).toEqual(['keep']);
  });

  test('a valid import replaces the board; export hands out the file', async () => {
    const onExportCanvas = vi.fn();
    const board = { format: 'brindlemar-canvas', version: 1, cards: [{ id: 'n', path: '/w/b.md', title: '<script>', x: 9000 }] };
    const panel = await openPanel({ onImportCanvas: () => JSON.stringify(board), onExportCanvas }, { view: 'board' });
    await vi.waitFor(() => expect(status()).toBe('0 note cards · drag to arrange'));
    buttonNamed('Import JSON')!.click();
    await vi.waitFor(() => expect(panel.getState().board.cards).toMatchObject([{ id: 'n', x: 1800, title: '<script>' }]));
    await vi.waitFor(() => expect(area().querySelector('.sk-card-title')?.textContent).toBe('<script>'));
    buttonNamed('Export JSON')!.click();
    await vi.waitFor(() => expect(onExportCanvas).toHaveBeenCalled());
    const [text, name] = onExportCanvas.mock.calls[0]!;
    expect(name).toBe('brindlemar-board.json');
    expect(JSON.parse(text).cards[0]).toMatchObject({ id: 'n', x: 1800 });
  });
});

describe('the first reading of the folders', () => {
  test('shows its counts while it runs, stops at the button and clears when a reading ends', async () => {
    const listeners: Array<(payload: unknown) => void> = [];
    const cancelWorkspaceIndex = vi.fn(async () => null);
    const api = fakeApi({ onWorkspaceIndexProgress: (listener) => listeners.push(listener), cancelWorkspaceIndex });
    const panel = await openPanel({ api });
    await vi.waitFor(() => expect(listeners).toHaveLength(1));
    const hear = (payload: unknown) => listeners[0]!(payload);
    const line = () => document.querySelector<HTMLElement>('.sk-index-progress')!;
    const stop = () => line().querySelector<HTMLButtonElement>('.sk-index-stop')!;
    const text = () => line().querySelector<HTMLElement>('.sk-index-progress-text')!.textContent;
    expect(line().hidden).toBe(true);

    for (const malformed of [null, { build: 'b', indexed: 1, total: 2 }, { build: 3, indexed: -1, total: 2 }, { build: 3, finished: true }]) hear(malformed);
    expect(line().hidden).toBe(true);

    // A short reading never shows.
    vi.useFakeTimers();
    hear({ build: 2, indexed: 3, total: 5 });
    hear({ build: 2, finished: true, stopped: false });
    vi.advanceTimersByTime(INDEX_PROGRESS_DELAY_MS);
    expect(line().hidden).toBe(true);

    hear({ build: 3, indexed: 1000, total: 6289 });
    hear({ build: 3, indexed: 1200, total: 6289 });
    expect(line().hidden).toBe(true);
    vi.advanceTimersByTime(INDEX_PROGRESS_DELAY_MS);
    vi.useRealTimers();
    expect(line().hidden).toBe(false);
    expect([text(), stop().textContent, stop().hidden]).toEqual(['Indexed 1,200 of 6,289 notes found…', 'Stop indexing', false]);
    // Closed and opened again, the Library still shows the reading.
    panel.close();
    await panel.open();
    expect([text(), stop().textContent, stop().hidden]).toEqual(['Indexed 1,200 of 6,289 notes found…', 'Stop indexing', false]);

    stop().click();
    expect(stop().disabled).toBe(true);
    stop().click();
    await vi.waitFor(() => expect(cancelWorkspaceIndex.mock.calls).toEqual([[3]]));
    hear({ build: 3, finished: true, stopped: true });
    expect(text()).toBe('Indexing stopped: the Library lists the notes read so far. Refresh reads the rest.');
    expect(stop().hidden).toBe(true);

    // Refresh goes on from there: the notice goes, and a short rest never shows.
    hear({ build: 4, indexed: 6289, total: 6289 });
    hear({ build: 4, finished: true, stopped: false });
    expect(line().hidden).toBe(true);
  });
});
