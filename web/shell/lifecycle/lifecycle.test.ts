import { afterEach, describe, expect, test, vi } from 'vitest';
import { deferred } from '../../core/testing/deferred';
import { lifecycleFixture, settle } from './lifecycle-fixture';
import type { FolderDialogOptions } from './ports';

afterEach(() => vi.useRealTimers());

type Fixture = ReturnType<typeof lifecycleFixture>;

/** /n/a.md open, and its rename to b.md under way until `renaming` is resolved. */
async function renamingToB() {
  const doc = lifecycleFixture();
  doc.files.set('/n/a.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('/n/a.md');
  const renaming = deferred<unknown>();
  doc.host.renameDocumentFile.mockImplementationOnce(async (path, name) => {
    await renaming.promise;
    doc.files.set(`/n/${name}`, doc.files.get(path)!);
    doc.files.delete(path);
    return { applied: true, destinationPath: `/n/${name}` };
  });
  const rename = doc.lifecycle.renameCurrentDocument('b');
  await settle();
  return { doc, renaming, rename };
}

describe('opening documents', () => {
  test('of two quick opens only the second lands; the first answers false silently', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.files.set('/n/b.md', { content: 'B', modified: 1 });
    const slowRead = deferred<{ ok: true; content: string }>();
    doc.host.readFile.mockImplementationOnce(() => slowRead.promise);
    const first = doc.lifecycle.openDocument('/n/a.md');
    await settle();
    expect(doc.host.readFile).toHaveBeenCalledWith('/n/a.md');
    const second = doc.lifecycle.openDocument('/n/b.md');
    expect(await second).toBe(true);
    slowRead.resolve({ ok: true, content: 'A' });
    expect(await first).toBe(false);
    expect(doc.lifecycle.state).toMatchObject({ path: '/n/b.md', markdown: 'B', dirty: false });
    expect(doc.editor.text).toBe('B');
    expect(doc.flashes).toEqual([]);
  });

  test('another document, a new one included, is shown from the top of the document area; the same file read again keeps the place', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.files.set('/n/b.md', { content: 'B', modified: 1 });
    const tops = () => doc.chrome.showDocumentStart.mock.calls.length;
    await doc.lifecycle.openDocument('/n/a.md');
    await doc.lifecycle.openDocument('/n/b.md');
    expect(tops()).toBe(2);
    await doc.lifecycle.loadDocument('B, changed on disk', '/n/b.md');
    expect(tops()).toBe(2);
    await doc.lifecycle.newDocument();
    expect(tops()).toBe(3);
  });

  test('an unreadable file flashes the host error and keeps the open document', async () => {
    const doc = lifecycleFixture();
    await doc.lifecycle.restoreStartupDocument();
    expect(await doc.lifecycle.openDocument('/n/missing.md')).toBe(false);
    expect(doc.flashes).toEqual(['workflow.openFailed {"reason":"No such file or directory (os error 2)"}']);
    expect(doc.chrome.notice).toBeNull();
    expect(doc.lifecycle.state).toMatchObject({ path: null, markdown: '# Welcome' });
  });

  test('a file over the read limit says so above the document, naming it, until another document opens', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.host.readFile.mockImplementationOnce(async () => ({ ok: false as const, error: 'failed to read /n/huge.md: the file is larger than 20 MiB' }));
    doc.host.fileVersion.mockImplementationOnce(async () => ({ ok: true as const, modified: 1, size: 23 * 1024 * 1024 + 5 }));
    // Start-up opens the note named at launch, then the welcome document when it did not open.
    expect(await doc.lifecycle.openDocument('/n/huge.md')).toBe(false);
    await doc.lifecycle.restoreStartupDocument();
    expect(doc.chrome.notice).toBe('workflow.openTooLarge {"name":"huge.md","size":23,"limit":20}');
    expect(doc.flashes).toEqual([]);
    expect(doc.lifecycle.state).toMatchObject({ path: null, markdown: '# Welcome' });
    expect(await doc.lifecycle.openDocument('/n/a.md')).toBe(true);
    expect(doc.chrome.notice).toBeNull();
  });

  test('opening the open path with a target reads nothing and reveals the range', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'one\ntwo Three', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.host.readFile.mockClear();
    expect(await doc.lifecycle.openDocument('/n/a.md', { line: 2, query: 'three' })).toBe(true);
    expect(doc.host.readFile).not.toHaveBeenCalled();
    expect(doc.editor.revealLocation).toHaveBeenCalledWith(8, 13);
  });

  test('the unsaved-changes question: cancel stays, discard replaces, a save with newer edits stays', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.files.set('/n/b.md', { content: 'B', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A edited');

    doc.answerDiscard('cancel');
    expect(await doc.lifecycle.openDocument('/n/b.md')).toBe(false);
    expect(doc.lifecycle.state.path).toBe('/n/a.md');

    doc.answerDiscard('save');
    doc.host.writeFile.mockImplementationOnce(async (path, text) => {
      doc.files.set(path, { content: text, modified: 5000 });
      doc.type('A edited again');
      return { ok: true };
    });
    expect(await doc.lifecycle.openDocument('/n/b.md')).toBe(false);
    expect(doc.flashes).toContain('workflow.staying');
    expect(doc.lifecycle.state).toMatchObject({ path: '/n/a.md', dirty: true });

    doc.answerDiscard('discard');
    expect(await doc.lifecycle.openDocument('/n/b.md')).toBe(true);
    expect(doc.files.get('/n/a.md')?.content).toBe('A edited');
  });

  test('a navigation authorization skips the second question, once', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.files.set('/n/b.md', { content: 'B', modified: 1 });
    doc.files.set('/n/c.md', { content: 'C', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('dirty');
    const authorization = await doc.lifecycle.prepareNavigation();
    expect(doc.host.confirmDiscard).toHaveBeenCalledTimes(1);
    expect(authorization).not.toBe(false);
    if (!authorization) return;
    expect(await doc.lifecycle.openDocument('/n/b.md', { navigationAuthorization: authorization })).toBe(true);
    expect(doc.host.confirmDiscard).toHaveBeenCalledTimes(1);
  });
});

