// Pictures pasted or dropped into the visual editor, with real X input: each
// is stored beside the document and the document on disk refers to it.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { waitForCaretIn } from './caret';
import { screenPointIn } from './screen-point';
import { freshHome, keepFlashes, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { dropFiles, pressKeys } from './x11-input';

// A 2 × 2 PNG.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);
const PNG_SIGNATURE = PICTURE.subarray(0, 8);

let session: DesktopSession | undefined;
let clipboardOwner: ChildProcess | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
  clipboardOwner?.kill();
  clipboardOwner = undefined;
});

async function launchWith(home: string, notes: string): Promise<DesktopSession> {
  session = await launchDesktop({ home, args: [notes] });
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-name")?.textContent === "notes.md"'));
  return session;
}

/** Starts editing at the end of the paragraph that begins with `start`. */
async function editAtEndOf(page: DesktopSession, start: string): Promise<void> {
  await page.click('#editor p');
  await waitForCaretIn(page, start);
  await page.typeKeys('\uE010'); // End
}

/** The sources of the editor's images, as drawn. */
const drawnSources = (page: DesktopSession) =>
  page.execute<string[]>(`return [...document.querySelectorAll('#editor .ProseMirror img')].map((image) => image.getAttribute('src'))`);

/** Saves with Ctrl+S and waits until the document on disk holds a picture link. */
async function saveAndRead(page: DesktopSession, notes: string): Promise<string> {
  await page.typeKeys('\uE009s');
  return waitFor(async () => {
    const text = readFileSync(notes, 'utf8');
    return /!\[[^\]]*\]\(/.test(text) ? text : '';
  });
}

/** Relaunches the program on the document and waits until its picture is drawn from the stored file. */
async function pictureShowsAfterRestart(home: string, notes: string): Promise<void> {
  await session!.quit();
  session = await launchWith(home, notes);
  await session.click('#editor p');
  await waitFor(() =>
    session!.execute<boolean>(`const image = document.querySelector('#editor .ProseMirror img');
      return !!image && image.complete && image.naturalWidth > 0;`),
  );
}

/** Puts the test picture on the clipboard, as a program that copied it would. */
function copyPicture(home: string): void {
  const picture = join(home, 'clipboard.png');
  writeFileSync(picture, PICTURE);
  // xclip stays to serve the clipboard until it is ended.
  clipboardOwner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', picture], { stdio: 'ignore' });
}

test('a picture pasted from the clipboard is stored in assets/ and the saved document refers to it', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Trip\n\nThe view from the pass.\n');
  copyPicture(home);
  const page = await launchWith(home, notes);
  await editAtEndOf(page, 'The view from the pass.');
  pressKeys(page.programPid(), 'ctrl+v');
  await waitFor(async () => (await drawnSources(page)).length === 1);
  const text = await saveAndRead(page, notes);
  expect(text).toMatch(/^# Trip\n\nThe view from the pass\.\n\n!\[[\d.]*\]\(assets\/image\.png\)\n$/);
  expect(text).not.toContain('blob:');
  expect(readFileSync(join(home, 'assets/image.png')).subarray(0, 8)).toEqual(PNG_SIGNATURE);
  await pictureShowsAfterRestart(home, notes);
});

test('a picture pasted inside a paragraph goes into its text at the caret, the text around it as it was', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Trip\n\nThe view from the pass. It was cold.\n');
  copyPicture(home);
  const page = await launchWith(home, notes);
  await editAtEndOf(page, 'The view from the pass.');
  // Back before " It was cold.".
  await page.typeKeys('\uE012'.repeat(' It was cold.'.length));
  pressKeys(page.programPid(), 'ctrl+v');
  await waitFor(async () => (await drawnSources(page)).length === 1);
  expect(await saveAndRead(page, notes)).toBe('# Trip\n\nThe view from the pass.![](assets/image.png) It was cold.\n');
});

test('a picture file dropped inside a paragraph is stored in assets/ and goes into its text at the drop, the text around it as it was', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Trip\n\nThe view from the pass. We *stopped* there at dawn.\n\nThen down.\n');
  const photo = join(home, 'pass photo.png');
  writeFileSync(photo, PICTURE);
  const page = await launchWith(home, notes);
  await editAtEndOf(page, 'The view from the pass.');
  // Just before the space after "pass.": the text after the picture begins with that space.
  const { x, y } = await screenPointIn(page, '#editor .ProseMirror p', 'pass. We', 5);
  await dropFiles([photo], x, y);
  await waitFor(async () => (await drawnSources(page)).length === 1);
  const text = await saveAndRead(page, notes);
  expect(text).toBe('# Trip\n\nThe view from the pass.![](assets/pass_photo.png) We *stopped* there at dawn.\n\nThen down.\n');
  expect(readFileSync(join(home, 'assets/pass_photo.png'))).toEqual(PICTURE);
  expect(readdirSync(join(home, 'assets'))).toEqual(['pass_photo.png']);
  await pictureShowsAfterRestart(home, notes);
});

