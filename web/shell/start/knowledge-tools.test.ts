import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { MutationRequest } from '../../knowledge';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import { createIndexWarmer, gateKnowledgeMutation, knowledgeApi } from './knowledge-tools';
import { fakeHost, loadPage } from './start-fixture';

function fakeLifecycle(path: string | null, dirty: boolean) {
  return {
    state: { path, dirty },
    loadDocument: vi.fn(async () => true),
    openDocument: vi.fn(async () => true),
    queueExternalChangeCheck: vi.fn(async () => 'reloaded'),
  } as unknown as DocumentLifecycle & { loadDocument: ReturnType<typeof vi.fn>; openDocument: ReturnType<typeof vi.fn>; queueExternalChangeCheck: ReturnType<typeof vi.fn> };
}

const request = (operation: MutationRequest['operation'], sourcePath: string, result: object): MutationRequest => ({
  operation,
  input: {},
  preview: { sourcePath, applied: false },
  apply: vi.fn(async () => ({ sourcePath, applied: true, ...result })),
});

describe('the Library change gate', () => {
  test('refuses a change to the open document while it has unsaved work, applying nothing', async () => {
    const change = request('rename', '/w/open.md', { destinationPath: '/w/new.md' });
    await expect(gateKnowledgeMutation(fakeLifecycle('/w/open.md', true), change)).rejects.toThrow('Save this note before moving, renaming, or archiving it.');
    expect(change.apply).not.toHaveBeenCalled();
  });

  test.each([
    ['a trashed open document gives way to an empty untitled one', '/w/open.md', request('archive', '/w/open.md', {}), [['', null]], []],
    ['a renamed open document is opened at its new path', '/w/open.md', request('rename', '/w/open.md', { destinationPath: '/w/new.md' }), [], [['/w/new.md']]],
    ['a change to another note leaves the open document', '/w/open.md', request('move', '/w/other.md', { destinationPath: '/w/x/other.md' }), [], []],
  ])('%s', async (_, open, change, loads, opens) => {
    const lifecycle = fakeLifecycle(open, false);
    await expect(gateKnowledgeMutation(lifecycle, change)).resolves.toMatchObject({ applied: true });
    expect(lifecycle.loadDocument.mock.calls).toEqual(loads);
    expect(lifecycle.openDocument.mock.calls).toEqual(opens);
  });

  // /home/u/linked is a link to /data/notes: the editor holds the note by the
  // name it was opened with, the Library by its real path.
  const realPath = async (path: string) => path.replace('/home/u/linked/', '/data/notes/');

  test('refuses a change to the open, unsaved document that the Library names by its real path', async () => {
    const change = request('archive', '/data/notes/open.md', {});
    await expect(gateKnowledgeMutation(fakeLifecycle('/home/u/linked/open.md', true), change, { canonicalPath: realPath })).rejects.toThrow(
      'Save this note before moving, renaming, or archiving it.',
    );
    expect(change.apply).not.toHaveBeenCalled();
  });

  test('a saved document opened through a linked folder follows its rename', async () => {
    const lifecycle = fakeLifecycle('/home/u/linked/open.md', false);
    await gateKnowledgeMutation(lifecycle, request('rename', '/data/notes/open.md', { destinationPath: '/data/notes/new.md' }), { canonicalPath: realPath });
    expect(lifecycle.openDocument.mock.calls).toEqual([['/data/notes/new.md']]);
  });

  test.each([
    ['a rename below the shown folder', request('rename', '/w/notes/a.md', { destinationPath: '/w/notes/b.md' }), true],
    ['a new daily note below it', { ...request('daily', '/w/daily/x.md', {}), apply: vi.fn(async () => ({ applied: true, path: '/w/daily/2026-12-15.md' })) }, true],
    ['a change elsewhere', request('move', '/v/a.md', { destinationPath: '/v/b/a.md' }), false],
  ])('the sidebar showing /w reloads after %s: %s', async (_, change, reloads) => {
    const sidebar = { shownFolder: () => '/w', loadFolder: vi.fn(async () => true) };
    await gateKnowledgeMutation(fakeLifecycle(null, false), change, { sidebar });
    expect(sidebar.loadFolder.mock.calls).toEqual(reloads ? [['/w']] : []);
  });

  /** A rename of /w/plan.md whose plan rewrites a link in each of `linking`. */
  const renameRewriting = (linking: string[], rewriteLinks: boolean): MutationRequest => ({
    ...request('rename', '/w/plan.md', { destinationPath: '/w/roadmap.md' }),
    input: { rewriteLinks },
    preview: { sourcePath: '/w/plan.md', applied: false, rewritePlan: linking.map((documentPath) => ({ documentPath, line: 3, kind: 'wiki', from: 'plan', to: 'roadmap' })) },
  });

  test('refuses link updates in the open document while it has unsaved work, applying nothing', async () => {
    const change = renameRewriting(['/w/other.md', '/w/open.md'], true);
    await expect(gateKnowledgeMutation(fakeLifecycle('/w/open.md', true), change)).rejects.toThrow('Save the open note first: this change updates the links in it.');
    expect(change.apply).not.toHaveBeenCalled();
  });

  test.each([
    ['the saved open document whose links were updated is read again', renameRewriting(['/w/open.md'], true), 1],
    ['an open document without updated links is left', renameRewriting(['/w/other.md'], true), 0],
  ])('%s', async (_, change, checks) => {
    const lifecycle = fakeLifecycle('/w/open.md', false);
    await gateKnowledgeMutation(lifecycle, change);
    expect(lifecycle.queueExternalChangeCheck).toHaveBeenCalledTimes(checks);
  });

  test('a dirty document may stay open when the change leaves its links as written', async () => {
    const change = renameRewriting(['/w/open.md'], false);
    await gateKnowledgeMutation(fakeLifecycle('/w/open.md', true), change);
    expect(change.apply).toHaveBeenCalledTimes(1);
  });

  test('a dirty document may stay open while another note changes', async () => {
    const change = request('archive', '/w/other.md', {});
    await gateKnowledgeMutation(fakeLifecycle('/w/open.md', true), change);
    expect(change.apply).toHaveBeenCalledTimes(1);
  });
});

