// Printing from the desktop: Ctrl+P opens a print window that shows the
// rendered document and opens GTK's print dialog by itself; "Print to File"
// stands in for a printer. Ctrl+E writes a portable HTML page.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { launchInspected, type InspectedPage, type InspectedProgram } from './inspector';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
let program: InspectedProgram | undefined;
afterEach(async () => {
  await session?.quit();
  await program?.quit();
  session = undefined;
  program = undefined;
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
  'Energy $E = mc^2$ rises. Times are in [the tide table](tides.md) and on [the harbour site](https://harbour.example/tides?day=1).',
  '',
  '```py',
  'def tide(hour): return hour * 2',
  '```',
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
function windowNamed(name: string, timeout?: number): Promise<string> {
  return waitFor(async () => windowsNamed(name)[0], timeout);
}

/** Focuses a window and presses a key in it, as a keyboard would. */
function pressIn(windowId: string, key: string): void {
  execFileSync('xdotool', ['windowfocus', '--sync', windowId]);
  execFileSync('xdotool', ['key', key]);
}

/**
 * Presses `key` in a dialog until `closed` holds: a dialog still getting
 * ready (its Print button waits for the printer's details, a chooser for its
 * name field) lets a press pass without acting on it.
 */
async function pressUntilClosed(windowId: string, key: string, closed: () => boolean): Promise<void> {
  for (let press = 0; press < 5 && !closed(); press += 1) {
    // The dialog may close between the check and the press: the press then finds no window.
    spawnSync('xdotool', ['windowfocus', '--sync', windowId, 'key', key], { timeout: 10_000 });
    for (const end = Date.now() + 5_000; !closed() && Date.now() < end; ) await pause(100);
  }
  if (!closed()) throw new Error(`the dialog stayed open after ${key}`);
}

/** A fresh home holding notes.md and its picture. */
function homeWithNotes() {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, NOTES);
  writeFileSync(join(home, 'chart.png'), Buffer.from(PICTURE, 'base64'));
  return { home, file };
}

/** Opens notes.md in a program started from another folder than the document's. */
async function openNotes() {
  const { home, file } = homeWithNotes();
  const elsewhere = join(home, 'elsewhere');
  mkdirSync(elsewhere);
  session = await launchDesktop({ home, args: [file], cwd: elsewhere });
  const page = session;
  await waitFor(async () => (await page.execute<string>('return document.querySelector("#editor")?.textContent ?? ""')).includes('Harbour Report'));
  const main = await windowNamed('notes.md — Brindlemar');
  return { home, page, main };
}

const complete = (file: string) => existsSync(file) && readFileSync(file).includes('%%EOF');

/** Presses Print in the GTK print dialog with "Print to File", the only printer here, chosen. */
async function pressPrint(): Promise<void> {
  // The first dialog waits for the print view's diagrams, slow on a loaded machine.
  const dialog = await windowNamed('Print', 90_000);
  execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['mousemove', '--window', dialog, '90', '80', 'click', '1']);
  await pressUntilClosed(dialog, 'Return', () => !windowsNamed('Print').includes(dialog));
}

/** Prints to the file the dialog suggests, `pdf`, and waits until it is written. */
async function printToFile(pdf: string): Promise<string> {
  await pressPrint();
  await waitFor(async () => complete(pdf));
  return pdf;
}

test('Ctrl+P opens "notes — Print", whose print dialog saves the heading, picture, diagram and a link one can click as a PDF', async () => {
  const { home, page, main } = await openNotes();
  pressIn(main, 'ctrl+p');
  await waitFor(async () => windowsNamed('notes — Print').length === 1);
  // The print view opens GTK's print dialog by itself, once the diagram is drawn.
  const pdf = await printToFile(join(home, 'notes.pdf'));

  const text = execFileSync('pdftotext', [pdf, '-']).toString();
  expect(text).toContain('Harbour Report');
  expect(text).toContain('Quayside');
  expect(text).not.toContain('Print / Save as PDF');
  expect(execFileSync('pdfimages', ['-list', pdf]).toString()).toMatch(/image\s+24\s+16\s/);
  // The web address is a link on the page; the other note, not in the PDF, is text.
  expect(execFileSync('pdfinfo', ['-url', pdf]).toString()).toMatch(/^\s*1\s+Annotation\s+https:\/\/harbour\.example\/tides\?day=1\s*$/m);
  expect(execFileSync('pdfinfo', ['-url', pdf]).toString()).not.toContain('tides.md');
  // The payload was read once and left storage; the main window still answers.
  const payloads = () => page.execute<string[]>('return Object.keys(localStorage).filter((key) => key.startsWith("brindlemar-print-payload:"))');
  await expect.poll(payloads, { timeout: 45_000 }).toEqual([]);
  expect(windowsNamed('notes — Print')).toHaveLength(1);
}, 180_000);

