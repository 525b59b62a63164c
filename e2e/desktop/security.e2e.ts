// What a hostile document, page script or environment must not do to the
// real program: keep the window from closing, hide why the home folder was
// refused, carry a private file into an export behind a picture's name, or
// freeze the window with messages that lack the launch's key.
import { spawnSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepFlashes, keepScreenshot, launchDesktop, processName, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { runFromPalette } from './palette';
import { answerFileChooser, closeWindow, pressKeys, pressKeysIn, typeText, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const pageText = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const windowName = (id: string) => spawnSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).stdout.trim();

/** Opens `notes.md` holding `text` from the command line and waits until start-up has finished. */
async function launchWith(text: string, name = 'notes.md'): Promise<{ home: string; notes: string }> {
  const home = freshHome();
  const notes = join(home, name);
  writeFileSync(notes, text);
  session = await launchDesktop({ home, args: [notes], cwd: home });
  await waitForStart(session);
  return { home, notes };
}

/** Starts editing at the end of the document and types `text`, leaving it unsaved. */
async function typeInDocument(text: string): Promise<void> {
  await session!.click('#editor p');
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  await session!.typeKeys('\uE009\uE010'); // Ctrl+End
  await session!.typeKeys(text);
  await waitFor(() => session!.execute<boolean>('return !document.getElementById("title-dirty").hidden'));
}

/**
 * Makes the page's thread busy from the next close request on: for good, or
 * until `seconds` have passed. The program's own close listener comes first
 * and has already started its prompt when the page stops answering.
 */
async function hangOnClose(seconds: number | null): Promise<void> {
  const loop = seconds === null ? 'for (;;) {}' : `const end = Date.now() + ${seconds * 1000}; while (Date.now() < end) {}`;
  const listening = await session!.executeAsync(`const done = arguments[arguments.length - 1];
    const shell = window.__BRINDLEMAR_INTERNALS__;
    const handler = shell.transformCallback(() => { ${loop} });
    shell.invoke('plugin:event|listen', { event: 'brindlemar://close-requested', target: { kind: 'Any' }, handler })
      .then(() => done(true), (error) => done(String(error)));`);
  expect(listening).toBe(true);
}

/** The native question asked about a page that does not answer, once shown. */
async function unansweredCloseQuestion(pid: number, main: string): Promise<string> {
  return waitFor(async () => visibleWindows(pid).find((id) => id !== main && windowName(id) === 'Brindlemar is not responding.') ?? '');
}

test('a page that never answers cannot keep the window open: the user is asked, Wait keeps it, Close Without Saving ends the program', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Mine.');
  const program = session!.programPid();
  const [main] = visibleWindows(program);
  await hangOnClose(null);

  closeWindow(program);
  const question = await unansweredCloseQuestion(program, main);
  pressKeysIn(question, 'Escape');
  await waitFor(async () => !visibleWindows(program).includes(question));
  expect(processName(program)).toBe('brindlemar');
  expect(visibleWindows(program)).toEqual([main]);

  // Asked again, the page is still silent: the question comes at once, and the user closes.
  closeWindow(program, main);
  const again = await unansweredCloseQuestion(program, main);
  pressKeysIn(again, 'shift+Tab', 'Return');
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(notes, 'utf8')).toBe('# Plan\n\nFirst draft.\n');
}, 180_000);

test('a page that answers late still decides: the question goes away and the page asks about the unsaved text', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Kept.');
  const program = session!.programPid();
  const [main] = visibleWindows(program);
  await hangOnClose(20);

  closeWindow(program);
  const question = await unansweredCloseQuestion(program, main);
  await waitFor(async () => !visibleWindows(program).includes(question), 90_000);
  await waitFor(async () => (await pageText('#modal-overlay')).includes('This document has unsaved changes.'));
  await keepScreenshot(session, 'late-page-prompt');
  await session!.click('#modal-overlay [data-choice="save"]').catch(() => undefined);
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(notes, 'utf8')).toContain('First draft. Kept.');
}, 240_000);

// Handing the home folder to another user needs the administrator, as CI runs.
test.skipIf(process.getuid?.() !== 0)('a home folder owned by another user is refused, and the window says why', async () => {
  const home = freshHome();
  chownSync(home, 65534, 65534);
  session = await launchDesktop({ home });
  await waitForStart(session);
  await waitFor(() => session!.execute<boolean>('return document.getElementById("home-refusal").hidden === false'));
  expect(await pageText('#home-refusal')).toBe(
    'Your home folder belongs to another user, so Brindlemar reaches only the files and folders you choose in its dialogs. Set HOME to your own folder and restart Brindlemar.',
  );
  await keepScreenshot(session, 'home-refused');
});

// A 24 × 16 picture, made for this test.
const PICTURE =
  'iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAATklEQVR4nO3MEQKAUBQAwcdxHC/HcRzHcRzH8ec4juPlOO4cHSJ9c4AJCamklkaQVjrpZZBRJpllkVU2KbLLIadcotzyyBsZZZRRRv+iDyKJFJ94hyQhAAAAAElFTkSuQmCC';
const KEY = '-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n-----END OPENSSH PRIVATE KEY-----\n';

/**
 * A home with a private key, and a notes folder received from someone else:
 * `notes.md` shows a real picture and one whose name is a link to the key,
 * followed by `extra`.
 */
function receivedNotes(extra = ''): { home: string; folder: string; notes: string } {
  const home = freshHome();
  mkdirSync(join(home, '.ssh'));
  writeFileSync(join(home, '.ssh', 'id_rsa'), KEY, { mode: 0o600 });
  const folder = join(home, 'notes');
  mkdirSync(folder);
  symlinkSync('../.ssh/id_rsa', join(folder, 'diagram.png'));
  writeFileSync(join(folder, 'chart.png'), Buffer.from(PICTURE, 'base64'));
  const notes = join(folder, 'notes.md');
  writeFileSync(notes, `# Architecture\n\n![architecture](diagram.png)\n\n![chart](chart.png)\n${extra}`);
  return { home, folder, notes };
}