test('the panel reaches the host members and the folder dialog, and only those the host has', async () => {
  const host = { ...fakeHost(), scanWorkspaceIndex: vi.fn(async () => ({ documents: [] })) } as unknown as ShellHost;
  const api = knowledgeApi(host);
  await api.scanWorkspaceIndex!(['/w']);
  expect(host.scanWorkspaceIndex).toHaveBeenCalledWith(['/w']);
  await api.chooseRoot!();
  expect(host.openFolderDialog).toHaveBeenCalled();
  expect(api.materializeDailyNote).toBeUndefined();
});

describe('opening from the application', () => {
  beforeEach(loadPage);

  test('"knowledge-*" actions open one Library at the view they name, over the stored roots', async () => {
    const { startApp, shell } = await import('./start-app');
    const scanWorkspaceIndex = vi.fn(async () => ({ documents: [] }));
    const host = { ...fakeHost({ libraryRoots: ['/notes'] }), scanWorkspaceIndex, queryWorkspaceIndex: vi.fn(async () => ({ documents: [] })) };
    await startApp(host as unknown as ShellHost);
    const actions = shell.commands!.actions;
    expect(actions.available('knowledge-graph')).toBe(true);
    await Promise.all([actions.run({ action: 'knowledge-links' }), actions.run({ action: 'knowledge-graph' })]);
    await vi.waitFor(() => expect(document.querySelector('.sk-view')?.getAttribute('data-view')).toBe('graph'));
    expect(document.querySelectorAll('.sk-dialog')).toHaveLength(1);
    expect(scanWorkspaceIndex).toHaveBeenCalledWith(['/notes']);
    expect(await shell.knowledge!.get()).toBe(shell.knowledge!.current());
  });

  test('a search sent from elsewhere is saved in the same Library, which stays closed', async () => {
    localStorage.clear();
    const { startApp, shell } = await import('./start-app');
    await startApp(fakeHost() as unknown as ShellHost);
    await shell.saveSearch!({ name: 'Inbox finds', query: { text: 'bread', root: '', tags: ['#Food'], properties: [{ key: 'status', value: '' }], matchAll: true } });
    const panel = shell.knowledge!.current()!;
    expect(panel.isOpen()).toBe(false);
    expect(panel.getState().savedSearches).toMatchObject([{ name: 'Inbox finds', query: { text: 'bread', tags: ['food'], properties: [{ key: 'status' }] } }]);
  });
});

describe('warming the index ahead of the Library', () => {
  test('warms each new set of folders once, nothing without folders, and again after a failure', async () => {
    let roots: string[] = [];
    const warmWorkspaceIndex = vi.fn().mockRejectedValueOnce(new Error('unreadable')).mockResolvedValue(undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const warm = createIndexWarmer({ warmWorkspaceIndex }, () => roots);
    warm();
    expect(warmWorkspaceIndex).not.toHaveBeenCalled();
    roots = ['/notes'];
    warm();
    await vi.waitFor(() => expect(console.error).toHaveBeenCalled());
    warm();
    warm();
    roots = ['/notes', '/work'];
    warm();
    expect(warmWorkspaceIndex.mock.calls).toEqual([[['/notes']], [['/notes']], [['/notes', '/work']]]);
  });
});
