import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { registerKnowledgeCatalog } from './knowledge-catalog';
import { createKnowledgePanel } from './knowledge-tools';
import { afterMutation, previewBlock, relativeToRoot, type FileOperationResult } from './library-tools';
import type { KnowledgeApi, MutationRequest } from './panel-context';
import { normalizeKnowledgeState, STATE_KEY } from './state';
import { doc } from './testing/documents';
import { formatLocalDay } from './views/local-day';
import { localDate } from './views/tools-view';

beforeAll(registerKnowledgeCatalog);
beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('relativeToRoot', () => {
  test.each([
    ['its own root', doc('notes/a.md'), '/w', 'notes/a.md'],
    ['another root above it', doc('a.md', {}, '/w/notes'), '/w', 'notes/a.md'],
    ['a root with a final slash and backslashes', { root: 'C:\\w\\n', path: 'C:\\w\\n\\a.md', relativePath: 'a.md' }, 'C:/w/', 'n/a.md'],
  ])('a note under %s', (_, document, root, expected) => {
    expect(relativeToRoot(document, root)).toBe(expected);
  });

  test.each([
    ['/w/other/a.md', '/w/notes'],
    ['/w/notes-old/a.md', '/w/notes'],
  ])('%s is outside %s', (path, root) => {
    expect(() => relativeToRoot({ root: '/elsewhere', path, relativePath: 'a.md' }, root)).toThrow('The selected note is outside this folder.');
  });
});

describe('previewBlock', () => {
  const plan = (count: number) => Array.from({ length: count }, (_, n) => ({ documentPath: `/w/n${n}.md`, line: n + 1, from: 'old.md', to: 'new.md' }));
  const texts = (block: HTMLElement) => [...block.querySelectorAll('p')].map((line) => line.textContent);

  test('lists the first 40 of 55 planned rewrites with the count', () => {
    const block = previewBlock({ sourcePath: '/w/old.md', destinationPath: '/w/new.md', rewritePlan: plan(55) }, { apply: vi.fn() });
    expect(texts(block)).toEqual(['/w/old.md → /w/new.md', '55 links will be updated:']);
    expect(block.querySelectorAll('li')).toHaveLength(40);
    expect(block.querySelector('li')!.textContent).toBe('/w/n0.md:1 · old.md → new.md');
  });

  test.each([
    ['updates on: a truncated plan cannot be applied', true, true, ['/w/a.md → /w/b.md', '1 link will be updated:', 'The link preview was limited. Automatic link updates cannot be applied safely.']],
    ['updates off: no plan shown, the warning stays, apply allowed', false, false, ['/w/a.md → /w/b.md', 'The link preview was limited. Automatic link updates cannot be applied safely.']],
  ])('%s', (_, rewriteLinks, disabled, lines) => {
    const block = previewBlock({ sourcePath: '/w/a.md', destinationPath: '/w/b.md', rewritePlan: plan(1), rewritePlanTruncated: true }, { rewriteLinks, apply: vi.fn() });
    expect(texts(block)).toEqual(lines);
    expect(block.querySelector('button')!.disabled).toBe(disabled);
  });

  const unfit = 'Wiki links read #, |, ^, [ and ] as the end of a note\'s name, so their updates would point to another note and cannot be applied. Turn off link updates to change the file alone, or choose a name without these characters.';
  test.each<[string, boolean, { kind: string; from: string }, string, boolean]>([
    ['a wiki link given a name with "#" cannot be applied', true, { kind: 'wiki', from: 'a' }, 'C# Notes.md', true],
    ...['a|b', 'x^y', 'x[1]', 'x]'].map((name): [string, boolean, { kind: string; from: string }, string, boolean] => [`nor one named "${name}"`, true, { kind: 'wiki', from: 'a#Part' }, `${name}.md`, true]),
    ['a link by path takes the whole path', true, { kind: 'wiki', from: 'notes/a' }, 'C#/b.md', true],
    ['a link by name takes the name alone', true, { kind: 'wiki', from: 'a' }, 'C#/b.md', false],
    ['a heading kept after a plain name is fine', true, { kind: 'wiki', from: 'a#Part' }, 'b.md', false],
    ['a Markdown link is percent-encoded and carries any name', true, { kind: 'markdown', from: 'a.md' }, 'C# Notes.md', false],
    ['with updates off the file is changed alone', false, { kind: 'wiki', from: 'a' }, 'C# Notes.md', false],
  ])('%s', (_, rewriteLinks, entry, destination, refused) => {
    const rewritePlan = [{ documentPath: '/w/r.md', line: 1, to: 'planned', ...entry }];
    const block = previewBlock({ sourcePath: '/w/a.md', destinationPath: `/w/${destination}`, rewritePlan }, { rewriteLinks, destination, apply: vi.fn() });
    expect(texts(block).includes(unfit)).toBe(refused);
    expect(block.querySelector('button')!.disabled).toBe(refused);
  });
});