test('a page rule asking for A5 landscape with margins prints A5 landscape pages', async () => {
  const { home, page } = await openNotes();
  const paragraphs = Array.from({ length: 40 }, (_, index) => `<p>Tide table line ${index + 1}</p>`).join('');
  const payload = {
    title: 'Tides',
    article: `<h1>Tides</h1>${paragraphs}`,
    css: 'body { font-size: 12pt }\n@page { size: A5 landscape; margin: 10mm 15mm 20mm 25mm }',
    printBackground: true,
    renderDiagrams: true,
    locale: 'en',
  };
  const opened = await page.executeAsync(`const done = arguments[arguments.length - 1];
    window.brindlemar.openPrintWindow('Tides — Print', arguments[0]).then(() => done(true), (error) => done(String(error)));`, [payload]);
  expect(opened).toBe(true);
  await windowNamed('Tides — Print');
  // A payload naming no file gets GTK's own name, in the home folder rather than the working one.
  const pdf = await printToFile(join(home, 'output.pdf'));

  const text = execFileSync('pdftotext', [pdf, '-']).toString();
  expect(text).toContain('Tide table line 40');
  const info = execFileSync('pdfinfo', [pdf]).toString();
  // A5 is 148 × 210 mm: 419.5 × 595.3 points, here the long side across.
  const [width, height] = (info.match(/Page size:\s+([\d.]+) x ([\d.]+) pts/) ?? []).slice(1).map(Number);
  expect([Math.round(width), Math.round(height)]).toEqual([595, 420]);
  expect(Number(info.match(/Pages:\s+(\d+)/)?.[1])).toBeGreaterThan(1);
  // The left margin of 25 mm (70.9 points) holds the text's left edge.
  const layout = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', pdf, '-']).toString();
  const left = Math.min(...[...layout.matchAll(/<word xMin="([\d.]+)"/g)].map((found) => Number(found[1])));
  expect(left).toBeCloseTo(70.9, 0);
}, 180_000);

/**
 * Opens notes.md in a program open to the inspector, prints it with Ctrl+P
 * and cancels the print dialog; answers the windows and their pages.
 */
async function openPrintWindowOfNotes() {
  const { home, file } = homeWithNotes();
  program = await launchInspected({ home, args: [file], cwd: home });
  const main = await windowNamed('notes.md — Brindlemar');
  const page = await program.inspect(/\/index\.html$/);
  await waitFor(async () => (await page.evaluate<string>('document.querySelector("#editor")?.textContent ?? ""')).includes('Harbour Report'));
  pressIn(main, 'ctrl+p');
  const printWindow = await windowNamed('notes — Print');
  await dismissPrintDialog();
  const view = await program.inspect(/printPayload=/);
  return { page, main, printWindow, view, pid: program.pid };
}

async function dismissPrintDialog(): Promise<void> {
  await pressUntilClosed(await windowNamed('Print'), 'Escape', () => windowsNamed('Print').length === 0);
}

