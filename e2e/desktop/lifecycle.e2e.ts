import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { afterEach, expect, test } from 'vitest';
import { binary, freshHome, keepFlashes, launchDesktop, processName, waitFor, waitForStart, type DesktopSession, keepScreenshot } from './webdriver';
import { closeWindow, dropFiles, switchAwayAndBack, visibleWindows } from './x11-input';
import { editorSnapshot, waitForCaretIn } from './caret';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/** The native window's title, as the window manager shows it. */
const windowTitle = () =>
  session!.executeAsync<string>(`const done = arguments[arguments.length - 1];
    window.__BRINDLEMAR_INTERNALS__.invoke('plugin:window|title', {}).then(done, (error) => done('failed ' + error));`);

const pageText = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

test('a document named on the command line is shown, titled and clean', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Field notes\n\nThe heron came back at dawn.\n');
  session = await launchDesktop({ home, args: [notes] });
  await waitFor(async () => (await pageText('#title-name')) === 'notes.md');
  await waitFor(async () => (await pageText('#editor')).includes('The heron came back at dawn.'));
  expect(await session.execute('return document.getElementById("title-dirty").hidden')).toBe(true);
  await expect.poll(windowTitle, { timeout: 45_000 }).toBe('notes.md — Brindlemar');
  await keepScreenshot(session, 'command-line-document');
  expect(readFileSync(notes, 'utf8')).toBe('# Field notes\n\nThe heron came back at dawn.\n');
});

/** Opens `notes.md` with the given text from the command line and waits until it shows. */
async function launchWith(text: string): Promise<{ home: string; notes: string }> {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, text);
  session = await launchDesktop({ home, args: [notes] });
  await waitFor(async () => (await pageText('#title-name')) === 'notes.md');
  return { home, notes };
}

test('a clean document changed by another program is reloaded when the window gains focus', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await waitFor(async () => (await pageText('#editor')).includes('First draft.'));
  // The focus check is installed by a late start-up step.
  await waitForStart(session!);
  const flashes = await keepFlashes(session!);
  writeFileSync(notes, '# Plan\n\nSecond draft, from elsewhere.\n');
  await switchAwayAndBack(session!.programPid(), notes);
  await waitFor(async () => (await pageText('#editor')).includes('Second draft, from elsewhere.'));
  await expect.poll(flashes, { timeout: 45_000 }).toContain('Reloaded external changes');
  await keepScreenshot(session, 'reloaded-on-focus');
});

test('a second launch hands its document to the running window', async () => {
  const { home } = await launchWith('# One\n');
  const other = join(home, 'other.md');
  writeFileSync(other, '# Other\n\nHanded over.\n');
  const second = spawnSync(binary, [other], { env: { ...process.env, HOME: home }, timeout: 15_000 });
  expect(second.status).toBe(0);
  await waitFor(async () => (await pageText('#title-name')) === 'other.md');
  await waitFor(async () => (await pageText('#editor')).includes('Handed over.'));
  await keepScreenshot(session, 'second-launch');
});

test('a document dropped on the window opens; other dropped files are ignored', async () => {
  const { home } = await launchWith('# One\n');
  const dropped = join(home, 'dropped.md');
  const photo = join(home, 'photo.png');
  writeFileSync(dropped, '# Dropped\n\nArrived by drag and drop.\n');
  writeFileSync(photo, 'not really a picture');
  await dropFiles([photo, dropped]);
  await waitFor(async () => (await pageText('#title-name')) === 'dropped.md');
  await waitFor(async () => (await pageText('#editor')).includes('Arrived by drag and drop.'));
  await keepScreenshot(session, 'dropped');
});

test('renaming from the title bar renames the file on disk and keeps the window on it', async () => {
  const { home, notes } = await launchWith('# Plan\n\nFirst draft.\n');
  const flashes = await keepFlashes(session!);
  await session!.click('#title-name');
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.id === "title-name-input"'));
  await session!.typeKeys('Renamed plan\uE007');
  await waitFor(async () => (await pageText('#title-name')) === 'Renamed plan.md');
  expect(existsSync(notes)).toBe(false);
  expect(readFileSync(join(home, 'Renamed plan.md'), 'utf8')).toBe('# Plan\n\nFirst draft.\n');
  await expect.poll(flashes, { timeout: 45_000 }).toContain('Renamed to Renamed plan.md');
  await expect.poll(windowTitle, { timeout: 45_000 }).toBe('Renamed plan.md — Brindlemar');
  await keepScreenshot(session, 'renamed');
});

test('Ctrl+N while writing in a document: the words typed next begin the new document', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await session!.click('#editor p');
  await waitForCaretIn(session!, 'First draft.');
  await session!.typeKeys('\uE009n');
  await waitFor(async () => (await pageText('#title-name')) === 'Untitled');
  // The new document's editor takes the focus; typing before it has would go nowhere either way.
  await waitForCaretIn(session!, '');
  await session!.typeKeys('Fresh words');
  await expect.poll(async () => (await editorSnapshot(session!)).blocks, { timeout: 45_000 }).toEqual(['Fresh words']);
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nFirst draft.\n');
});