test('a drop that cannot go in says why; a picture dropped on the reader starts editing and goes in where it fell', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  const original = '# Trip\n\nThe view from the pass.\n';
  writeFileSync(notes, original);
  const photo = join(home, 'pass photo.png');
  writeFileSync(photo, PICTURE);
  const table = join(home, 'heights.csv');
  writeFileSync(table, 'pass,2100\n');
  const page = await launchWith(home, notes);
  const flashes = await keepFlashes(page);
  const flashed = (text: string) => waitFor(async () => (await flashes()).includes(text));
  const onText = () => screenPointIn(page, '#editor .brin-reader p', 'pass.', 4);

  let point = await onText();
  await dropFiles([table], point.x, point.y);
  await flashed('heights.csv was not opened: only Markdown and text documents, and pictures, can be dropped here.');
  await dropFiles(['https://example.com/pass.png'], point.x, point.y);
  await flashed('https://example.com/pass.png is not a file on this computer. Save it first, then drop the saved file.');
  point = await screenPointIn(page, '#sidebar', 'Files', 1);
  await dropFiles([photo], point.x, point.y);
  await flashed("To add a picture, drop it on the document's text.");
  await page.click('#status-mode');
  await waitFor(() => page.execute<boolean>('return document.body.classList.contains("reading-mode")'));
  point = await onText();
  await dropFiles([photo], point.x, point.y);
  await flashed("Pictures can't be added in the reading view. Leave the reading view, then drop them on the text.");
  expect(readFileSync(notes, 'utf8')).toBe(original);
  expect(readdirSync(home)).not.toContain('assets');

  await page.click('#status-mode');
  await waitFor(() => page.execute<boolean>('return !document.body.classList.contains("reading-mode")'));
  point = await onText();
  await dropFiles([photo], point.x, point.y);
  await waitFor(async () => (await drawnSources(page)).length === 1);
  const text = await saveAndRead(page, notes);
  expect(text).toBe('# Trip\n\nThe view from the pass![](assets/pass_photo.png).\n');
  expect(readFileSync(join(home, 'assets/pass_photo.png'))).toEqual(PICTURE);
});

test('a picture that cannot be stored beside the document says why', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Trip\n\nThe view from the pass.\n');
  // A file where the pictures' folder would go.
  writeFileSync(join(home, 'assets'), 'not a folder\n');
  const photo = join(home, 'pass photo.png');
  writeFileSync(photo, PICTURE);
  const page = await launchWith(home, notes);
  const flashes = await keepFlashes(page);
  await editAtEndOf(page, 'The view from the pass.');
  const { x, y } = await screenPointIn(page, '#editor .ProseMirror p', 'pass.', 4);
  await dropFiles([photo], x, y);
  const flashed = await waitFor(async () => (await flashes()).find((text) => text.startsWith('pass photo.png could not be stored beside the document: ')));
  expect(flashed).not.toBe('pass photo.png could not be stored beside the document: ');
  expect(readFileSync(join(home, 'assets'), 'utf8')).toBe('not a folder\n');
  // Nothing took the picture's place: the text goes on as typed.
  await page.typeKeys('!');
  await page.typeKeys('\uE009s');
  await waitFor(async () => readFileSync(notes, 'utf8').includes('!'));
  expect(readFileSync(notes, 'utf8')).toBe('# Trip\n\nThe view from the pass.!\n');
});

/** Whether the reader or editor shows a picture read from the disk, drawn `width` pixels wide when given. */
const pictureShown = (page: DesktopSession, width?: number) =>
  page.execute<boolean>(`const image = document.querySelector('#editor img');
    return !!image && image.src.startsWith('asset:') && image.complete && image.naturalWidth > 0
      && (${width ?? 0} === 0 || image.getBoundingClientRect().width === ${width ?? 0});`);

/** Opens a note from the sidebar's tree, unfolding its folder first. */
async function openFromSidebar(page: DesktopSession, folderName: string, path: string, title: string): Promise<void> {
  await page.execute(`[...document.querySelectorAll('#file-tree .tree-label.dir')]
    .find((label) => label.textContent.includes(${JSON.stringify(folderName)}) && label.getAttribute('aria-expanded') === 'false')?.click();`);
  await page.click(`#file-tree .tree-label[data-path="${path}"]`);
  await waitFor(() => page.execute<boolean>(`return document.getElementById('title-name')?.textContent === ${JSON.stringify(title)}`));
}

test('a notes folder keeps its pictures in Attachments/: notes in its subfolders show them by path and by name, a missing one by its name', async () => {
  const home = freshHome();
  const en = join(home, 'vault', 'en');
  for (const folder of ['Attachments', 'Site A', 'Some folder']) mkdirSync(join(en, folder), { recursive: true });
  writeFileSync(join(en, 'Attachments', 'Engelbart.png'), PICTURE);
  writeFileSync(join(en, 'Export sample.md'), '# Export sample\n\nNo pictures here.\n');
  writeFileSync(join(en, 'Site A', 'Alpha.md'), '# Alpha\n\n![Engelbart](../Attachments/Engelbart.png)\n');
  writeFileSync(join(en, 'Some folder', 'Note.md'), '# Note\n\n![[engelbart.PNG|120]]\n\n![[Missing.png]]\n');
  session = await launchDesktop({ home, args: [join(en, 'Export sample.md')] });
  const page = session;
  await waitFor(() => page.execute<boolean>(`return !!document.querySelector('#file-tree .tree-label[data-path]')`));

  // The note was opened alone, but the sidebar shows its folder: a sibling folder's picture shows.
  await openFromSidebar(page, 'Site A', join(en, 'Site A', 'Alpha.md'), 'Alpha.md');
  await waitFor(() => pictureShown(page));

  // Embedded by name from another subfolder, at the width the embed gives; one
  // whose file is nowhere shows its name.
  await openFromSidebar(page, 'Some folder', join(en, 'Some folder', 'Note.md'), 'Note.md');
  await waitFor(() => pictureShown(page, 120));
  await waitFor(() => page.execute<boolean>(`return document.querySelector('#editor .wikiembed-missing')?.textContent === 'Missing.png'`));
});