/** Clicks, with the X pointer, the middle of the element `selector` of a window's page, once it is shown and enabled. */
async function clickIn(view: InspectedPage, windowId: string, selector: string): Promise<void> {
  const [x, y] = (await waitFor(() => view.evaluate<number[] | null>(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    const box = element.getBoundingClientRect();
    if (element.disabled || !box.width) return null;
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  })()`)))!;
  // Without a window manager the windows overlap at the screen's corner.
  execFileSync('xdotool', ['windowraise', windowId, 'windowfocus', '--sync', windowId]);
  execFileSync('xdotool', ['mousemove', '--window', windowId, String(x), String(y), 'click', '1']);
}

const LISTEN = `window.__BRINDLEMAR_INTERNALS__.invoke('plugin:event|listen', {
  event: 'brindlemar://file-changed', target: { kind: 'Any' }, handler: window.__BRINDLEMAR_INTERNALS__.transformCallback(() => {}),
}).then(() => 'listening', (error) => 'error ' + error)`;

test('a print window may not listen for events, and a relative link there leaves its view and the open queue alone', async () => {
  const { page, printWindow, view } = await openPrintWindowOfNotes();
  expect(await view.evaluate(LISTEN)).toBe('error Command plugin:event|listen not allowed by ACL');
  expect(await page.evaluate(LISTEN)).toBe('listening');

  const address = await view.evaluate<string>('location.href');
  await view.evaluate(`void document.addEventListener('click', (event) => (window.__clicked = event.target.closest('a')?.getAttribute('href')), { once: true })`);
  await clickIn(view, printWindow, 'article a[href="tides.md"]');
  await waitFor(() => view.evaluate<string>('window.__clicked'));
  // A page that had left would not answer its Print button with the dialog.
  await clickIn(view, printWindow, '#print-go');
  await dismissPrintDialog();
  expect(await view.evaluate<string>('location.href')).toBe(address);
  expect(await view.evaluate<string>('document.body.className')).toBe('print-doc');
  expect(windowsNamed('notes.md — Brindlemar')).toHaveLength(1);
  expect(await page.evaluate(`window.__BRINDLEMAR_INTERNALS__.invoke('take_pending_open').then(JSON.stringify)`)).toBe('[]');
}, 180_000);

test('Close ends the print window alone; the main window keeps its unsaved text', async () => {
  const { page, main, printWindow, view, pid } = await openPrintWindowOfNotes();
  await clickIn(page, main, '#editor h1');
  await waitFor(() => page.evaluate<boolean>('!!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  pressIn(main, 'ctrl+End');
  // Focused in the same call as the typing: on a busy machine the print window can take the focus late.
  execFileSync('xdotool', ['windowfocus', '--sync', main, 'type', '--delay', '50', ' Low tide at noon.']);
  const editorText = () => page.evaluate<string>('document.querySelector("#editor").textContent');
  await waitFor(async () => (await editorText()).includes('Low tide at noon.'));
  await waitFor(() => page.evaluate<boolean>('!document.getElementById("title-dirty").hidden'));

  await clickIn(view, printWindow, '#print-close');
  await waitFor(async () => windowsNamed('notes — Print').length === 0);
  expect(visibleWindows(pid)).toEqual([main]);
  expect(await editorText()).toContain('Low tide at noon.');
  expect(await page.evaluate<boolean>('document.getElementById("title-dirty").hidden')).toBe(false);
}, 180_000);

test('an untitled document exports to the home folder, not the folder the program was started from', async () => {
  const home = freshHome();
  const elsewhere = join(home, 'elsewhere');
  mkdirSync(elsewhere);
  session = await launchDesktop({ home, cwd: elsewhere });
  const page = session;
  const main = await waitFor(async () => visibleWindows(page.programPid())[0] ?? '');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#editor .ProseMirror")'));
  pressIn(main, 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '');
  await pressUntilClosed(chooser, 'Return', () => !visibleWindows(page.programPid()).includes(chooser));
  const html = join(home, 'Untitled.html');
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  expect(readdirSync(elsewhere)).toEqual([]);
});

test('Ctrl+E writes notes.html with its picture embedded, its code highlighted and its math fonts inlined', async () => {
  const { home, page, main } = await openNotes();
  pressIn(main, 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '');
  await pressUntilClosed(chooser, 'Return', () => !visibleWindows(page.programPid()).includes(chooser));
  const html = join(home, 'notes.html');
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  const written = readFileSync(html, 'utf8');
  expect(written).toContain('Harbour Report');
  expect(written).toContain(`data:image/png;base64,${PICTURE}`);
  expect(written).toContain('data-brindlemar-portable-math');
  // The highlighting of the fence's language and the math fonts are loaded for this export.
  expect(written).toContain('<span class="hljs-keyword">def</span> <span class="hljs-title function_">tide</span>');
  expect(written).toMatch(/@font-face\{[^}]*src:url\(data:font\/woff2;base64,/);
});

test('Ctrl+E on a note in a subfolder embeds the picture it names from Attachments/, writes a missing one\'s name and other notes as text', async () => {
  const home = freshHome();
  const en = join(home, 'vault', 'en');
  mkdirSync(join(en, 'Attachments'), { recursive: true });
  mkdirSync(join(en, 'Some folder'));
  writeFileSync(join(en, 'Attachments', 'Engelbart.png'), Buffer.from(PICTURE, 'base64'));
  writeFileSync(join(en, 'Export sample.md'), '# Export sample\n');
  const note = join(en, 'Some folder', 'Note.md');
  writeFileSync(note, '# Note\n\n![[Engelbart.png|120]] and ![[Missing.png]]\n\nSee [[Export sample]].\n');
  // Started on a note of the folder, so that the sidebar shows the folder.
  session = await launchDesktop({ home, args: [join(en, 'Export sample.md')] });
  const page = session;
  await waitFor(() => page.execute<boolean>(`return !!document.querySelector('#file-tree .tree-label.dir')`));
  await page.execute(`[...document.querySelectorAll('#file-tree .tree-label.dir')].find((label) => label.textContent.includes('Some folder'))?.click();`);
  await page.click(`#file-tree .tree-label[data-path="${note}"]`);
  const main = await windowNamed('Note.md — Brindlemar');
  pressIn(main, 'ctrl+e');
  const chooser = await waitFor(async () => visibleWindows(page.programPid()).find((id) => id !== main) ?? '');
  await pressUntilClosed(chooser, 'Return', () => !visibleWindows(page.programPid()).includes(chooser));
  const html = join(en, 'Some folder', 'Note.html');
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  const written = readFileSync(html, 'utf8');
  expect(written).toContain(`src="data:image/png;base64,${PICTURE}"`);
  expect(written).toContain('<span class="wikiembed-missing">Missing.png</span>');
  expect(written).toContain('See Export sample.');
  expect(written).not.toContain('Export%20sample.html');
});