describe('changes made outside the program', () => {
  test('a new modification time with the same content only updates the known version', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    const generation = doc.lifecycle.documentGeneration;
    doc.writeOutside('/n/a.md', 'A', 7777);
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('unchanged');
    expect(doc.lifecycle.state.diskVersion).toEqual({ modified: 7777, size: 1 });
    expect(doc.lifecycle.documentGeneration).toBe(generation);
    expect(doc.reviews).toEqual([]);
    expect(doc.flashes).toEqual([]);
  });

  test('a clean document is reloaded without a question', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.writeOutside('/n/a.md', 'A from elsewhere');
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('reloaded');
    expect(doc.lifecycle.state).toMatchObject({ markdown: 'A from elsewhere', savedMarkdown: 'A from elsewhere', dirty: false });
    expect(doc.flashes).toEqual(['workflow.reloaded']);
  });

  test('a dirty document shows the review; Decide Later asks again, Keep lets the next save replace the disk version', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A mine');
    doc.writeOutside('/n/a.md', 'A theirs', 9000);

    doc.answerReview('cancel');
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('cancel');
    expect(doc.reviews[0]).toMatchObject({ baseline: 'A theirs', current: 'A mine' });
    expect(doc.reviews[0].options.actions?.map((action) => action.id)).toEqual(['cancel', 'keep', 'reload']);
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('cancel');
    expect(doc.reviews).toHaveLength(2);

    doc.answerReview('keep');
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('keep');
    expect(doc.lifecycle.state).toMatchObject({ markdown: 'A mine', dirty: true, diskVersion: { modified: 9000 } });
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('unchanged');
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    expect(doc.files.get('/n/a.md')?.content).toBe('A mine');
    expect(doc.reviews).toHaveLength(3);

    // A newer outside change is reviewed again.
    doc.type('A mine, more');
    doc.writeOutside('/n/a.md', 'A theirs, later');
    doc.answerReview('cancel');
    expect(await doc.lifecycle.saveDocument()).toBe(false);
    expect(doc.files.get('/n/a.md')?.content).toBe('A theirs, later');
    expect(doc.reviews.map((review) => review.baseline)).toEqual(['A theirs', 'A theirs', 'A theirs', 'A theirs, later']);
  });

  test.each([
    ['the same text with a new time: the save writes without reading the file back', 'same', 0, 0],
    ['another text of the same length: it is read and reviewed', 'other', 1, 1],
  ])('a long note checked before its save is compared by digest first; %s', async (_, outside, reads, reviews) => {
    const doc = lifecycleFixture();
    const long = 'word '.repeat(300_000);
    doc.files.set('/n/long.md', { content: long, modified: 1 });
    await doc.lifecycle.openDocument('/n/long.md');
    doc.type(`QZ${long}`);
    doc.writeOutside('/n/long.md', outside === 'same' ? long : long.replace('word', 'WORD'));
    doc.host.readFile.mockClear();
    doc.answerReview('keep');
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    expect(doc.host.readFile).toHaveBeenCalledTimes(reads);
    expect(doc.reviews).toHaveLength(reviews);
    expect(doc.files.get('/n/long.md')?.content).toBe(`QZ${long}`);
  });

  test('a check queued behind the one answered with Keep asks nothing', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A mine');
    doc.writeOutside('/n/a.md', 'A theirs');
    doc.answerReview('keep');
    // Each focus of the window, or its becoming visible, queues a check: a second may wait behind the review.
    expect(await Promise.all([doc.lifecycle.queueExternalChangeCheck(), doc.lifecycle.queueExternalChangeCheck()])).toEqual(['keep', 'unchanged']);
    expect(doc.reviews).toHaveLength(1);
  });

  test('Reload in the review loads the disk version', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A mine');
    doc.writeOutside('/n/a.md', 'A theirs');
    doc.answerReview('reload');
    expect(await doc.lifecycle.queueExternalChangeCheck()).toBe('reloaded');
    expect(doc.lifecycle.state).toMatchObject({ markdown: 'A theirs', dirty: false });
    expect(doc.flashes).toEqual(['workflow.loadedDisk']);
  });

  /** /n/a.md edited and changed outside; the review will answer Reload while the user types more. */
  async function reloadWithNewerEdits() {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A mine');
    doc.writeOutside('/n/a.md', 'A theirs');
    doc.answerReview('reload', 'A mine, more');
    return doc;
  }

  test.each([
    ['a focus check', (doc: ReturnType<typeof lifecycleFixture>) => doc.lifecycle.queueExternalChangeCheck()],
    ['a save', (doc: ReturnType<typeof lifecycleFixture>) => doc.lifecycle.saveDocument()],
  ])('Reload with newer edits, then Save in the question, from %s: the newest text is written and later file work runs', async (_from, start) => {
    const doc = await reloadWithNewerEdits();
    doc.answerDiscard('save');
    await start(doc);
    expect(doc.files.get('/n/a.md')?.content).toBe('A mine, more');
    expect(doc.lifecycle.state).toMatchObject({ savedMarkdown: 'A mine, more', dirty: false });
    expect(doc.reviews).toHaveLength(1);

    doc.type('A mine, again');
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    expect(doc.files.get('/n/a.md')?.content).toBe('A mine, again');
    expect(await doc.lifecycle.renameCurrentDocument('b')).toBe(true);
    expect(await doc.lifecycle.removeDocument('/n/b.md', '/n', 'trash')).toBe(true);
    expect(doc.lifecycle.state.path).toBeNull();
  });

  test('an outside change after the question was answered is reviewed again before the save writes', async () => {
    const doc = await reloadWithNewerEdits();
    doc.host.confirmDiscard.mockImplementationOnce(async () => {
      doc.writeOutside('/n/a.md', 'A theirs, later');
      doc.answerReview('cancel');
      return 'save';
    });
    await doc.lifecycle.queueExternalChangeCheck();
    expect(doc.files.get('/n/a.md')?.content).toBe('A theirs, later');
    expect(doc.reviews.map((review) => review.baseline)).toEqual(['A theirs', 'A theirs, later']);
    expect(doc.lifecycle.state).toMatchObject({ markdown: 'A mine, more', dirty: true });
  });

  test('a document whose version was unreadable at load is still compared by content', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.host.fileVersion.mockResolvedValueOnce({ ok: false, error: 'busy' });
    await doc.lifecycle.openDocument('/n/a.md');
    expect(doc.lifecycle.state.diskVersion).toBeNull();
    doc.type('A mine');
    doc.writeOutside('/n/a.md', 'A theirs');
    doc.answerReview('cancel');
    expect(await doc.lifecycle.saveDocument()).toBe(false);
    expect(doc.files.get('/n/a.md')?.content).toBe('A theirs');
    expect(doc.reviews).toHaveLength(1);
  });
});

