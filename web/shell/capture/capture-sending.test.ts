import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { MobileCaptureQueue, type MobileCaptureItem } from '../../capture';
import { registerCaptureCatalog } from '../../capture/capture-messages';
import { setInterfaceLanguage } from '../../i18n';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';
import { captureSlug, captureTargetPath, sendCapture, type CaptureSendingDeps } from './capture-sending';

const MADE = Date.UTC(2026, 2, 5, 9, 15);

// The inbox registers its texts before anything is sent.
beforeAll(() => registerCaptureCatalog());

function note(fields: Partial<Extract<MobileCaptureItem, { kind: 'quick-note' }>> = {}): MobileCaptureItem {
  return { id: '9f1e-77a1b2c3', kind: 'quick-note', createdAt: MADE, attempts: 1, markdown: 'Body', title: '', targetPath: '', tags: [], ...fields };
}

function reading(fields: Partial<Extract<MobileCaptureItem, { kind: 'read-later' }>> = {}): MobileCaptureItem {
  return { id: 'r-000001', kind: 'read-later', createdAt: MADE, attempts: 1, path: '', title: '', markdown: '', excerpt: '', ...fields };
}

/** A host whose files are a map of "root|path" to text; creating an existing one fails as the backend does. */
function fakeShell(options: { folder?: string | null; settings?: Partial<AppSettings>; dialog?: string | null } = {}) {
  const files = new Map<string, string>();
  let settings: AppSettings = { ...DEFAULT_SETTINGS, ...options.settings };
  const sidebar = { folder: options.folder ?? null, loadFolder: vi.fn(async () => true) };
  const deps = {
    createWorkspaceFile: vi.fn(async (root: string, path: string, text: string, apply: boolean) => {
      if (files.has(`${root}|${path}`)) throw new Error('destination already exists');
      if (apply) files.set(`${root}|${path}`, text);
      return { operation: 'create', destinationPath: `${root}/${path}`, applied: apply };
    }),
    openFolderDialog: vi.fn(async () => options.dialog ?? null),
    sidebar: () => sidebar,
    settings: () => settings,
    saveSettings: vi.fn(async (change: Partial<AppSettings>) => void (settings = { ...settings, ...change })),
    saveSearch: vi.fn(async () => undefined),
  } satisfies CaptureSendingDeps;
  return { deps, files, sidebar, settings: () => settings };
}

afterEach(() => {
  vi.unstubAllEnvs();
});

