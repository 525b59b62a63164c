// Folders at real size and folders that loop back into themselves, with real
// X keys and the files read on disk: pictures named where no file is, folder
// links, and a note received from someone else beside the user's own folder.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

// A 2 × 2 PNG.
const PICTURE = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/** Focuses the window and presses keys in it, as a keyboard would. */
function press(windowId: string, ...keys: string[]): void {
  execFileSync('xdotool', ['windowfocus', '--sync', windowId, 'key', ...keys]);
}

const title = (page: DesktopSession) => page.execute<string>(`return document.getElementById('title-name')?.textContent ?? ''`);

/** Clicks the first paragraph of the editor with the X pointer and types `text` with X keys, then Ctrl+S. */
async function typeAndSave(page: DesktopSession, main: string, text: string): Promise<void> {
  await page.click('#editor p');
  execFileSync('xdotool', ['windowfocus', '--sync', main, 'key', 'ctrl+End', 'type', '--delay', '30', text]);
  press(main, 'ctrl+s');
}

test('a note with missing pictures in a big folder opens, shows their names, and a typed key reaches the file', async () => {
  const home = freshHome();
  const vault = join(home, 'vault');
  // A walk of this folder takes a moment; one per missing picture, on the main loop, takes minutes.
  for (let folder = 0; folder < 300; folder += 1) {
    const path = join(vault, `folder-${folder}`);
    mkdirSync(path, { recursive: true });
    for (let file = 0; file < 200; file += 1) writeFileSync(join(path, `file-${file}.txt`), '');
  }
  mkdirSync(join(vault, 'Attachments'));
  writeFileSync(join(vault, 'Attachments', 'present.png'), Buffer.from(PICTURE, 'base64'));
  const note = join(vault, 'Pictures.md');
  const pictures = Array.from({ length: 300 }, (_, i) => `![[missing-${i}.png]]`).join('\n\n');
  writeFileSync(note, `# Pictures\n\n![[present.png]]\n\n${pictures}\n`);
  session = await launchDesktop({ home, args: [note] });
  const page = session;
  await waitFor(async () => (await title(page)) === 'Pictures.md', 90_000);
  const main = await waitFor(async () => visibleWindows(page.programPid())[0] ?? '');
  await typeAndSave(page, main, ' Kept');
  await waitFor(async () => readFileSync(note, 'utf8').includes('Kept'));
  expect(readFileSync(note, 'utf8')).toBe(`# Pictures\n\n![[present.png]]\n\n${pictures} Kept\n`);
  // The missing ones show their names; the one that is there is drawn from Attachments/.
  await waitFor(() => page.execute<boolean>(`return document.querySelectorAll('#editor .wikiembed-missing').length === 300`));
  await waitFor(() =>
    page.execute<boolean>(`return [...document.querySelectorAll('#editor .ProseMirror img')].some((image) => image.complete && image.naturalWidth > 0)`),
  );
}, 240_000);

test('a folder with links back to itself lists its note once, marks the links, and search finds the note once', async () => {
  const home = freshHome();
  const received = join(home, 'received');
  mkdirSync(received);
  const note = join(received, 'Only.md');
  writeFileSync(note, '# Only\n\nLighthouse keeper.\n');
  for (let link = 1; link <= 8; link += 1) symlinkSync('.', join(received, `l${link}`));
  await rememberLastFolder(home, received);
  session = await launchDesktop({ home });
  const page = session;
  await waitFor(() => page.execute<boolean>(`return document.querySelectorAll('#file-tree .tree-link').length === 8`), 90_000);
  expect(await page.execute<string[]>(`return [...document.querySelectorAll('#file-tree .tree-label')].map((label) => label.textContent)`)).toEqual(['Only.md']);
  expect(await page.execute<string>(`return document.querySelector('#file-tree .tree-link')?.title ?? ''`)).toBe(
    'Link to a folder already listed here; it is not opened again.',
  );

  await page.click(`#file-tree .tree-label[data-path="${note}"]`);
  await waitFor(async () => (await title(page)) === 'Only.md');
  const main = await waitFor(async () => visibleWindows(page.programPid())[0] ?? '');
  await typeAndSave(page, main, ' Still here.');
  await waitFor(async () => readFileSync(note, 'utf8').includes('Still here.'));
  expect(readFileSync(note, 'utf8')).toBe('# Only\n\nLighthouse keeper. Still here.\n');

  await page.click('#tab-search');
  await page.click('#workspace-search');
  execFileSync('xdotool', ['windowfocus', '--sync', main, 'type', '--delay', '30', 'lighthouse']);
  const hits = () => page.execute<string[]>(`return [...document.querySelectorAll('.workspace-result .workspace-result-title')].map((hit) => hit.textContent)`);
  await waitFor(async () => (await hits()).length > 0);
  expect(await hits()).toEqual(['Only.md']);
}, 240_000);