/** Starts editing at the end of the first paragraph and types `text`. */
async function typeInDocument(text: string): Promise<void> {
  await session!.click('#editor p');
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  await session!.typeKeys('\uE009\uE010'); // Ctrl+End: the end of the document
  await session!.typeKeys(text);
  await waitFor(() => session!.execute<boolean>('return !document.getElementById("title-dirty").hidden'));
}

const reviewShown = () => session!.execute<boolean>('return !!document.querySelector("#change-review-overlay:not([hidden]) .change-review-action")');

test('a dirty document changed by another program shows the change review on focus; Keep My Edits lets the next save write them', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  const flashes = await keepFlashes(session!);
  await typeInDocument(' Mine.');
  writeFileSync(notes, '# Plan\n\nTheir draft.\n');
  await switchAwayAndBack(session!.programPid(), notes);
  await waitFor(async () => (await pageText('body')).includes('This file changed outside Brindlemar'));
  await keepScreenshot(session, 'external-change-review');
  expect(await pageText('body')).toContain('Reload Disk Version');
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nTheir draft.\n');

  await session!.execute(`[...document.querySelectorAll('#change-review-overlay .change-review-action')].find((button) => button.textContent === 'Keep My Edits').click()`);
  await waitFor(async () => !(await reviewShown()));
  await session!.typeKeys('\uE009s');
  await expect.poll(flashes, { timeout: 45_000 }).toContain('Saved');
  expect(await reviewShown()).toBe(false);
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nFirst draft. Mine.\n');

  // A newer outside change is reviewed again before a save writes over it.
  await session!.typeKeys(' More.');
  writeFileSync(notes, '# Plan\n\nTheir second draft.\n');
  await session!.typeKeys('\uE009s');
  await waitFor(reviewShown);
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nTheir second draft.\n');
});

test('closing the window with unsaved edits asks first; Don\'t Save ends the program without writing', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Mine.');
  const program = session!.programPid();
  closeWindow(program);
  await waitFor(async () => (await pageText('#modal-overlay')).includes('This document has unsaved changes.'));
  await keepScreenshot(session, 'exit-prompt');
  expect(processName(program)).toBe('brindlemar');
  // The program ends while the driver still answers the click.
  await session!.click('#modal-overlay [data-choice="discard"]').catch(() => undefined);
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nFirst draft.\n');
});
/** Runs an expression in the page that yields a promise, and answers its value. */
const pageAwait = <T>(expression: string) =>
  session!.executeAsync<T>(`const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => ${expression}).then(done, (error) => done({ failed: String(error) }));`);

test('typing with automatic saving on writes the file and keeps the previous text in its history', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Field notes\n\nThe heron came back at dawn.\n');
  session = await launchDesktop({ home });
  await waitFor(() => session!.execute<boolean>('return !!window.brindlemar'));
  await pageAwait('window.brindlemar.setSettings({ autosave: true })');
  await session.quit();

  session = await launchDesktop({ home, args: [notes] });
  await waitFor(async () => (await pageText('#editor')).includes('The heron came back at dawn.'));
  await typeInDocument(' Quietly.');
  await waitFor(async () => readFileSync(notes, 'utf8').includes('Quietly.'));
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'));
  await keepScreenshot(session, 'autosaved');
  const versions = await pageAwait<{ versions?: { id: string }[] } | { id: string }[]>(`window.brindlemar.listDocumentVersions(${JSON.stringify(notes)})`);
  const list = Array.isArray(versions) ? versions : (versions.versions ?? []);
  expect(list.length).toBeGreaterThan(0);
  const previous = await pageAwait<unknown>(`window.brindlemar.readDocumentVersion(${JSON.stringify(notes)}, ${JSON.stringify(list[0].id)})`);
  expect(JSON.stringify(previous)).toContain('The heron came back at dawn.');
  expect(JSON.stringify(previous)).not.toContain('Quietly.');
});

test('words typed on the keyboard and the window closed at once are asked about and saved, even while the page is busy', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Mine.');
  await session!.typeKeys('\uE009s');
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'));
  const program = session!.programPid();
  const [main] = visibleWindows(program);
  spawnSync('xdotool', ['windowfocus', '--sync', main]);
  // The page stays busy with End (the caret is there already) for a while,
  // so WebKit holds the words back for it, and the close request comes
  // right after them.
  await session!.execute(`window.addEventListener('keydown', (event) => {
    if (event.key === 'End') for (const end = Date.now() + 6000; Date.now() < end; );
  }, { capture: true, once: true })`);
  spawnSync('xdotool', ['key', 'End', 'type', '--delay', '0', ' Last words']);
  closeWindow(program, main);
  await waitFor(async () => (await pageText('#modal-overlay')).includes('This document has unsaved changes.'));
  await session!.click('#modal-overlay [data-choice="save"]').catch(() => undefined);
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nFirst draft. Mine. Last words\n');
});

test('closing with unsaved edits and choosing Save writes the file before the program ends', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Kept.');
  const program = session!.programPid();
  closeWindow(program);
  await waitFor(async () => (await pageText('#modal-overlay')).includes('This document has unsaved changes.'));
  await session!.click('#modal-overlay [data-choice="save"]').catch(() => undefined);
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(notes, 'utf8')).toContain('First draft. Kept.');
});