describe('saving', () => {
  test('typing during a save keeps the document dirty and says a snapshot was saved', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A one');
    doc.host.writeFile.mockImplementationOnce(async (path, text) => {
      doc.files.set(path, { content: text, modified: 4000 });
      doc.type('A one two');
      return { ok: true };
    });
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    expect(doc.files.get('/n/a.md')?.content).toBe('A one');
    expect(doc.lifecycle.state).toMatchObject({ savedMarkdown: 'A one', markdown: 'A one two', dirty: true });
    expect(doc.flashes).toEqual(['workflow.savedSnapshot']);
  });

  test('while typed text waits for the editor the title and the window say unsaved, through a save of the text before it', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    // The page's mark and the window title.
    const shows = (unsaved: boolean) => {
      expect(doc.chrome.showDirty).toHaveBeenLastCalledWith(unsaved);
      expect(doc.host.setDirty).toHaveBeenLastCalledWith(unsaved);
    };
    shows(false);
    doc.editor.holdsEdits = true;
    doc.lifecycle.renderUnsaved();
    shows(true);
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    shows(true);
    doc.editor.holdsEdits = false;
    doc.lifecycle.renderUnsaved();
    shows(false);
  });

  test('an untitled document asks for a name; a closed dialog says nothing, a chosen path is adopted', async () => {
    const doc = lifecycleFixture();
    await doc.lifecycle.newDocument();
    doc.type('# New');
    expect(await doc.lifecycle.saveDocument()).toBe(false);
    expect(doc.host.saveAsDialog).toHaveBeenCalledWith('document.untitled.md');
    expect(doc.flashes).toEqual([]);
    doc.host.saveAsDialog.mockResolvedValueOnce('/n/new.md');
    expect(await doc.lifecycle.saveDocument()).toBe(true);
    expect(doc.lifecycle.state).toMatchObject({ path: '/n/new.md', dirty: false });
    expect(doc.host.setDocPath).toHaveBeenLastCalledWith('/n/new.md');
    expect(doc.flashes).toEqual(['workflow.saved']);
  });

  test('a failed write flashes the host reason and stays dirty', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A two');
    doc.host.writeFile.mockResolvedValueOnce({ ok: false, error: 'Permission denied (os error 13)' } as never);
    expect(await doc.lifecycle.saveDocument()).toBe(false);
    expect(doc.flashes).toEqual(['workflow.saveFailed {"reason":"Permission denied (os error 13)"}']);
    expect(doc.lifecycle.state.dirty).toBe(true);
  });

  test('with autosave on, a silent save runs 1,500 ms after the last change', async () => {
    vi.useFakeTimers();
    const doc = lifecycleFixture({ autosave: true });
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.type('A 1');
    await vi.advanceTimersByTimeAsync(1000);
    doc.type('A 12');
    await vi.advanceTimersByTimeAsync(1400);
    expect(doc.host.writeFile).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(200);
    expect(doc.files.get('/n/a.md')?.content).toBe('A 12');
    expect(doc.lifecycle.state.dirty).toBe(false);
    expect(doc.flashes).toEqual([]);
  });

  test('a save asked for during a rename runs when the rename ends', async () => {
    const { doc, renaming, rename } = await renamingToB();
    doc.type('B typed');
    expect(await doc.lifecycle.saveDocument()).toBe(false);
    expect(doc.flashes).toEqual(['workflow.saveDeferred']);
    renaming.resolve(undefined);
    expect(await rename).toBe(true);
    await settle(60);
    expect(doc.files.get('/n/b.md')?.content).toBe('B typed');
    expect(doc.lifecycle.state).toMatchObject({ path: '/n/b.md', dirty: false });
  });
});