describe('afterMutation', () => {
  const state = normalizeKnowledgeState({ bookmarks: ['/w/plan.md', '/w/x.md'], board: { cards: [{ id: 'c', path: '/w/plan.md', title: 'Plan' }] } });

  test('a rename moves the bookmark and the card; the trash removes both', () => {
    const renamed = afterMutation(state, 'rename', { applied: true, sourcePath: '/w/plan.md', destinationPath: '/w/Roadmap.md' });
    expect(renamed.bookmarks).toEqual(['/w/Roadmap.md', '/w/x.md']);
    expect(renamed.board.cards[0]).toMatchObject({ path: '/w/Roadmap.md', title: 'Roadmap' });
    const trashed = afterMutation(renamed, 'archive', { applied: true, sourcePath: '/w/Roadmap.md' });
    expect(trashed.bookmarks).toEqual(['/w/x.md']);
    expect(trashed.board.cards).toEqual([]);
  });

  test.each([
    ['not applied', 'rename', { applied: false, sourcePath: '/w/plan.md', destinationPath: '/w/b.md' }],
    ['a duplicate', 'duplicate', { applied: true, sourcePath: '/w/plan.md', destinationPath: '/w/b.md' }],
  ] as const)('%s changes nothing', (_, operation, result) => {
    expect(afterMutation(state, operation, result)).toBe(state);
  });
});