test('Ctrl+E of a note whose picture name links to a private key writes no key bytes and says a picture was left out', async () => {
  const { home, folder, notes } = receivedNotes();
  session = await launchDesktop({ home, args: [notes], cwd: folder });
  await waitForStart(session);
  await waitFor(async () => (await pageText('#editor')).includes('Architecture'));
  const flashes = await keepFlashes(session);

  pressKeys(session.programPid(), 'ctrl+e');
  await answerFileChooser(session.programPid(), `${folder}/`);
  const html = join(folder, 'notes.html');
  await waitFor(async () => existsSync(html) && readFileSync(html, 'utf8').includes('</html>'));
  const written = readFileSync(html, 'utf8');
  expect(written).toContain(`data:image/png;base64,${PICTURE}`);
  for (const secret of ['OPENSSH PRIVATE KEY', Buffer.from(KEY).toString('base64').slice(0, 48), 'b3BlbnNzaC1rZXktdjEA']) expect(written).not.toContain(secret);
  await expect.poll(flashes, { timeout: 45_000 }).toContain('Portable HTML → notes.html · 1 image embedded · 1 picture left out');
});

test('a flood of page messages without the launch key is dropped: each settles empty, and the window keeps taking calls and keys', async () => {
  const { notes } = await launchWith('# Plan\n\nFirst draft.\n');
  await typeInDocument(' Typed.');
  // Twenty messages of 6 MB of nested JSON each, under a key of the right length.
  const flood = await session!.executeAsync<{ answers: unknown[]; title: unknown; milliseconds: number }>(`const done = arguments[arguments.length - 1];
    const channel = window.webkit.messageHandlers.brindlemar;
    const nested = '['.repeat(3000000) + ']'.repeat(3000000);
    const started = performance.now();
    const sent = Array.from({ length: 20 }, () =>
      channel.postMessage({ cmd: 'plugin:fs|read_text_file', key: 'k'.repeat(20), payload: JSON.stringify({ path: nested }), headers: '{}', body: null }));
    const title = window.__BRINDLEMAR_INTERNALS__.invoke('plugin:window|title', {});
    Promise.all([Promise.all(sent.map((reply) => reply.then((value) => value ?? null, (error) => 'refused: ' + error))), title])
      .then(([answers, title]) => done({ answers, title, milliseconds: Math.round(performance.now() - started) }));`);
  console.log(`twenty wrong-key messages of 6 MB settled in ${flood.milliseconds} ms`);
  expect(flood.answers).toEqual(Array(20).fill(null));
  expect(flood.title).toBe('notes.md — Edited — Brindlemar');
  typeText(session!.programPid(), ' Still here.');
  pressKeys(session!.programPid(), 'ctrl+s');
  await waitFor(async () => readFileSync(notes, 'utf8').includes('First draft. Typed. Still here.'));
}, 180_000);

/** A folder holding a `pandoc` that reports version 3 and converts with the WebAssembly build of Pandoc 3, only sandboxed. */
function wasmPandocOnPath(): string {
  const folder = mkdtempSync(join(tmpdir(), 'brin-pandoc-'));
  const script = join(folder, 'pandoc');
  writeFileSync(script, `#!/bin/sh\n[ "$1" = --version ] && echo 'pandoc 3.1.9' && exit 0\nexec ${JSON.stringify(process.execPath)} ${JSON.stringify(join(__dirname, 'wasm-pandoc.mjs'))} "$@"\n`);
  chmodSync(script, 0o755);
  return folder;
}

/** The names of the files a zip archive holds. */
const archiveEntries = (file: string) => spawnSync('unzip', ['-Z1', file], { encoding: 'utf8' }).stdout.trim().split('\n');

test('Word through a sandboxed engine holds the picture beside the note and the diagram, but not the key behind a picture name', async () => {
  const { home, folder, notes } = receivedNotes('\n```mermaid\ngraph TD; Quay-->Crane\n```\n');
  session = await launchDesktop({ home, args: [notes], cwd: folder, env: { PATH: `${wasmPandocOnPath()}:${process.env.PATH}` } });
  await waitForStart(session);
  await waitFor(async () => (await pageText('#editor')).includes('Architecture'));

  await runFromPalette(session, 'Publish and export');
  await waitFor(() => session!.execute<boolean>('return !!document.getElementById("publishing-panel")'));
  await session.click('[data-target="docx"]');
  await waitFor(async () => (await pageText('.publishing-engine-source')) === 'System · ready');
  await session.click('.publishing-final');
  await answerFileChooser(session.programPid(), `${folder}/`);
  await waitFor(async () => (await pageText('.publishing-status')).startsWith('DOCX saved.'), 180_000);
  await keepScreenshot(session, 'sandboxed-word');
  expect(await pageText('.publishing-status')).toContain('diagram.png');

  const word = join(folder, 'notes.docx');
  const media = archiveEntries(word).filter((name) => name.startsWith('word/media/'));
  expect(media.map((name) => name.replace(/^.*\./, '')).sort()).toEqual(['png', 'svg']);
  const png = media.find((name) => name.endsWith('.png'))!;
  expect(spawnSync('unzip', ['-p', word, png]).stdout.toString('base64')).toBe(PICTURE);
  const everything = spawnSync('unzip', ['-p', word], { maxBuffer: 64 * 1024 * 1024 }).stdout.toString('latin1');
  expect(everything).not.toContain('OPENSSH PRIVATE KEY');
  expect(everything).toContain('architecture');
}, 300_000);