describe('renaming', () => {
  test('the same name does nothing; a bad name throws the message for the field', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    expect(await doc.lifecycle.renameCurrentDocument('a')).toBe(true);
    expect(doc.host.renameDocumentFile).not.toHaveBeenCalled();
    await expect(doc.lifecycle.renameCurrentDocument('x/y')).rejects.toThrow('Use a name without slashes or reserved characters.');
  });

  test('a rename the backend refuses throws its reason for the field', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.host.renameDocumentFile.mockRejectedValueOnce('destination already exists');
    await expect(doc.lifecycle.renameCurrentDocument('b')).rejects.toThrow('workflow.renameFailedBecause {"reason":"destination already exists"}');
    expect(doc.lifecycle.state.path).toBe('/n/a.md');
  });

  test('a rename finished after another document was opened leaves the open document alone', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    doc.files.set('/n/c.md', { content: 'C', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    const renaming = deferred<unknown>();
    doc.host.renameDocumentFile.mockImplementationOnce(async () => {
      await renaming.promise;
      return { applied: true, destinationPath: '/n/b.md' };
    });
    const rename = doc.lifecycle.renameCurrentDocument('b');
    await settle();
    doc.lifecycle.state.path = '/n/c.md';
    renaming.resolve(undefined);
    expect(await rename).toBe(true);
    expect(doc.lifecycle.state.path).toBe('/n/c.md');
    expect(doc.flashes).toEqual(['workflow.renamedElsewhere {"name":"a.md"}']);
  });
});