describe('the document a capture becomes', () => {
  it.each([
    ['a titled note', note({ title: 'Meeting: Q3 plan!' }), 'Inbox/2026-03-05-meeting-q3-plan-a1b2c3.md', 'Body'],
    ['a note without title', note(), 'Inbox/2026-03-05-note-a1b2c3.md', 'Body'],
    ['a note with a target path', note({ targetPath: 'notes/today' }), 'notes/today.md', 'Body'],
    ['a target path with backslashes and a Markdown extension', note({ targetPath: '\\\\plans\\Q3.MARKDOWN' }), 'plans/Q3.MARKDOWN', 'Body'],
    ['a note with tags', note({ tags: ['#work', ' ideas ', '#', ''] }), 'Inbox/2026-03-05-note-a1b2c3.md', '---\ntags: ["work","ideas"]\n---\n\nBody'],
    ['a tagged note with its own front matter', note({ tags: ['work'], markdown: '---\ntitle: Mine\n---\nBody' }), 'Inbox/2026-03-05-note-a1b2c3.md', '---\ntitle: Mine\n---\nBody'],
    ['a note made at 00:30 in UTC+2', note({ createdAt: Date.UTC(2026, 2, 4, 22, 30) }), 'Inbox/2026-03-04-note-a1b2c3.md', 'Body'],
    ['a reading item with only a path', reading({ path: 'https://x.test/a<b>\\c\nd\re' }), 'Read Later/2026-03-05-https-x-test-a-b-c-d-e-000001.md', '# Read later\n\n[Open original](<https://x.test/a%3Cb%3E%5Cc%0Ad%0De>)'],
    ['a reading item with a title and an excerpt', reading({ title: '# Long\nread', path: 'p.md', excerpt: 'Why it matters' }), 'Read Later/2026-03-05-long-read-000001.md', '# Long read\n\n[Open original](<p.md>)\n\nWhy it matters'],
    ['a reading item with a Markdown copy', reading({ title: 'Copy', path: 'p.md', markdown: '# Kept as is' }), 'Read Later/2026-03-05-copy-000001.md', '# Kept as is'],
  ])('%s', async (_, item, path, text) => {
    vi.stubEnv('TZ', 'Etc/GMT-2');
    const { deps, files } = fakeShell({ folder: '/notes' });
    await expect(sendCapture(deps, item)).resolves.toBe(true);
    expect([...files]).toEqual([[`/notes|${path}`, text]]);
    expect(deps.createWorkspaceFile.mock.calls.map((call) => call[3])).toEqual([false, true]);
  });

  it.each([
    ['Crème brûlée', 'cre-me-bru-le-e'],
    ['会议记录', 'capture'],
    ['  --Already-Slugged--  ', 'already-slugged'],
    ['ﬁle №5', 'file-no5'],
    ['x'.repeat(70), 'x'.repeat(60)],
  ])('slug of %j is %j', (text, slug) => {
    expect(captureSlug(text)).toBe(slug);
  });

  it.each(['../x', 'C:/x', 'a//b', 'a/./b', 'notes/', '', 'a\0b'])('refuses the target path %j', (path) => {
    expect(() => captureTargetPath(path)).toThrow('Choose a simple path inside the selected folder.');
  });
});

describe('sending from the queue', () => {
  async function queueWith(...notes: Array<{ markdown: string; targetPath?: string }>) {
    let id = 0;
    const queue = await MobileCaptureQueue.open({ now: () => MADE, idFactory: () => `id-${++id}` });
    for (const { markdown, targetPath } of notes) await queue.captureNote(markdown, { targetPath });
    return queue;
  }

  it.each(['../x', 'C:/x', 'a//b', 'a\0b'])('keeps a note with the target path %j at the head, with nothing created', async (targetPath) => {
    const { deps, files } = fakeShell({ folder: '/notes' });
    const queue = await queueWith({ markdown: 'bad', targetPath }, { markdown: 'later' });
    const result = await queue.flush((item) => sendCapture(deps, item));
    expect([result.flushed, result.pending, (result.error as Error).message]).toEqual([0, 2, 'Choose a simple path inside the selected folder.']);
    expect(queue.list()[0]).toMatchObject({ markdown: 'bad', attempts: 1 });
    expect(files.size).toBe(0);
  });

  it('stops at the plan when the destination exists, keeping that item and the later ones', async () => {
    const { deps, files } = fakeShell({ folder: '/notes' });
    files.set('/notes|taken.md', 'earlier');
    const queue = await queueWith({ markdown: 'first', targetPath: 'new' }, { markdown: 'second', targetPath: 'taken' }, { markdown: 'third' });
    const result = await queue.flush((item) => sendCapture(deps, item));
    expect([result.flushed, result.pending, (result.error as Error).message]).toEqual([1, 2, 'destination already exists']);
    expect(deps.createWorkspaceFile.mock.calls.map(([, path, , apply]) => `${path}:${apply}`)).toEqual(['new.md:false', 'new.md:true', 'taken.md:false']);
    expect([files.get('/notes|taken.md'), queue.list().map((item) => item.kind === 'quick-note' && item.markdown)]).toEqual(['earlier', ['second', 'third']]);
  });
});

