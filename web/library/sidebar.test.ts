import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../core/testing/deferred';
import { createSidebar, type SidebarHost, type SidebarOptions, type TreeNode } from './index';
import { SIDEBAR_PAGE_MARKUP } from './testing/sidebar-page';

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const file = (path: string): TreeNode => ({ type: 'file', name: path.split('/').pop()!, path });
const dir = (path: string, children: TreeNode[]): TreeNode => ({ type: 'dir', name: path.split('/').pop()!, path, children });

/** The drawn tree as text: "[dir] name" for folders (">" when open), "*" marks the active file. */
function treeText(): string {
  const walk = (list: Element, depth: number): string[] =>
    [...list.children].filter((item) => !item.classList.contains('tree-spacer')).flatMap((item) => {
      const label = item.querySelector(':scope > .tree-label') as HTMLElement | null;
      if (!label) return [`${'  '.repeat(depth)}${item.textContent}`];
      if (item.classList.contains('tree-dir')) {
        const nested = item.querySelector(':scope > ul') as HTMLElement | null;
        const name = label.querySelector('.name')!.textContent;
        const open = nested !== null && !nested.hidden;
        return [`${'  '.repeat(depth)}[${open ? '-' : '+'}] ${name}`, ...(open ? walk(nested, depth + 1) : [])];
      }
      return [`${'  '.repeat(depth)}${label.classList.contains('active') ? '*' : ''}${label.textContent}`];
    });
  return walk(document.querySelector('.tree-root')!, 0).join('\n');
}

const labelFor = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.tree-label')].find((label) => label.textContent?.endsWith(text))!;

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function fakeHost(trees: Record<string, TreeNode[]> = {}) {
  return {
    readFolder: vi.fn(async (folder: string): Promise<unknown> => trees[folder] ?? []),
    searchWorkspace: vi.fn(async (..._args: [folder: string, query: string, limit?: number, searchId?: string]): Promise<unknown> => ({ hits: [], stopped: false })),
  } satisfies SidebarHost;
}

function mount(options: SidebarOptions = {}, host: SidebarHost = fakeHost()) {
  return createSidebar({ host, ...options });
}

function type(text: string) {
  const input = byId<HTMLInputElement>('workspace-search');
  input.value = text;
  input.dispatchEvent(new Event('input'));
}

