// Keys pressed the moment the document named at launch shows, with real X11
// input: the rest of start-up (panels, palette, exports) still runs then, and
// the keys and clicks must act once it has, in the order given, on the file on disk.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();
const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
const TEXT = '# Start\n\nFirst line of the note.\n';

/** Launches the program with note.md and answers as soon as its window is titled with it: the document is shown. */
async function launchAndCatchTitle() {
  const home = freshHome();
  const file = join(home, 'note.md');
  writeFileSync(file, TEXT);
  session = await launchDesktop({ home, args: [file] });
  for (const end = Date.now() + 90_000; Date.now() < end; await pause(20)) {
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^note.md — Brindlemar$'], { encoding: 'utf8' });
    const main = found.stdout.trim().split('\n')[0];
    if (main) return { home, file, main, page: session };
  }
  throw new Error('the window was never titled with the document');
}

test('a click, words and Ctrl+S as the document shows: the file holds the words where they were typed', async () => {
  const { file, page } = await launchAndCatchTitle();
  const point = await screenPointIn(page, '#editor p', 'line', 0);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1', 'sleep', '0.2', 'type', '--delay', '30', 'quick ');
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8') !== TEXT, 240_000);
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  expect(readFileSync(file, 'utf8')).toBe('# Start\n\nFirst quick line of the note.\n');
}, 420_000);

test('Ctrl+E as the document shows, before the exports have started, opens the export and writes note.html', async () => {
  const { home, main, page } = await launchAndCatchTitle();
  xdotool('windowfocus', '--sync', main, 'key', 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '', 90_000);
  const html = join(home, 'note.html');
  // A chooser still getting ready lets a press pass: Return again until it has closed.
  for (let press = 0; press < 5 && visibleWindows(page.programPid()).includes(chooser); press += 1) {
    spawnSync('xdotool', ['windowfocus', '--sync', chooser, 'key', 'Return'], { timeout: 10_000 });
    for (const end = Date.now() + 5_000; visibleWindows(page.programPid()).includes(chooser) && Date.now() < end; ) await pause(100);
  }
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'), 90_000);
  expect(readFileSync(html, 'utf8')).toContain('First line of the note.');
}, 300_000);

test('a click on the theme label as the document shows, before the theme studio has started, opens it once it has', async () => {
  const { page } = await launchAndCatchTitle();
  // Clicked from inside the page, so the click lands before any round trip of the driver's.
  await page.execute('document.getElementById("status-theme").click()');
  await waitFor(() => page.execute<boolean>('return document.getElementById("theme-studio-overlay")?.hidden === false'), 90_000);
}, 300_000);