describe('the Tools view', () => {
  const plan = [{ documentPath: '/w/b.md', line: 3, from: 'a.md', to: 'renamed.md' }];
  const documents = [doc('a.md', { title: 'Alpha' }), doc('b.md', { title: 'Beta' })];

  function fakeApi(extra: Partial<KnowledgeApi> = {}): KnowledgeApi {
    return {
      scanWorkspaceIndex: vi.fn(async () => ({ documents })),
      renameWorkspaceFile: vi.fn(async (_root: string, source: string, name: string, apply: boolean): Promise<FileOperationResult> => ({
        operation: 'rename',
        sourcePath: `/w/${source}`,
        destinationPath: `/w/${name}`,
        applied: apply,
        rewritePlan: plan,
      })),
      ...extra,
    };
  }

  test('notes that share a name are told apart by their paths in the choice of notes', async () => {
    const named = [doc('de/Sauerteig 19.md', { title: 'Sauerteig 19' }), doc('de/archiv/Sauerteig 19.md', { title: 'Sauerteig 19' }), doc('b.md', { title: 'Beta' })];
    const panel = await createKnowledgePanel({ api: { scanWorkspaceIndex: vi.fn(async () => ({ documents: named })) }, getRoots: () => ['/w'] });
    await panel.open({ view: 'tools' });
    const labels = await vi.waitFor(() => {
      const options = document.querySelectorAll<HTMLFormElement>('.sk-card-tool form')[0]?.querySelectorAll('select')[1]?.options;
      expect(options).toHaveLength(3);
      return [...options!].map((option) => option.textContent);
    });
    expect(labels).toEqual(['Sauerteig 19 — de/Sauerteig 19.md', 'Sauerteig 19 — de/archiv/Sauerteig 19.md', 'Beta']);
  });

  /** The Tools view's forms once the scan has drawn them. */
  const toolForms = () =>
    vi.waitFor(() => {
      const forms = document.querySelectorAll<HTMLFormElement>('.sk-card-tool form');
      expect(forms[0]?.querySelectorAll('select')[1]?.options).toHaveLength(2);
      return [...forms];
    });

  async function openTools(api: KnowledgeApi, onRequestMutation?: (request: MutationRequest) => unknown) {
    const panel = await createKnowledgePanel({ api, getRoots: () => ['/w'], onRequestMutation });
    await panel.open({ view: 'tools' });
    const form = (await toolForms())[0]!;
    const [folder, note, kind] = [...form.querySelectorAll('select')];
    return { panel, form, folder: folder!, note: note!, kind: kind!, destination: form.querySelector<HTMLInputElement>('input:not([type])')!, rewrite: form.querySelector<HTMLInputElement>('input[type=checkbox]')! };
  }

  /** The first button of the Tools view with this text, once it is shown. */
  const toolButton = (text: string) =>
    vi.waitFor(() => {
      const found = [...document.querySelectorAll<HTMLButtonElement>('.sk-card-tool button')].find((button) => button.textContent === text);
      if (!found) throw new Error(`no "${text}" button yet`);
      return found;
    });

  const applyButton = () => [...document.querySelectorAll<HTMLButtonElement>('.sk-preview button')].find((button) => button.textContent === 'Apply this change')!;

  test('"Apply this change" repeats the preview\'s arguments, whatever the form shows by then', async () => {
    const api = fakeApi();
    const requests: MutationRequest[] = [];
    const tools = await openTools(api, async (request) => {
      requests.push(request);
      return request.apply();
    });
    tools.destination.value = 'renamed.md';
    tools.rewrite.checked = false;
    tools.form.requestSubmit();
    await vi.waitFor(() => expect(applyButton()).toBeDefined());
    expect(document.querySelector('.sk-preview')!.textContent).not.toContain('will be updated');
    tools.destination.value = 'other.md';
    tools.rewrite.checked = true;
    applyButton().click();
    await vi.waitFor(() => expect(document.querySelector('.sk-applied')?.textContent).toBe('Change applied.'));
    expect(vi.mocked(api.renameWorkspaceFile!).mock.calls).toEqual([
      ['/w', 'a.md', 'renamed.md', false, false, true],
      ['/w', 'a.md', 'renamed.md', true, false, true],
    ]);
    expect(requests[0]).toMatchObject({ operation: 'rename', input: { root: '/w', sourceRelative: 'a.md', destination: 'renamed.md', rewriteLinks: false } });
    await vi.waitFor(() => expect(api.scanWorkspaceIndex).toHaveBeenCalledTimes(2));
  });

  test('the bookmark and card of a renamed note follow it', async () => {
    localStorage.setItem(STATE_KEY, JSON.stringify({ bookmarks: ['/w/a.md'], board: { cards: [{ id: 'c', path: '/w/a.md', title: 'Alpha' }] } }));
    const tools = await openTools(fakeApi());
    tools.destination.value = 'renamed.md';
    tools.form.requestSubmit();
    await vi.waitFor(() => expect(applyButton()).toBeDefined());
    applyButton().click();
    await vi.waitFor(() => expect(tools.panel.getState().bookmarks).toEqual(['/w/renamed.md']));
    expect(tools.panel.getState().board.cards[0]).toMatchObject({ path: '/w/renamed.md', title: 'renamed' });
  });

  test('after a rename the choice of notes offers the note under its new name, and the reading notice goes', async () => {
    const renamedDocuments = [doc('renamed.md', { title: 'Renamed' }), doc('b.md', { title: 'Beta' })];
    const api = fakeApi({ scanWorkspaceIndex: vi.fn().mockResolvedValueOnce({ documents }).mockResolvedValue({ documents: renamedDocuments }) });
    const tools = await openTools(api, (request) => request.apply());
    tools.destination.value = 'renamed.md';
    tools.form.requestSubmit();
    await vi.waitFor(() => expect(applyButton()).toBeDefined());
    applyButton().click();
    await vi.waitFor(() => expect([...tools.note.options].map((option) => option.value)).toEqual(['/w/renamed.md', '/w/b.md']));
    expect(tools.note.value).toBe('/w/renamed.md');
    expect(document.querySelector('.sk-tools-heading + .sk-status')?.textContent).toBe('');
  });

  test('closing between preview and apply sends nothing', async () => {
    const api = fakeApi();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const tools = await openTools(api, async (request) => {
      await gate;
      return request.apply();
    });
    tools.destination.value = 'renamed.md';
    tools.form.requestSubmit();
    await vi.waitFor(() => expect(applyButton()).toBeDefined());
    applyButton().click();
    tools.panel.close();
    await tools.panel.open({ view: 'tools' });
    release();
    await vi.waitFor(() => expect(api.scanWorkspaceIndex).toHaveBeenCalledTimes(2));
    await gate;
    expect(vi.mocked(api.renameWorkspaceFile!).mock.calls.map((call) => call[3])).toEqual([false]);
  });

  test('a refusal of the gate is shown in view and nothing is recorded', async () => {
    localStorage.setItem(STATE_KEY, JSON.stringify({ bookmarks: ['/w/a.md'] }));
    const scrolled: Element[] = [];
    // jsdom lays nothing out and has no scrollIntoView of its own.
    HTMLElement.prototype.scrollIntoView = function (this: HTMLElement) {
      scrolled.push(this);
    };
    try {
      const tools = await openTools(fakeApi(), () => {
        throw new Error('Save this note before moving, renaming, or archiving it.');
      });
      tools.destination.value = 'renamed.md';
      tools.form.requestSubmit();
      await vi.waitFor(() => expect(applyButton()).toBeDefined());
      applyButton().click();
      await vi.waitFor(() => expect(document.querySelector('.sk-card-tool .sk-error')?.textContent).toBe('Operation failed: Save this note before moving, renaming, or archiving it.'));
      expect(scrolled.at(-1)).toBe(document.querySelector('.sk-card-tool .sk-error'));
      expect(tools.panel.getState().bookmarks).toEqual(['/w/a.md']);
    } finally {
      delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
    }
  });

  test('an existing daily note offers "Open it" and changes nothing', async () => {
    const materializeDailyNote = vi.fn(async () => ({ path: '/w/Daily/2026-01-02.md', existed: true, applied: false }));
    const onOpenFile = vi.fn();
    const panel = await createKnowledgePanel({ api: fakeApi({ materializeDailyNote }), getRoots: () => ['/w'], onOpenFile });
    await panel.open({ view: 'tools' });
    const form = (await toolForms())[2]!;
    const day = form.querySelector<HTMLInputElement>('input.sk-day')!;
    // The day is written as the interface language writes it, and one that is no day is refused here.
    expect(day.value).toMatch(/^\d\d\/\d\d\/\d{4}$/);
    day.value = '02/30/2026';
    form.requestSubmit();
    await vi.waitFor(() => expect(document.querySelector('.sk-card-tool .sk-error')?.textContent).toBe(`Write the date as ${formatLocalDay(localDate(), 'en')}.`));
    expect(materializeDailyNote).not.toHaveBeenCalled();
    day.value = '01/02/2026';
    form.requestSubmit();
    const open = await toolButton('Open it');
    expect(materializeDailyNote.mock.calls).toEqual([['/w', '2026-01-02', 'Daily/{date}.md', '# {date}\n\n', false]]);
    open.click();
    expect(onOpenFile).toHaveBeenCalledWith('/w/Daily/2026-01-02.md', undefined);
  });

  test('with no folder in the library, the three cards\' buttons are disabled rather than doing nothing', async () => {
    const panel = await createKnowledgePanel({ api: fakeApi({ materializeDailyNote: vi.fn() }), getRoots: () => [] });
    await panel.open({ view: 'tools' });
    const buttons = await vi.waitFor(() => {
      const found = [...document.querySelectorAll<HTMLButtonElement>('.sk-card-tool form button[type=submit]')];
      expect(found).toHaveLength(3);
      return found;
    });
    expect(buttons.map((button) => [button.textContent, button.disabled])).toEqual([
      ['Preview change', true],
      ['Preview new note', true],
      ['Open or create', true],
    ]);
  });

  test('"Add folder" appends the chosen folder and keeps the last 8', async () => {
    const roots = Array.from({ length: 8 }, (_, n) => `/r${n}`);
    const onRootsChange = vi.fn();
    const panel = await createKnowledgePanel({ api: fakeApi({ chooseRoot: async () => '/new' }), getRoots: () => roots, onRootsChange });
    await panel.open({ view: 'tools' });
    const add = await toolButton('Add folder');
    add.click();
    await vi.waitFor(() => expect(onRootsChange).toHaveBeenCalledWith([...roots.slice(1), '/new']));
  });
});
