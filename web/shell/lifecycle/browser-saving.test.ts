import { afterEach, expect, test, vi } from 'vitest';
import * as browserModule from '../document/browser-save-coordinator';
import { lifecycleFixture } from './lifecycle-fixture';

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

/** A browser-edition lifecycle whose drafts land in the fake file set. */
function browserDocument() {
  document.body.innerHTML = '<button id="browser-save-state"></button><button id="status-save" hidden></button>';
  const doc = lifecycleFixture({ browser: true });
  const createBrowserDraft = vi.fn(async (name: string, text = '') => {
    const path = `web:/Browser Library/${name}`;
    doc.files.set(path, { content: text, modified: 1 });
    return { ok: true as const, path, storage: 'indexeddb' };
  });
  Object.assign(doc.host, { createBrowserDraft });
  doc.lifecycle.enableBrowserSaving(browserModule, { createBrowserDraft, saveAsDialog: doc.host.saveAsDialog });
  const label = () => document.getElementById('browser-save-state')!;
  const status = () => document.getElementById('status-save')!;
  return { ...doc, createBrowserDraft, label, status };
}

test('typing in an untitled document creates a private draft named from its heading, 550 ms later', async () => {
  vi.useFakeTimers();
  const doc = browserDocument();
  await doc.lifecycle.newDocument();
  doc.type('# Trip plan\n\nPack light.');
  expect(doc.label().dataset.state).toBe('dirty');
  await vi.advanceTimersByTimeAsync(500);
  doc.type('# Trip plan\n\nPack light!');
  await vi.advanceTimersByTimeAsync(549);
  expect(doc.createBrowserDraft).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(doc.createBrowserDraft).toHaveBeenCalledWith('Trip plan.md', '# Trip plan\n\nPack light!');
  expect(doc.lifecycle.state).toMatchObject({ path: 'web:/Browser Library/Trip plan.md', dirty: false });
  expect(doc.label().dataset.state).toBe('saved');
  expect(doc.flashes).toEqual([]);
});

test.each([
  ['no folder', null, 'web:/Browser Library'],
  ['a folder of the Library', 'web:/Browser Library/Trips', 'web:/Browser Library'],
  ['a folder the user opened while the draft was saved', 'web:/Field notes', 'web:/Field notes'],
])('a new draft saved while the sidebar shows %s: the sidebar loads the folder it belongs in', async (_, shown, reloaded) => {
  vi.useFakeTimers();
  const doc = browserDocument();
  const loadFolder = vi.fn(async () => true);
  Object.assign(doc.sidebar, { shownFolder: () => shown, loadFolder });
  await doc.lifecycle.newDocument();
  doc.type('# Trip plan');
  await vi.advanceTimersByTimeAsync(550);
  expect(doc.lifecycle.state.path).toBe('web:/Browser Library/Trip plan.md');
  expect(loadFolder.mock.calls).toEqual([[reloaded]]);
});

test('while typed text waits for the editor the label says it waits to be saved, through a save of the text before it', async () => {
  const doc = browserDocument();
  doc.files.set('web:/Browser Library/a.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('web:/Browser Library/a.md');
  expect(doc.label().textContent).toBe('Saved on this device');
  doc.editor.holdsEdits = true;
  doc.lifecycle.renderUnsaved();
  expect([doc.label().textContent, doc.label().dataset.state]).toEqual(['Waiting to save…', 'dirty']);
  expect(await doc.lifecycle.saveDocument()).toBe(true);
  expect([doc.label().textContent, doc.label().dataset.state]).toEqual(['Waiting to save…', 'dirty']);
  doc.editor.holdsEdits = false;
  doc.lifecycle.renderUnsaved();
  expect(doc.label().textContent).toBe('Saved on this device');
});

test('an explicit save of an opened file writes it back and says where', async () => {
  const doc = browserDocument();
  doc.files.set('web:/Open files/a.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('web:/Open files/a.md');
  doc.type('A edited');
  expect(doc.status().hidden).toBe(false);
  expect(await doc.lifecycle.saveDocument()).toBe(true);
  expect(doc.files.get('web:/Open files/a.md')?.content).toBe('A edited');
  expect(doc.flashes).toEqual(['workflow.savedToFile']);
  expect(doc.status().hidden).toBe(true);
});

test('a failed browser write keeps the error on the labels until the next change', async () => {
  const doc = browserDocument();
  doc.files.set('web:/Open files/a.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('web:/Open files/a.md');
  doc.type('A edited');
  doc.host.writeFile.mockResolvedValueOnce({ ok: false, error: 'The file handle is no longer writable' } as never);
  expect(await doc.lifecycle.saveDocument()).toBe(false);
  expect(doc.flashes).toEqual(['workflow.saveFailed {"reason":"The file handle is no longer writable"}']);
  expect(doc.status().dataset.state).toBe('error');
  expect(doc.status().textContent).toBe('save.failedRetry');
  doc.type('A edited again');
  expect(doc.status().dataset.state).toBe('dirty');
});

test('renaming a file opened from the device continues in a private copy and leaves the file alone', async () => {
  const doc = browserDocument();
  doc.files.set('web:/Open files/a.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('web:/Open files/a.md');
  expect(await doc.lifecycle.renameCurrentDocument('b')).toBe(true);
  expect(doc.createBrowserDraft).toHaveBeenCalledWith('b.md', 'A');
  expect(doc.files.get('web:/Open files/a.md')?.content).toBe('A');
  expect(doc.lifecycle.state).toMatchObject({ path: 'web:/Browser Library/b.md', dirty: false });
  expect(doc.flashes).toEqual(['workflow.privateCopyNamed {"name":"b.md"}']);
});

test('a draft another tab wrote since this tab read it is shown for review, never written over unseen', async () => {
  vi.useFakeTimers();
  const doc = browserDocument();
  doc.files.set('web:/Browser Library/plan.md', { content: 'A', modified: 1 });
  await doc.lifecycle.openDocument('web:/Browser Library/plan.md');
  doc.writeOutside('web:/Browser Library/plan.md', 'A, typed in the other tab');
  doc.answerReview('cancel');
  doc.type('A, typed here');
  await vi.advanceTimersByTimeAsync(5000);
  expect(doc.files.get('web:/Browser Library/plan.md')?.content).toBe('A, typed in the other tab');
  expect(doc.reviews.map(({ baseline, current }) => [baseline, current])).toEqual([['A, typed in the other tab', 'A, typed here']]);
  expect(doc.lifecycle.state.dirty).toBe(true);

  doc.answerReview('keep');
  doc.type('A, typed here and kept');
  await vi.advanceTimersByTimeAsync(550);
  expect(doc.files.get('web:/Browser Library/plan.md')?.content).toBe('A, typed here and kept');
  expect(doc.reviews).toHaveLength(2);
});