describe('the welcome document after a change of language', () => {
  test.each([
    ['shown at start-up and untouched, it is shown in the new language', async () => undefined, '# Bienvenue'],
    ['typed into, it keeps what was typed', async (doc: Fixture) => doc.type('# Welcome, my notes'), '# Welcome, my notes'],
    ['replaced by an opened document, that document stays', async (doc: Fixture) => void (await doc.lifecycle.openDocument('/n/a.md')), 'A'],
  ])('%s', async (_name, act, shown) => {
    let language = 'en';
    const doc = lifecycleFixture({ welcome: () => (language === 'en' ? '# Welcome' : '# Bienvenue') });
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.restoreStartupDocument();
    await act(doc);
    language = 'fr';
    await doc.lifecycle.followLanguage();
    expect(doc.editor.text).toBe(shown);
    expect(doc.lifecycle.state.markdown).toBe(shown);
  });

  test('shown again after the open document was removed, it follows the language too', async () => {
    let language = 'en';
    const doc = lifecycleFixture({ welcome: () => (language === 'en' ? '# Welcome' : '# Bienvenue') });
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    await doc.lifecycle.removeDocument('/n/a.md', '/n', 'trash');
    language = 'fr';
    await doc.lifecycle.followLanguage();
    expect(doc.lifecycle.state).toMatchObject({ path: null, markdown: '# Bienvenue', dirty: false });
  });
});

describe('removing a file of the Browser Library', () => {
  test.each([
    ['a private draft', 'web:/Browser Library/Drafts/Plan.md', 'Draft'],
    ['a note copied in with a folder', 'web:/Browser Library/Folder imports/Trip/day 1.md', 'Note'],
    ['a dropped note', 'web:/Browser Library/Dropped/Trip.md', 'Note'],
  ])('%s is named as one in the question, the result and a refusal', async (_, path, kind) => {
    const doc = lifecycleFixture({ browser: true });
    const deleted = vi.fn(async () => ({ ok: true }));
    Object.assign(doc.host, { deleteBrowserPrivateFile: deleted });
    const name = path.slice(path.lastIndexOf('/') + 1);
    expect(await doc.lifecycle.removeDocument(path, 'web:/Browser Library', 'delete-private')).toBe(true);
    const texts = kind === 'Draft'
      ? { detail: 'workflow.deleteDraftDetail', primary: 'workflow.deleteDraft', done: 'workflow.draftDeleted', refused: 'workflow.draftNotDeleted' }
      : { detail: 'workflow.deleteNoteDetail', primary: 'workflow.deleteNote', done: 'workflow.noteDeleted', refused: 'workflow.noteNotDeleted' };
    expect(doc.choice.question).toEqual({ message: `workflow.deleteDraftTitle ${JSON.stringify({ name })}`, detail: texts.detail, primary: texts.primary });
    expect(deleted).toHaveBeenCalledWith(path);

    deleted.mockResolvedValueOnce({ ok: false });
    expect(await doc.lifecycle.removeDocument(path, 'web:/Browser Library', 'delete-private')).toBe(false);
    expect(doc.flashes).toEqual([texts.done, texts.refused]);
  });
});

