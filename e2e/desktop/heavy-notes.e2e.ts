// Notes the window cannot show as asked: one over the size limit leaves the
// document shown with a notice that stays; one too deep, too large or with
// too long a line for the visual editor opens in the source view, and what is
// typed there is saved.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, processName, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const pageText = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const noticeShown = () => session!.execute<boolean>('return document.getElementById("document-notice")?.hidden === false');

test('a note over the size limit named at launch: the welcome document shows under a notice naming the note and the limit', async () => {
  const home = freshHome();
  const huge = join(home, 'huge.md');
  writeFileSync(huge, 'x'.repeat(21 * 1024 * 1024));
  session = await launchDesktop({ home, args: [huge] });
  await waitForStart(session);
  await waitFor(async () => (await pageText('#editor')).length > 0);
  expect(await noticeShown()).toBe(true);
  expect(await pageText('#document-notice-text')).toBe('“huge.md” was not opened: it is 21 MB, and notes open up to 20 MB.');
  expect(await pageText('#title-name')).not.toBe('huge.md');
  await session.click('#document-notice-close');
  await waitFor(async () => !(await noticeShown()));
});

test('a note of 20,000 nested quotes opens in the source view with a notice; typed keys are saved', async () => {
  const home = freshHome();
  const notes = join(home, 'deep.md');
  const text = `Start here.\n\n${'>'.repeat(20_000)} deep\n`;
  writeFileSync(notes, text);
  session = await launchDesktop({ home, args: [notes] });
  await waitFor(async () => (await pageText('#title-name')) === 'deep.md');
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector("#source-editor:not([hidden]) .cm-content")'), 90_000);
  await session.click('#source-editor .cm-line');
  await session.typeKeys('\uE011Typed ');
  await waitFor(async () => (await pageText('#source-editor')).includes('Typed '), 90_000);
  expect(await pageText('#document-notice-text')).toContain('source view');
  await session.typeKeys('\uE009s');
  await waitFor(async () => readFileSync(notes, 'utf8').includes('Typed '), 90_000);
  expect(readFileSync(notes, 'utf8').replace('Typed ', '')).toBe(text);
  await keepScreenshot(session, 'note-too-deep');
});

const sourceShown = () => session!.execute<boolean>('return !!document.querySelector("#source-editor:not([hidden]) .cm-content")');

test.each([
  ['a 5 MB paragraph', 'paragraph.md', () => `# Long\n\n${'word '.repeat(1_000_000)}\n`],
  ['the bracket note', 'brackets.md', () => `# Brackets\n\n${[['[', 50_000], ['*a', 50_000], ['<div>', 20_000]].map(([piece, count]) => Array(count).fill(piece).join(' ')).join(' ')}\n`],
  ['a 20 MB note of ordinary paragraphs', 'long.md', () => Array.from({ length: 240_000 }, (_, i) => `Paragraph ${i}: ordinary words that wrap over the line as prose does, then end.\n`).join('\n')],
  // Crossing between page and window in pieces of a million characters: a
  // line of faces is an even number of characters, as written into the save
  // call too, and the one letter amid them shifts the rest by one, so that
  // one piece ends between the two halves of a face wherever the text starts.
  ['a 5 MB note of faces', 'faces.md', () => {
    const lines = `${'😀'.repeat(50)}\n`.repeat(12_000);
    return `${lines}x${lines}`;
  }],
])('%s opens in the source view with a notice; real keys and Ctrl+S reach the file, and SIGTERM ends the program', async (_, name, make) => {
  const home = freshHome();
  const note = join(home, name);
  const text = make();
  writeFileSync(note, text);
  session = await launchDesktop({ home, args: [note] });
  await waitFor(async () => (await pageText('#title-name')) === name, 120_000);
  await waitFor(sourceShown, 120_000);
  expect(await noticeShown()).toBe(true);
  expect(await pageText('#document-notice-text')).toContain('source view');
  const pid = session.programPid();
  await session.click('#source-editor .cm-line');
  pressKeys(pid, 'ctrl+Home', 'Q', 'Z', 'ctrl+s');
  await waitFor(async () => readFileSync(note, 'utf8').startsWith('QZ'), 120_000);
  expect(readFileSync(note, 'utf8')).toBe(`QZ${text}`);
  // Nothing is unsaved, so the signal closes the window as its close would.
  process.kill(pid, 'SIGTERM');
  await waitFor(async () => processName(pid) !== 'brindlemar', 60_000);
}, 400_000);

test('SIGTERM before the page is ready ends the program at once and leaves the 20 MB note as it was', async () => {
  const home = freshHome();
  const note = join(home, 'long.md');
  const text = Array.from({ length: 230_000 }, (_, i) => `Paragraph ${i}: ordinary words that wrap over the line as prose does, then end.\n`).join('\n');
  writeFileSync(note, text);
  session = await launchDesktop({ home, args: [note] });
  const pid = session.programPid();
  // The page is held for a minute as it starts, as a busy machine holds it:
  // the signal must not wait for it to get ready.
  await session.executeAsync('const done = arguments[arguments.length - 1]; setTimeout(() => { const end = Date.now() + 60_000; while (Date.now() < end); }); done(true);');
  process.kill(pid, 'SIGTERM');
  await waitFor(async () => processName(pid) !== 'brindlemar', 15_000);
  expect(readFileSync(note, 'utf8')).toBe(text);
}, 120_000);
