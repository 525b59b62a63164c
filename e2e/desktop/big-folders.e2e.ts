// Folders at real size and folders that loop back into themselves, with real
// X keys and the files read on disk: pictures named where no file is, folder
// links, and a note received from someone else beside the user's own folder.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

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