test('a flat folder of 20,000 notes scrolls to its end in the sidebar, and its last note opens', async () => {
  const home = freshHome();
  const flat = join(home, 'flat');
  mkdirSync(flat);
  const name = (index: number) => `note-${String(index).padStart(5, '0')}.md`;
  for (let index = 0; index < 20_000; index += 1) writeFileSync(join(flat, name(index)), `# Note ${index}\n\nShelf ${index}.\n`);
  await rememberLastFolder(home, flat);
  session = await launchDesktop({ home });
  const page = session;
  const drawnLabels = () => page.execute<number>(`return document.querySelectorAll('#file-tree .tree-label').length`);
  await waitFor(async () => (await drawnLabels()) > 0, 90_000);
  expect(await drawnLabels()).toBeLessThan(300);

  // The End key scrolls the sidebar from its first entry to its last.
  await page.execute(`document.querySelector('#file-tree .tree-label').focus()`);
  const main = await waitFor(async () => visibleWindows(page.programPid())[0] ?? '');
  press(main, 'End');
  const last = `#file-tree .tree-label[data-path="${join(flat, name(19_999))}"]`;
  await waitFor(() => page.execute<boolean>(`return document.querySelector(arguments[0]) !== null`, [last]));
  expect(await drawnLabels()).toBeLessThan(300);
  await page.click(last);
  await waitFor(async () => (await title(page)) === name(19_999));
  await waitFor(() => page.execute<boolean>(`return document.querySelector('#editor')?.textContent.includes('Shelf 19999.') === true`));
}, 240_000);

test('a note received outside the open folder does not pull the user\'s picture of the same name into its view or its HTML export', async () => {
  const home = freshHome();
  const vault = join(home, 'vault');
  mkdirSync(join(vault, 'Attachments'), { recursive: true });
  writeFileSync(join(vault, 'Attachments', 'passport-own.png'), Buffer.from(PICTURE, 'base64'));
  writeFileSync(join(vault, 'Home.md'), '# Home\n');
  const received = join(home, 'Downloads', 'received');
  mkdirSync(received, { recursive: true });
  const stranger = join(received, 'stranger.md');
  writeFileSync(stranger, '# Stranger\n\n![[passport-own.png]]\n');
  await rememberLastFolder(home, vault);
  session = await launchDesktop({ home, args: [stranger] });
  const page = session;
  await waitFor(async () => (await title(page)) === 'stranger.md', 90_000);
  await waitFor(() => page.execute<boolean>(`return !!document.querySelector('#file-tree .tree-label[data-path]')`));
  await waitFor(() => page.execute<boolean>(`return document.querySelector('.wikiembed-missing')?.textContent === 'passport-own.png'`));
  expect(await page.execute<number>(`return document.querySelectorAll('img[src*="passport"]').length`)).toBe(0);

  const main = await waitFor(async () => visibleWindows(page.programPid())[0] ?? '');
  press(main, 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '');
  const html = join(received, 'stranger.html');
  for (let tries = 0; tries < 5 && visibleWindows(page.programPid()).includes(chooser); tries += 1) {
    spawnSync('xdotool', ['windowfocus', '--sync', chooser, 'key', 'Return'], { timeout: 10_000 });
    await waitFor(async () => !visibleWindows(page.programPid()).includes(chooser) || existsSync(html), 5_000).catch(() => undefined);
  }
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  const written = readFileSync(html, 'utf8');
  expect(written).toContain('<span class="wikiembed-missing">passport-own.png</span>');
  expect(written).not.toContain(PICTURE);
}, 240_000);