beforeEach(() => {
  document.body.className = '';
  document.body.innerHTML = SIDEBAR_PAGE_MARKUP;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('search', () => {
  beforeEach(() => vi.useFakeTimers());

  test('one character sends nothing; two search 180 ms after the last keystroke for 80 hits', async () => {
    const host = fakeHost();
    host.searchWorkspace.mockResolvedValue({ hits: [{ path: '/w/plan.md', name: 'plan.md', line: 4, snippet: 'the <b>plan</b>' }], stopped: false });
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/w');

    type('a');
    await vi.advanceTimersByTimeAsync(500);
    expect(host.searchWorkspace).not.toHaveBeenCalled();
    expect(byId('workspace-search-meta').textContent).toBe('Type at least two characters.');

    type('p');
    await vi.advanceTimersByTimeAsync(100);
    type(' pl ');
    await vi.advanceTimersByTimeAsync(179);
    expect(host.searchWorkspace).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(host.searchWorkspace.mock.calls).toEqual([['/w', 'pl', 80, 'search-1']]);
    expect(byId('workspace-search-meta').textContent).toBe('1 result in w');
    const result = document.querySelector('.workspace-result')!;
    expect(result.querySelector('.workspace-result-line')!.textContent).toBe('Line 4');
    expect(result.querySelector('.workspace-result-snippet')!.textContent).toBe('the <b>plan</b>');
    expect(result.querySelector('b')).toBeNull();
  });

  test('switching folders drops a running search and asks for a refresh', async () => {
    const host = fakeHost();
    const late = deferred<unknown>();
    host.searchWorkspace.mockReturnValueOnce(late.promise);
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/one');
    type('plan');
    await vi.advanceTimersByTimeAsync(180);
    expect(byId('workspace-search-meta').textContent).toBe('Searching locally…');

    await sidebar.loadFolder('/two');
    late.resolve({ hits: [{ path: '/one/a.md', name: 'a.md', line: 1, snippet: 'plan' }], stopped: false });
    await flush();
    expect(byId('workspace-search-results').children).toHaveLength(0);
    expect(byId('workspace-search-meta').textContent).toBe('Search this folder to refresh results.');
  });

  test('an older query answering late is dropped; failures and empty answers have their own status', async () => {
    const host = fakeHost();
    const slow = deferred<unknown>();
    host.searchWorkspace.mockReturnValueOnce(slow.promise).mockResolvedValueOnce({ hits: [], stopped: false }).mockRejectedValueOnce(new Error('no'));
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/w');
    type('first');
    await vi.advanceTimersByTimeAsync(180);
    type('second');
    await vi.advanceTimersByTimeAsync(180);
    slow.resolve({ hits: [{ path: '/w/a.md', name: 'a.md', line: 1, snippet: 'first' }], stopped: false });
    await flush();
    expect(byId('workspace-search-meta').textContent).toBe('No results for “second”');
    expect(byId('workspace-search-results').children).toHaveLength(0);

    type('third');
    await vi.advanceTimersByTimeAsync(180);
    expect(byId('workspace-search-meta').textContent).toBe('Search is unavailable in this host.');
  });

  test('a running search says how far it got, and a new query, Escape and its stop button stop it', async () => {
    const listeners: ((payload: unknown) => void)[] = [];
    const answers = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    const host = {
      ...fakeHost(),
      cancelWorkspaceSearch: vi.fn(async () => null),
      onWorkspaceSearchProgress: (listener: (payload: unknown) => void) => listeners.push(listener),
    };
    host.searchWorkspace.mockImplementation(async (_folder, _query, _limit, searchId) => answers[Number(searchId!.split('-')[1]) - 1].promise);
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/w');
    const meta = () => byId('workspace-search-meta').textContent;
    const stop = document.querySelector<HTMLButtonElement>('.workspace-search-stop')!;
    const escape = () => {
      const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      byId('workspace-search').dispatchEvent(event);
      return event.defaultPrevented;
    };

    type('plan');
    await vi.advanceTimersByTimeAsync(180);
    expect(stop.hidden).toBe(false);
    for (const payload of [{ searchId: 'search-1', searched: 12000, total: 200000 }, { searchId: 'search-9', searched: 1, total: 2 }, { searchId: 'search-1', searched: 'x', total: 2 }]) {
      listeners.forEach((listener) => listener(payload));
    }
    expect(meta()).toBe('Searched 12,000 of 200,000 files…');

    // A new query stops the old search at once; its late answer is dropped.
    type('planet');
    expect(host.cancelWorkspaceSearch.mock.calls).toEqual([['search-1']]);
    await vi.advanceTimersByTimeAsync(180);
    answers[0].resolve({ hits: [{ path: '/w/a.md', name: 'a.md', line: 1, snippet: 'plan' }], stopped: false });
    await flush();
    expect(byId('workspace-search-results').children).toHaveLength(0);
    expect(meta()).toBe('Searching locally…');

    expect(escape()).toBe(true);
    expect(host.cancelWorkspaceSearch.mock.calls.at(-1)).toEqual(['search-2']);
    expect([meta(), stop.hidden]).toEqual(['Search stopped.', true]);
    answers[1].resolve({ hits: [{ path: '/w/b.md', name: 'b.md', line: 1, snippet: 'planet' }], stopped: false });
    await flush();
    expect(meta()).toBe('Search stopped.');
    // With no search running, Escape is left to the rest of the page.
    expect(escape()).toBe(false);

    type('planets');
    await vi.advanceTimersByTimeAsync(180);
    stop.click();
    expect(host.cancelWorkspaceSearch.mock.calls.at(-1)).toEqual(['search-3']);
    expect(meta()).toBe('Search stopped.');
    expect(document.activeElement).toBe(byId('workspace-search'));
  });

  test('without a folder the search asks for one', async () => {
    const host = fakeHost();
    mount({}, host);
    type('plan');
    await vi.advanceTimersByTimeAsync(180);
    expect(host.searchWorkspace).not.toHaveBeenCalled();
    expect(byId('workspace-search-meta').textContent).toBe('Open a folder to search your Markdown library.');
  });

  test.each([
    ['stopped at its limit says it shows the first hits', true, 'First 80 results in w'],
    ['that found all there is counts them', false, '80 results in w'],
  ])('a search %s; each hit shows its folder beside its name', async (_, stopped, meta) => {
    const host = fakeHost();
    const hits = Array.from({ length: 80 }, (_, index) => ({ path: index % 2 ? `/w/notes/day ${index}/plan.md` : '/w/plan.md', name: 'plan.md', line: 1, snippet: 'plan' }));
    host.searchWorkspace.mockResolvedValue({ hits, stopped });
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/w');
    type('plan');
    await vi.advanceTimersByTimeAsync(180);
    expect(byId('workspace-search-meta').textContent).toBe(meta);
    const shown = [...document.querySelectorAll('.workspace-result')];
    expect(shown).toHaveLength(80);
    expect(shown.slice(0, 2).map((hit) => `${hit.querySelector('.workspace-result-title')!.textContent} | ${hit.querySelector('.workspace-result-folder')!.textContent}`)).toEqual([
      'plan.md | ',
      'plan.md | notes/day 1',
    ]);
  });

  test('a clicked hit opens its document at the hit', async () => {
    const host = fakeHost();
    host.searchWorkspace.mockResolvedValue({ hits: [{ path: '/w/a.md', name: 'a.md', line: 12, snippet: 'plan' }], stopped: false });
    const onOpenFile = vi.fn(async () => true);
    const sidebar = mount({ onOpenFile }, host);
    await sidebar.loadFolder('/w');
    type('plan');
    await vi.advanceTimersByTimeAsync(180);
    document.querySelector<HTMLButtonElement>('.workspace-result')!.click();
    expect(onOpenFile).toHaveBeenCalledWith('/w/a.md', { line: 12, query: 'plan', snippet: 'plan' });
  });
});

describe('folder tree', () => {
  const trees = {
    '/w': [dir('/w/Notes', [dir('/w/Notes/Deep', [file('/w/Notes/Deep/d.md')]), file('/w/Notes/n.md')]), file('/w/<img src=x onerror=alert(1)>.md')],
  };

  test('draws names as text, marks the active file and keeps opened folders through reloads', async () => {
    const host = fakeHost(trees);
    const sidebar = mount({}, host);
    expect(await sidebar.loadFolder('/w')).toBe(true);
    expect(document.querySelector('.tree-root-name')!.textContent).toBe('w');
    expect(document.querySelector<HTMLElement>('.tree-root-name')!.title).toBe('/w');
    expect(document.querySelector('#file-tree img')).toBeNull();
    expect(treeText()).toBe('[+] Notes\n<img src=x onerror=alert(1)>.md');

    labelFor('Notes').click();
    labelFor('Deep').click();
    sidebar.setActiveFile('/w/Notes/n.md');
    expect(treeText()).toBe('[-] Notes\n  [-] Deep\n    d.md\n  *n.md\n<img src=x onerror=alert(1)>.md');

    labelFor('Deep').click();
    await sidebar.loadFolder('/w');
    expect(treeText()).toBe('[-] Notes\n  [+] Deep\n  *n.md\n<img src=x onerror=alert(1)>.md');
    expect(byId('btn-open-folder').textContent).toBe('Change folder…');
    expect(byId('btn-refresh').hidden).toBe(false);
    expect(byId('btn-new-file').hidden).toBe(false);
  });

  test('draws a closed folder\'s entries only when opened, folder links as links, and says where a walk was cut', async () => {
    const many = Array.from({ length: 60 }, (_, i) => file(`/big/f${i}/n${i}.md`));
    const folders = many.map((node, i) => dir(`/big/f${i}`, [node]));
    const link: TreeNode = { type: 'link', name: 'l1', path: '/big/l1' };
    const outside: TreeNode = { ...dir('/big/out', [file('/big/out/far.md')]), link: true };
    const host = fakeHost({ '/big': [outside, ...folders, link, { type: 'more', name: '', path: '' }] });
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/big');
    expect(document.querySelectorAll('#file-tree .tree-label.file')).toHaveLength(0);
    expect(treeText().split('\n').slice(-2)).toEqual(['↪l1', 'Only the first 123 entries are listed. Open a smaller folder to see the rest.']);
    const drawnLink = document.querySelector<HTMLElement>('#file-tree .tree-link')!;
    expect(drawnLink.title).toBe('Link to a folder already listed here; it is not opened again.');
    expect(drawnLink.querySelector('.tree-label')).toBeNull();
    expect(document.querySelector('.tree-label.dir .tree-link-mark')!.parentElement!.querySelector('.name')!.textContent).toBe('out');
    labelFor('f7').click();
    sidebar.setActiveFile('/big/f8/n8.md');
    labelFor('f8').click();
    expect(document.querySelectorAll('#file-tree .tree-label.file')).toHaveLength(2);
    expect(labelFor('n8.md').classList.contains('active')).toBe(true);
  });

  test('a flat folder of 20,000 documents draws a few rows, and shows, marks and opens its last one', async () => {
    const files = Array.from({ length: 20_000 }, (_, i) => file(`/flat/note-${String(i).padStart(5, '0')}.md`));
    const onOpenFile = vi.fn(async () => true);
    const sidebar = mount({ onOpenFile }, fakeHost({ '/flat': files }));
    await sidebar.loadFolder('/flat');
    expect(document.querySelectorAll('#file-tree .tree-label').length).toBeLessThan(200);
    expect(document.querySelector('#file-tree .tree-label')!.textContent).toBe('note-00000.md');

    expect(await sidebar.revealFile('/flat/note-19999.md')).toBe(true);
    const last = document.querySelector<HTMLButtonElement>('#file-tree .tree-label.active')!;
    expect(last.dataset.path).toBe('/flat/note-19999.md');
    expect(document.querySelectorAll('#file-tree .tree-label').length).toBeLessThan(200);
    last.click();
    expect(onOpenFile).toHaveBeenCalledWith('/flat/note-19999.md', undefined);
    // The rename and trash buttons follow the marked document, drawn or not.
    expect(byId<HTMLButtonElement>('btn-trash-file').disabled).toBe(false);
  });

  test('entries answered with names only get their paths from the folder; malformed ones are left out', async () => {
    const answer = [
      { type: 'dir', name: 'Notes', children: [{ type: 'file', name: 'n.md' }, { type: 'link', name: 'back' }, { type: 'file' }] },
      { type: 'file', name: 'a.md' },
      { type: 'file', name: 'kept.md', path: '/elsewhere/kept.md' },
      { type: 'socket', name: 's' },
      null,
      { type: 'more' },
    ];
    const onOpenFile = vi.fn(async () => true);
    const sidebar = mount({ onOpenFile }, { readFolder: async () => answer, searchWorkspace: async () => null });
    await sidebar.loadFolder('/w/');
    labelFor('Notes').click();
    expect([...document.querySelectorAll<HTMLElement>('#file-tree .tree-label.file')].map((label) => label.dataset.path)).toEqual([
      '/w/Notes/n.md',
      '/w/a.md',
      '/elsewhere/kept.md',
    ]);
    expect(document.querySelector('#file-tree .tree-link')!.textContent).toBe('↪back');
    expect(document.querySelector('#file-tree .tree-more')).not.toBeNull();
  });

  test('a superseded load returns false and draws nothing', async () => {
    const host = fakeHost({ '/two': [file('/two/b.md')] });
    const first = deferred<unknown>();
    host.readFolder.mockReturnValueOnce(first.promise);
    const sidebar = mount({}, host);
    const slow = sidebar.loadFolder('/one');
    expect(await sidebar.loadFolder('/two')).toBe(true);
    first.resolve([file('/one/a.md')]);
    expect(await slow).toBe(false);
    expect(treeText()).toBe('b.md');
    expect(sidebar.folder).toBe('/two');
  });

  test('an empty folder says so; an unreadable one shows an empty tree', async () => {
    const host = fakeHost();
    const sidebar = mount({}, host);
    await sidebar.loadFolder('/empty');
    expect(treeText()).toBe('No Markdown files here yet.');
    host.readFolder.mockRejectedValueOnce(new Error('gone'));
    await sidebar.loadFolder('/gone');
    expect(treeText()).toBe('');
  });

  test('clicking a document opens it', async () => {
    const onOpenFile = vi.fn(async () => true);
    const sidebar = mount({ onOpenFile }, fakeHost(trees));
    await sidebar.loadFolder('/w');
    labelFor('onerror=alert(1)>.md').click();
    expect(onOpenFile).toHaveBeenCalledWith('/w/<img src=x onerror=alert(1)>.md', undefined);
  });

  test.each([
    ['gone from the disk: the tree reloads without it and the shell is told', [file('/w/b.md')], ['/w/a.md']],
    ['still there (the open was refused): the tree reloads, nothing is said', [file('/w/a.md')], []],
  ])('a clicked entry that does not open and is %s', async (_, after, gone) => {
    const host = fakeHost({ '/w': [file('/w/a.md')] });
    const onFileGone = vi.fn();
    const sidebar = mount({ onOpenFile: vi.fn(async () => false), onFileGone }, host);
    await sidebar.loadFolder('/w');
    host.readFolder.mockResolvedValue(after);
    labelFor('a.md').click();
    await vi.waitFor(() => expect(host.readFolder).toHaveBeenCalledTimes(2));
    await flush();
    expect(treeText()).toBe(after[0]!.name);
    expect(onFileGone.mock.calls).toEqual(gone.map((path) => [path]));
  });
});

describe('desktop file actions', () => {
  test('rename and trash follow the open folder and the active file; a trashed file is forgotten', async () => {
    const host = fakeHost({ '/w': [file('/w/a.md'), file('/w/b.md')] });
    const onRemoveFile = vi.fn(async () => true);
    const onRenameFile = vi.fn();
    const sidebar = mount({ onRemoveFile, onRenameFile }, host);
    expect(byId('native-file-actions').hidden).toBe(true);
    expect(byId('browser-file-tools').hidden).toBe(true);

    sidebar.setActiveFile('/elsewhere/x.md');
    await sidebar.loadFolder('/w');
    expect(byId('native-file-actions').hidden).toBe(false);
    expect(byId<HTMLButtonElement>('btn-rename-file').disabled).toBe(false);
    expect(byId<HTMLButtonElement>('btn-trash-file').disabled).toBe(true);

    sidebar.setActiveFile('/w/a.md');
    byId('btn-rename-file').click();
    expect(onRenameFile).toHaveBeenCalledWith('/w/a.md', '/w');
    host.readFolder.mockResolvedValueOnce([file('/w/b.md')]);
    byId('btn-trash-file').click();
    await flush();
    expect(onRemoveFile).toHaveBeenCalledWith('/w/a.md', '/w', 'trash');
    expect(host.readFolder).toHaveBeenCalledTimes(2);
    expect(treeText()).toBe('b.md');
    expect(byId<HTMLButtonElement>('btn-trash-file').disabled).toBe(true);
    expect(byId<HTMLButtonElement>('btn-rename-file').disabled).toBe(true);
  });

  test('a new document is named after today, created after the question and opened with its authorization', async () => {
    vi.useFakeTimers({ now: new Date('2026-03-05T10:00:00Z'), toFake: ['Date'] });
    const host = fakeHost({ '/w': [file('/w/a.md')] });
    const onBeforeCreateFile = vi.fn(async () => 'token-1');
    const onCreateFile = vi.fn(async () => ({ ok: true, path: '/w/Untitled-2026-03-05.md' }));
    const onOpenFile = vi.fn(async () => true);
    const onEditDocument = vi.fn();
    const sidebar = mount({ onBeforeCreateFile, onCreateFile, onOpenFile, onEditDocument }, host);
    await sidebar.loadFolder('/w');
    byId('btn-new-file').click();
    await flush();
    await flush();
    expect(onCreateFile).toHaveBeenCalledWith('/w', 'Untitled-2026-03-05');
    expect(host.readFolder).toHaveBeenCalledTimes(2);
    expect(onOpenFile).toHaveBeenCalledWith('/w/Untitled-2026-03-05.md', { navigationAuthorization: 'token-1' });
    expect(onEditDocument).toHaveBeenCalledTimes(1);
  });

  test('a second press while the new document is made makes no other; the button is disabled meanwhile', async () => {
    let finish = (_: { ok: boolean; path: string }) => {};
    const onCreateFile = vi.fn(() => new Promise<{ ok: boolean; path: string }>((resolve) => (finish = resolve)));
    const sidebar = mount({ onCreateFile, onOpenFile: async () => true });
    await sidebar.loadFolder('/w');
    const button = byId('btn-new-file') as HTMLButtonElement;
    button.click();
    await flush();
    expect(button.disabled).toBe(true);
    button.click();
    await flush();
    finish({ ok: true, path: '/w/new.md' });
    await flush();
    await flush();
    expect(onCreateFile).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(false);
  });

  test.each([
    ['is open for editing', true],
    ['did not open', false],
  ])('a new document is made inside the key hold of the shell, begun at the press, which is answered once the document %s', async (_, opened) => {
    const steps: string[] = [];
    let edited = () => {};
    const onEditDocument = vi.fn(() => new Promise<void>((resolve) => (edited = resolve)));
    let answer: boolean | null = null;
    const whileMakingDocument = vi.fn(async (make: () => Promise<boolean>) => {
      steps.push('hold');
      answer = await make();
    });
    const onBeforeCreateFile = vi.fn(() => void steps.push('question'));
    const sidebar = mount({ onBeforeCreateFile, onCreateFile: async () => ({ ok: true, path: '/w/new.md' }), onOpenFile: async () => opened, onEditDocument, whileMakingDocument });
    await sidebar.loadFolder('/w');
    byId('btn-new-file').click();
    expect(steps).toEqual(['hold', 'question']);
    await flush();
    await flush();
    if (opened) {
      // Not before the editor has the focus.
      expect([onEditDocument.mock.calls.length, answer]).toEqual([1, null]);
      edited();
    }
    await vi.waitFor(() => expect(answer).toBe(opened));
  });

  test('a new document that did not open leaves the focus alone', async () => {
    const onEditDocument = vi.fn();
    const sidebar = mount({ onCreateFile: async () => ({ ok: true, path: '/w/new.md' }), onOpenFile: async () => false, onEditDocument });
    await sidebar.loadFolder('/w');
    byId('btn-new-file').click();
    await flush();
    await flush();
    expect(onEditDocument).not.toHaveBeenCalled();
  });

  test.each([
    ['a refusal', async () => false],
    ['a failure', async () => Promise.reject(new Error('no'))],
  ])('%s of the question creates nothing', async (_, onBeforeCreateFile) => {
    const onCreateFile = vi.fn();
    const sidebar = mount({ onBeforeCreateFile, onCreateFile });
    await sidebar.loadFolder('/w');
    byId('btn-new-file').click();
    await flush();
    expect(onCreateFile).not.toHaveBeenCalled();
  });

  test('a failed folder dialog keeps its message; the add menu runs the dialog', async () => {
    const onOpenFolderDialog = vi.fn(async () => Promise.reject(new Error('Denied')));
    mount({ onOpenFolderDialog, isBrowser: true });
    byId('btn-open-folder').click();
    await flush();
    expect(byId('browser-storage-location').innerHTML).toBe('<strong>Folder access paused.</strong> Denied');
  });
});

describe('browser edition', () => {
  test('a folder error is shown as text after the paused notice, and reconnecting reloads', async () => {
    const host = fakeHost({ 'web:/Trip': [file('web:/Trip/a.md')] });
    host.readFolder.mockRejectedValueOnce(new Error('<i>permission</i> needed'));
    const onReconnectFolder = vi.fn(async () => ({ ok: true }));
    const sidebar = mount({ isBrowser: true, onReconnectFolder }, host);
    await sidebar.loadFolder('web:/Trip');
    const note = byId('browser-storage-location');
    expect(note.querySelector('strong')!.textContent).toBe('Folder access paused.');
    expect(note.querySelector('i')).toBeNull();
    expect(note.textContent).toBe('Folder access paused. <i>permission</i> needed');
    expect(byId('browser-reconnect-folder').hidden).toBe(false);

    byId('browser-reconnect-folder').click();
    await flush();
    expect(onReconnectFolder).toHaveBeenCalledWith('web:/Trip');
    expect(byId('browser-reconnect-folder').hidden).toBe(true);
    expect(treeText()).toBe('a.md');
    expect(note.textContent).toMatch(/^Chosen folder\. /);
  });

  test('a refusal of lasting storage is noted once the tree is drawn; a session-only library needs no note', async () => {
    const library = 'web:/Browser Library';
    const answer = deferred<string>();
    const host = fakeHost({ [library]: [file(`${library}/draft.md`)] });
    let kind = 'opfs';
    const sidebar = mount({ isBrowser: true, onBrowserStorageStatus: async () => ({ kind }), onLastingStorage: () => answer.promise }, host);
    await sidebar.loadFolder(library);
    expect(treeText()).toBe('draft.md');
    expect(byId('browser-storage-notice').hidden).toBe(true);
    answer.resolve('refused');
    await vi.waitFor(() => expect(byId('browser-storage-notice').hidden).toBe(false));
    expect(byId('browser-storage-notice').textContent).toBe('This browser may clear private drafts when space runs low');
    kind = 'memory';
    await sidebar.loadFolder(library);
    expect(byId('browser-storage-notice').hidden).toBe(true);
  });

  test('documents get remove buttons by mode; the Browser Library reports its storage kind', async () => {
    const library = 'web:/Browser Library';
    const host = fakeHost({ [library]: [file(`${library}/draft.md`)] });
    const onRemoveFile = vi.fn(async () => true);
    const sidebar = mount({ isBrowser: true, onRemoveFile, onBrowserStorageStatus: async () => ({ kind: 'memory' }) }, host);
    await sidebar.loadFolder(library);
    expect(document.querySelector('.tree-root-name')!.textContent).toBe('Browser Library');
    expect(byId('btn-new-file').hidden).toBe(true);
    expect(byId('browser-new-markdown').textContent).toBe('New private draft');
    sidebar.setActiveFile(`${library}/draft.md`);
    expect(byId('browser-storage-location').textContent).toMatch(/^Temporary session only\. /);
    const remove = document.querySelector<HTMLButtonElement>('.tree-file-remove')!;
    expect(remove.getAttribute('aria-label')).toBe('Delete draft.md');
    remove.click();
    expect(remove.disabled).toBe(true);
    await flush();
    expect(onRemoveFile).toHaveBeenCalledWith(`${library}/draft.md`, library, 'delete-private');
    expect(host.readFolder).toHaveBeenCalledTimes(2);
  });

  test.each([
    ['a single-file folder', 'web:/Open files', 'web:/Browser Library'],
    ['a folder copied into the Library', 'web:/Browser Library/Folder imports/Trip', 'web:/Browser Library'],
    ['the Library', 'web:/Browser Library', 'web:/Browser Library'],
    ['a chosen folder, its own', 'web:/Notes', 'web:/Notes'],
  ])('the new-document button with %s shown creates at the Library\'s top level or in the chosen folder', async (_, shown, target) => {
    const library = 'web:/Browser Library';
    const host = fakeHost({ [library]: [], [shown]: [] });
    const onCreateFile = vi.fn(async (folder: string) => ({ ok: true, path: `${folder}/Untitled.md` }));
    const sidebar = mount({ isBrowser: true, onOpenBrowserLibrary: async () => library, onCreateFile }, host);
    await sidebar.loadFolder(shown);
    byId('browser-new-markdown').click();
    await vi.waitFor(() => expect(onCreateFile).toHaveBeenCalledWith(target, expect.stringMatching(/^Untitled-\d{4}-\d{2}-\d{2}$/)));
    expect(sidebar.folder).toBe(target);
  });

  test('away from the Library the sidebar offers it again, with its drafts and imports', async () => {
    const library = 'web:/Browser Library';
    const imported = `${library}/Folder imports/Trip`;
    const host = fakeHost({
      [library]: [dir(`${library}/Drafts`, [file(`${library}/Drafts/Plan.md`)]), dir(`${library}/Folder imports`, [dir(imported, [])])],
      [imported]: [file(`${imported}/day 1.md`)],
    });
    const sidebar = mount({ isBrowser: true, onOpenBrowserLibrary: async () => library }, host);
    const offer = byId<HTMLButtonElement>('browser-show-library');
    for (const shown of [imported, 'web:/Notes', 'web:/Open files']) {
      await sidebar.loadFolder(shown);
      expect(offer.hidden).toBe(false);
    }
    await sidebar.loadFolder(imported);
    offer.click();
    await vi.waitFor(() => expect(sidebar.folder).toBe(library));
    await vi.waitFor(() => expect(treeText()).toBe('[+] Drafts\n[+] Folder imports'));
    expect(offer.hidden).toBe(true);
  });

  test('the add menu makes a document in the shown Library folder itself', async () => {
    const folder = 'web:/Browser Library/Folder imports/Trip';
    const onCreateFile = vi.fn(async () => ({ ok: true, path: `${folder}/Untitled.md` }));
    const sidebar = mount({ isBrowser: true, onCreateFile }, fakeHost({ [folder]: [] }));
    const item = () => byId('sidebar-add-menu').querySelector<HTMLButtonElement>('[data-sidebar-action="new-file"]')!;
    await sidebar.loadFolder('web:/Open files');
    expect(item().hidden).toBe(true);
    await sidebar.loadFolder(folder);
    expect(item().hidden).toBe(false);
    byId('sidebar-add').click();
    item().click();
    await vi.waitFor(() => expect(onCreateFile).toHaveBeenCalledWith(folder, expect.any(String)));
  });

  test('revealing a Library file shows the Library with the folders down to it open and the file marked', async () => {
    const library = 'web:/Browser Library';
    const host = fakeHost({
      [library]: [dir(`${library}/Drafts`, [file(`${library}/Drafts/a.md`)]), dir(`${library}/Dropped`, [file(`${library}/Dropped/trip.md`)])],
      'web:/Notes': [file('web:/Notes/x.md')],
    });
    const sidebar = mount({ isBrowser: true }, host);
    await sidebar.loadFolder('web:/Notes');
    expect(await sidebar.revealFile(`${library}/Dropped/trip.md`)).toBe(true);
    expect(sidebar.folder).toBe(library);
    expect(treeText()).toBe('[+] Drafts\n[-] Dropped\n  *trip.md');
  });
});

describe('outline', () => {
  test('follows the active document and reports clicked headings', () => {
    const onOutlineClick = vi.fn();
    const sidebar = mount({ onOutlineClick });
    sidebar.renderOutline('');
    expect(byId('outline').textContent).toBe('No headings yet');
    sidebar.renderOutline('# Intro\n\ntext\n\n## Setup <script>\n\n```\n# not a heading\n```\n');
    const items = [...byId('outline').children].map((item) => `${item.className}: ${item.textContent}`);
    expect(items).toEqual(['outline-item level-1: Intro', 'outline-item level-2: Setup <script>']);
    (byId('outline').children[1] as HTMLButtonElement).click();
    expect(onOutlineClick).toHaveBeenCalledWith(1);
    sidebar.renderOutline('# Other document');
    expect(byId('outline').textContent).toBe('Other document');
  });
});

describe('tabs and add menu', () => {
  test('arrow keys, Home and End move across the tabs cyclically', () => {
    mount();
    const selected = () => document.querySelector('[role="tab"][aria-selected="true"]')!.id;
    const press = (key: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    byId('tab-files').focus();
    press('ArrowLeft');
    expect([selected(), document.activeElement!.id]).toEqual(['tab-search', 'tab-search']);
    expect(byId('panel-search').hidden).toBe(false);
    expect(byId('panel-files').hidden).toBe(true);
    press('ArrowRight');
    expect(selected()).toBe('tab-files');
    press('End');
    expect(selected()).toBe('tab-search');
    press('Home');
    expect(selected()).toBe('tab-files');
    press('a');
    expect(selected()).toBe('tab-files');
    expect([...document.querySelectorAll<HTMLElement>('[role="tab"]')].map((tab) => tab.tabIndex)).toEqual([0, -1, -1]);
  });

  test('the menu opens on ArrowDown, skips the disabled item, closes on Escape and runs actions', async () => {
    const onNewDocument = vi.fn();
    const sidebar = mount({ onNewDocument });
    const button = byId('sidebar-add');
    const menu = byId('sidebar-add-menu');
    const press = (key: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    const focused = () => (document.activeElement as HTMLElement).dataset.sidebarAction;
    button.focus();
    press('ArrowDown');
    expect(menu.hidden).toBe(false);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(focused()).toBe('new');
    press('ArrowDown');
    expect(focused()).toBe('open-file');
    press('ArrowUp');
    press('ArrowUp');
    expect(focused()).toBe('search');
    press('Escape');
    expect(menu.hidden).toBe(true);
    expect(document.activeElement).toBe(button);

    button.click();
    (menu.querySelector('[data-sidebar-action="search"]') as HTMLElement).click();
    expect(menu.hidden).toBe(true);
    expect(document.activeElement!.id).toBe('workspace-search');
    button.click();
    (menu.querySelector('[data-sidebar-action="new"]') as HTMLElement).click();
    expect(onNewDocument).toHaveBeenCalledOnce();

    await sidebar.loadFolder('/w');
    expect((menu.querySelector('[data-sidebar-action="new-file"]') as HTMLButtonElement).disabled).toBe(false);
    button.click();
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    expect(menu.hidden).toBe(true);
  });
});

describe('visibility', () => {
  test('docked: hiding sets the body class, makes the sidebar inert and relabels the toggle', () => {
    const sidebar = mount();
    const toggle = byId('btn-sidebar');
    expect(sidebar.isOverlay).toBe(false);
    expect(sidebar.toggle()).toBe(false);
    expect(document.body.classList.contains('sidebar-hidden')).toBe(true);
    expect(byId('sidebar').hasAttribute('inert')).toBe(true);
    expect([toggle.getAttribute('aria-expanded'), toggle.getAttribute('aria-label')]).toEqual(['false', 'Open file panel']);
    expect(sidebar.setVisible(true)).toBe(true);
    expect(document.body.classList.contains('sidebar-hidden')).toBe(false);
    expect(toggle.getAttribute('aria-label')).toBe('Close file panel');
  });

  function overlayQuery(matches: boolean) {
    const listeners = new Set<() => void>();
    const query = {
      matches,
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      change(next: boolean) {
        query.matches = next;
        for (const listener of listeners) listener();
      },
    };
    vi.stubGlobal('matchMedia', vi.fn(() => query));
    return query;
  }

  test('overlay: opens modal with the page inert, traps Tab, and Escape gives the focus back', async () => {
    overlayQuery(true);
    const sidebar = mount({ isBrowser: true });
    const toggle = byId('btn-sidebar');
    expect(document.body.classList.contains('sidebar-overlay-mode')).toBe(true);
    expect(sidebar.setVisible(true, { initial: true })).toBe(false);

    byId('editor-wrap').setAttribute('inert', '');
    toggle.focus();
    expect(sidebar.setVisible(true, { focusPanel: true })).toBe(true);
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(true);
    expect(byId('sidebar-backdrop').hidden).toBe(false);
    expect([byId('sidebar').getAttribute('role'), byId('sidebar').getAttribute('aria-modal')]).toEqual(['dialog', 'true']);
    expect(['btn-sidebar', 'editor-wrap', 'statusbar', 'browser-brand'].map((id) => byId(id).hasAttribute('inert'))).toEqual([true, true, true, true]);
    expect(document.activeElement!.id).toBe('sidebar-close');

    const tab = (shiftKey = false) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true }));
    tab(true);
    expect(document.activeElement!.id).toBe('tab-files');
    tab(true);
    expect(document.activeElement!.id).toBe('btn-open-folder');
    const reached = new Set<string>();
    for (let i = 0; i < 8; i += 1) {
      tab();
      expect(byId('sidebar').contains(document.activeElement)).toBe(true);
      reached.add(document.activeElement!.id);
    }
    expect([...reached].sort()).toEqual(['browser-new-markdown', 'browser-open-markdown', 'browser-show-library', 'btn-open-folder', 'sidebar-add', 'sidebar-close', 'tab-files']);

    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(false);
    expect(byId('btn-sidebar').hasAttribute('inert')).toBe(false);
    expect(byId('editor-wrap').hasAttribute('inert')).toBe(true);
    expect(document.activeElement).toBe(toggle);
  });

  test('overlay: opening a document closes it onto the editor; leaving overlay mode docks again', async () => {
    const query = overlayQuery(true);
    const onOpenFile = vi.fn(async () => true);
    const sidebar = mount({ isBrowser: true, onOpenFile }, fakeHost({ 'web:/w': [file('web:/w/a.md')] }));
    await sidebar.loadFolder('web:/w');
    sidebar.setVisible(true);
    labelFor('a.md').focus();
    labelFor('a.md').click();
    await flush();
    expect(onOpenFile).toHaveBeenCalledWith('web:/w/a.md', undefined);
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(false);
    expect(document.activeElement!.id).toBe('editable');

    sidebar.setVisible(true);
    query.change(false);
    expect(document.body.classList.contains('sidebar-overlay-mode')).toBe(false);
    expect(document.body.classList.contains('mobile-sidebar-open')).toBe(false);
    expect(byId('sidebar').hasAttribute('inert')).toBe(false);
    expect(sidebar.isOverlay).toBe(false);
  });
});