describe('the folder of a capture', () => {
  it('takes the sidebar folder and reloads the sidebar there', async () => {
    const { deps, files, sidebar } = fakeShell({ folder: '/shown', settings: { libraryRoots: ['/library'] } });
    await sendCapture(deps, note());
    expect([...files.keys()]).toEqual(['/shown|Inbox/2026-03-05-note-a1b2c3.md']);
    expect(sidebar.loadFolder).toHaveBeenCalledWith('/shown');
    expect(deps.openFolderDialog).not.toHaveBeenCalled();
  });

  it('takes the first library folder when the sidebar shows none, without reloading it', async () => {
    const { deps, files, sidebar } = fakeShell({ settings: { libraryRoots: ['/library', '/other'] } });
    await sendCapture(deps, note());
    expect([...files.keys()]).toEqual(['/library|Inbox/2026-03-05-note-a1b2c3.md']);
    expect(sidebar.loadFolder).not.toHaveBeenCalled();
  });

  it('asks for a folder when there is none, which joins the library folders and becomes the last folder', async () => {
    const { deps, files, settings } = fakeShell({ dialog: '/picked', settings: { libraryRoots: [] } });
    await sendCapture(deps, note());
    expect([...files.keys()]).toEqual(['/picked|Inbox/2026-03-05-note-a1b2c3.md']);
    expect([settings().libraryRoots, settings().lastFolder]).toEqual([['/picked'], '/picked']);

  });

  it('says why it refuses in the interface language', async () => {
    await setInterfaceLanguage('de');
    try {
      const { deps } = fakeShell({ folder: '/notes' });
      await expect(sendCapture(deps, note({ targetPath: '../x' }))).rejects.toThrow('Wählen Sie einen einfachen Pfad innerhalb des gewählten Ordners.');
      const unsure = fakeShell({ dialog: null });
      await expect(sendCapture(unsure.deps, note())).rejects.toThrow('Wählen Sie einen Ordner, bevor Sie Erfassungen senden.');
    } finally {
      await setInterfaceLanguage('en');
    }
  });

  it('refuses to send without a folder when the dialog is cancelled', async () => {
    const { deps, files } = fakeShell({ dialog: null });
    await expect(sendCapture(deps, note())).rejects.toThrow('Choose a folder before sending captures.');
    expect([files.size, deps.saveSettings.mock.calls.length]).toEqual([0, 0]);
  });
});

describe('a queued search', () => {
  it.each([
    [
      'with every filter',
      { name: 'Drafts', tags: 'a, b', property: 'status:draft:v2', matchAll: false },
      { name: 'Drafts', query: { text: 'plans', root: '/notes', tags: ['a', 'b'], properties: [{ key: 'status', value: 'draft:v2' }], matchAll: false } },
    ],
    [
      'named by its query, with a tag list and a property key',
      { tag: ['x', 3, ' y '], propertyKey: 'status' },
      { name: 'plans', query: { text: 'plans', root: '/notes', tags: ['x', 'y'], properties: [{ key: 'status', value: '' }], matchAll: true } },
    ],
  ])('becomes a saved search %s, and no document', async (_, filters, saved) => {
    const { deps, files } = fakeShell({ folder: '/elsewhere' });
    const search: MobileCaptureItem = { id: 's1', kind: 'search', createdAt: MADE, attempts: 1, query: 'plans', root: '/notes', filters };
    await expect(sendCapture(deps, search)).resolves.toBe(true);
    expect(deps.saveSearch).toHaveBeenCalledWith(saved);
    expect([files.size, deps.openFolderDialog.mock.calls.length]).toEqual([0, 0]);
  });

  it('cuts the name to 80 characters', async () => {
    const { deps } = fakeShell();
    await sendCapture(deps, { id: 's1', kind: 'search', createdAt: MADE, attempts: 1, query: 'q'.repeat(100), root: '', filters: {} });
    expect(deps.saveSearch.mock.calls[0]).toEqual([expect.objectContaining({ name: 'q'.repeat(80) })]);
  });
});