test('a note with a small diagram prints to "notes.pdf" beside it on one light page titled "notes"; both buttons work after a print, a cancel and a failed print', async () => {
  const home = freshHome();
  const folder = join(home, 'Harbour');
  mkdirSync(folder);
  const file = join(folder, 'notes.md');
  writeFileSync(file, '# Harbour Report\n\nThe tide turns at noon.\n\n```mermaid\ngraph TD; Quay-->Crane; Crane-->Warehouse\n```\n\nBoats wait.\n');
  // Launched from the home folder: the suggestion is the document's folder, not the working one.
  program = await launchInspected({ home, args: [file], cwd: home });
  const main = await windowNamed('notes.md — Brindlemar');
  const page = await program.inspect(/\/index\.html$/);
  await waitFor(async () => (await page.evaluate<string>('document.querySelector("#editor")?.textContent ?? ""')).includes('Harbour Report'));
  pressIn(main, 'ctrl+p');
  const printWindow = await windowNamed('notes — Print');
  const view = await program.inspect(/printPayload=/);
  const status = () => view.evaluate<string>(`document.querySelector('#print-status')?.textContent ?? ''`);
  const pdf = await printToFile(join(folder, 'notes.pdf'));
  // The print view says the file is saved once it is final: its fonts keep only the glyphs the page draws.
  await waitFor(async () => (await status()) === `Saved as ${pdf}`);
  expect(statSync(pdf).size).toBeLessThan(500 * 1024);

  const info = execFileSync('pdfinfo', [pdf]).toString();
  expect(info).toMatch(/^Title:\s+notes$/m);
  expect(info).toMatch(/^Pages:\s+1$/m);
  const text = execFileSync('pdftotext', [pdf, '-']).toString();
  expect(text).toContain('Boats wait.');
  expect(text).toContain('Warehouse');
  expect(execFileSync('pdffonts', [pdf]).toString()).toMatch(/DejaVuSans\s+CID TrueType\s+Identity-H\s+yes yes yes/);
  // The diagram keeps its drawn width: narrower than the text on the page.
  const widths = await view.evaluate<number[]>(`[document.querySelector('.mermaid-rendered svg').getBoundingClientRect().width, document.querySelector('article').getBoundingClientRect().width]`);
  expect(widths[0]).toBeLessThan(widths[1]);

  // After the print: Print opens the dialog again, without the last outcome beside it; cancelled, it opens once more.
  await clickIn(view, printWindow, '#print-go');
  await waitFor(async () => (await status()) === '');
  await dismissPrintDialog();
  await waitFor(async () => (await status()) === '');
  await clickIn(view, printWindow, '#print-go');
  // A print that fails: the folder it would write to is gone. The view says so.
  const moved = join(home, 'Harbour moved');
  renameSync(folder, moved);
  await pressPrint();
  await waitFor(async () => (await status()) === 'The folder “Harbour” does not exist. Choose a folder that exists.');
  // The toolbar stays on one line with the outcome shown.
  const heights = await view.evaluate<number[]>(`['print-toolbar', 'print-go'].map((id) => document.getElementById(id).getBoundingClientRect().height)`);
  expect(heights[0]).toBeLessThan(heights[1] * 2);
  renameSync(moved, folder);
  await clickIn(view, printWindow, '#print-go');
  await dismissPrintDialog();
  await clickIn(view, printWindow, '#print-close');
  await waitFor(async () => windowsNamed('notes — Print').length === 0);
  expect(visibleWindows(program.pid)).toEqual([main]);
}, 300_000);
