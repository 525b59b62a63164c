// Printing from the desktop: Ctrl+P opens a print window that shows the
// rendered document and opens GTK's print dialog by itself; "Print to File"
// stands in for a printer. Ctrl+E writes a portable HTML page.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A 24 × 16 picture, made for this test.
const PICTURE =
  'iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAATklEQVR4nO3MEQKAUBQAwcdxHC/HcRzHcRzH8ec4juPlOO4cHSJ9c4AJCamklkaQVjrpZZBRJpllkVU2KbLLIadcotzyyBsZZZRRRv+iDyKJFJ94hyQhAAAAAElFTkSuQmCC';

const NOTES = [
  '# Harbour Report',
  '',
  '![chart](chart.png)',
  '',
  'Energy $E = mc^2$ rises.',
  '',
  '```mermaid',
  'graph TD; Quayside-->Warehouse',
  '```',
  '',
].join('\n');

/** The program's visible X11 windows whose name is exactly `name`. */
function windowsNamed(name: string): string[] {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean);
}

/** Waits for a visible window named `name` and answers its id. */
function windowNamed(name: string): Promise<string> {
  return waitFor(async () => windowsNamed(name)[0]);
}

/** Focuses a window and presses keys one after another, as a keyboard would. */
async function pressIn(windowId: string, ...keys: string[]): Promise<void> {
  execFileSync('xdotool', ['windowfocus', '--sync', windowId]);
  for (const key of keys) {
    execFileSync('xdotool', ['key', key]);
    await pause(150);
  }
}

async function openNotes() {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, NOTES);
  writeFileSync(join(home, 'chart.png'), Buffer.from(PICTURE, 'base64'));
  session = await launchDesktop({ home, args: [file], cwd: home });
  const page = session;
  await waitFor(async () => (await page.execute<string>('return document.querySelector("#editor")?.textContent ?? ""')).includes('Harbour Report'));
  const main = await windowNamed('notes.md — Brindlemar');
  return { home, page, main };
}

const complete = (file: string) => existsSync(file) && readFileSync(file).includes('%%EOF');

test('Ctrl+P opens "notes — Print", whose print dialog saves the heading, picture and diagram as a PDF', async () => {
  const { home, page, main } = await openNotes();
  await pressIn(main, 'ctrl+p');
  await waitFor(async () => windowsNamed('notes — Print').length === 1);
  // The print view opens GTK's print dialog by itself, once the diagram is drawn.
  const dialog = await windowNamed('Print');
  // Choose "Print to File", the only printer here, and print to its default file.
  execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['mousemove', '--window', dialog, '90', '80', 'click', '1']);
  await pause(500);
  await pressIn(dialog, 'Return');
  const pdf = join(home, 'output.pdf');
  await waitFor(async () => complete(pdf));

  const text = execFileSync('pdftotext', [pdf, '-']).toString();
  expect(text).toContain('Harbour Report');
  expect(text).toContain('Quayside');
  expect(text).not.toContain('Print / Save as PDF');
  expect(execFileSync('pdfimages', ['-list', pdf]).toString()).toMatch(/image\s+24\s+16\s/);
  // The payload was read once and left storage; the main window still answers.
  expect(await page.execute<string[]>('return Object.keys(localStorage).filter((key) => key.startsWith("brindlemar-print-payload:"))')).toEqual([]);
  expect(windowsNamed('notes — Print')).toHaveLength(1);
});

test('Ctrl+E writes notes.html with its picture embedded', async () => {
  const { home, page, main } = await openNotes();
  await pressIn(main, 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '');
  await pause(500);
  await pressIn(chooser, 'Return');
  const html = join(home, 'notes.html');
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  const written = readFileSync(html, 'utf8');
  expect(written).toContain('Harbour Report');
  expect(written).toContain(`data:image/png;base64,${PICTURE}`);
  expect(written).toContain('data-brindlemar-portable-math');
});