describe('removing the open document', () => {
  test('a clean document goes to the trash and the welcome document takes its place', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    expect(await doc.lifecycle.removeDocument('/n/a.md', '/n', 'trash')).toBe(true);
    expect(doc.files.has('/n/a.md')).toBe(false);
    expect(doc.lifecycle.state).toMatchObject({ path: null, markdown: '# Welcome', dirty: false });
    expect(doc.flashes).toEqual(['workflow.movedToTrash']);
  });

  test('text typed while the question was open is kept as an untitled, dirty document', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/n/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/n/a.md');
    doc.choice.typeWhileAsking = 'A and more';
    expect(await doc.lifecycle.removeDocument('/n/a.md', '/n', 'trash')).toBe(true);
    expect(doc.lifecycle.state).toMatchObject({ path: null, markdown: 'A and more', savedMarkdown: '', dirty: true });
    expect(doc.flashes).toEqual(['workflow.removedKept']);
  });

  test('a removal asked for during a rename is refused before asking', async () => {
    const { doc, renaming, rename } = await renamingToB();
    expect(await doc.lifecycle.removeDocument('/n/a.md', '/n', 'trash')).toBe(false);
    expect(doc.choice.asked).toBe(0);
    expect(doc.flashes).toEqual(['workflow.fileBusy']);
    renaming.resolve(undefined);
    expect(await rename).toBe(true);
    expect(doc.files.get('/n/b.md')?.content).toBe('A');
  });

  test('a declined question or a file outside the folder removes nothing', async () => {
    const doc = lifecycleFixture();
    doc.files.set('/elsewhere/a.md', { content: 'A', modified: 1 });
    await doc.lifecycle.openDocument('/elsewhere/a.md');
    doc.choice.answer = 'cancel';
    expect(await doc.lifecycle.removeDocument('/elsewhere/a.md', '/n', 'trash')).toBe(false);
    doc.choice.answer = 'save';
    expect(await doc.lifecycle.removeDocument('/elsewhere/a.md', '/n', 'trash')).toBe(false);
    expect(doc.flashes).toEqual(['workflow.outsideFolder']);
    expect(doc.files.has('/elsewhere/a.md')).toBe(true);
    expect(doc.lifecycle.state.path).toBe('/elsewhere/a.md');
  });
});

test('a folder copied into the browser reports each file copied, then how many went where', async () => {
  const doc = lifecycleFixture();
  doc.host.openFolderDialog.mockImplementationOnce(async (options?: FolderDialogOptions) => {
    for (const copied of [0, 1, 2]) options?.onImportProgress?.(copied, 2);
    return 'web:/Browser Library/Folder imports/Trip 2';
  });
  expect(await doc.lifecycle.openFolder()).toBe(true);
  expect(doc.flashes).toEqual([
    'workflow.importProgress {"copied":0,"total":2}',
    'workflow.importProgress {"copied":1,"total":2}',
    'workflow.importProgress {"copied":2,"total":2}',
    'workflow.imported {"count":2,"folder":"Trip 2"}',
  ]);
  doc.host.openFolderDialog.mockResolvedValueOnce('/notes');
  expect(await doc.lifecycle.openFolder()).toBe(true);
  expect(doc.flashes).toHaveLength(4);
});

test('opening a folder adds it to the library roots, where a listed folder keeps its place', async () => {
  const doc = lifecycleFixture();
  for (const folder of ['/1', '/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9', '/4']) {
    doc.host.openFolderDialog.mockResolvedValueOnce(folder);
    expect(await doc.lifecycle.openFolder()).toBe(true);
  }
  expect(doc.lifecycle.state.settings).toMatchObject({ libraryRoots: ['/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9'], lastFolder: '/4' });
  expect(doc.host.setSettings).toHaveBeenLastCalledWith({ libraryRoots: ['/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9'], lastFolder: '/4' });
  expect(await doc.lifecycle.openFolder()).toBe(false);
});
