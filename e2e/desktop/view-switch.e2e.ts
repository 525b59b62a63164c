// Typing across the two views with real X11 keys, the file read after each
// Ctrl+S: Ctrl+/ keeps the caret on its character both ways and one undo
// history spans both views; a press in a note that opens in the source view
// places the caret there; Enter at a space and two Enters between paragraphs
// save what the view shows.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

const VISUAL = '#editor .ProseMirror[contenteditable=true]';
const SOURCE = '#source-editor .cm-editor';

const READER = '#editor .brin-reader p';
const SOURCE_LINES = '#source-editor .cm-line';

/** Opens `text` and waits until `place` (the reader's paragraphs, or the source view's lines) shows `shown`. */
async function open(text: string, shown: string, place = READER): Promise<string> {
  const home = freshHome();
  const file = join(home, 'note.md');
  writeFileSync(file, text);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(() => session!.execute<boolean>('return [...document.querySelectorAll(arguments[1])].some((p) => p.textContent === arguments[0])', [shown, place]), 90_000);
  return file;
}

/** Clicks on `word` where the text shows (the reader, the source view or the visual view) and waits for `view` to take the focus. */
async function clickOn(word: string, view: string): Promise<void> {
  const shown = await session!.execute<string>(
    'return document.querySelector("#editor .brin-reader") ? arguments[0] : document.querySelector(arguments[1])?.checkVisibility() ? arguments[1] : "#editor .ProseMirror p"',
    [READER, SOURCE_LINES],
  );
  const point = await screenPointIn(session!, shown, word, 1);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitFor(() => focusIn(view), 90_000);
}

const focusIn = (selector: string) => session!.execute<boolean>(`return document.activeElement?.closest(${JSON.stringify(selector)}) != null`);

/** Ctrl+/ and waits for `view` to take the focus. */
async function switchTo(view: string): Promise<void> {
  xdotool('key', 'ctrl+slash');
  await waitFor(() => focusIn(view), 60_000);
}

/** Presses Ctrl+S and waits until the file holds `expected` and the document is clean. */
async function save(file: string, expected: string): Promise<void> {
  xdotool('key', 'ctrl+s');
  const saved = () => readFileSync(file, 'utf8') === expected;
  // Waited for until the time runs out, then compared: a failure shows what the file holds.
  await waitFor(async () => saved() && (await session!.execute<boolean>('return document.getElementById("title-dirty").hidden')), 60_000).catch(() => undefined);
  expect(readFileSync(file, 'utf8')).toBe(expected);
}

test('Ctrl+/ keeps the caret on its character both ways; undo in either view takes back what the other typed', async () => {
  const text = 'First paragraph.\n\nLast paragraph here.\n';
  const file = await open(text, 'Last paragraph here.');
  await clickOn('Last', VISUAL);
  xdotool('key', 'End', 'type', 'X');
  await switchTo(SOURCE);
  xdotool('type', 'Q');
  await save(file, 'First paragraph.\n\nLast paragraph here.XQ\n');
  await switchTo(VISUAL);
  xdotool('type', 'W');
  await save(file, 'First paragraph.\n\nLast paragraph here.XQW\n');
  // In the visual view: its own W, then the source view's Q, then its own X from before the switches.
  xdotool('key', 'ctrl+z');
  await save(file, 'First paragraph.\n\nLast paragraph here.XQ\n');
  xdotool('key', 'ctrl+z');
  await save(file, 'First paragraph.\n\nLast paragraph here.X\n');
  xdotool('key', 'ctrl+z');
  await save(file, text);
  xdotool('key', 'ctrl+shift+z');
  await save(file, 'First paragraph.\n\nLast paragraph here.X\n');
  // In the source view, the visual view's typing.
  await switchTo(SOURCE);
  xdotool('key', 'ctrl+z');
  await save(file, text);
}, 300_000);

test('in a note that opens in the source view, the text typed goes where it was clicked', async () => {
  // End goes to the end of the clicked line, the paragraph's second.
  const text = `Start here\nand there.\n\n${'>'.repeat(120)} deep\n`;
  const file = await open(text, 'and there.', SOURCE_LINES);
  await clickOn('there', SOURCE);
  xdotool('key', 'End', 'type', 'Z');
  await save(file, text.replace('there.', 'there.Z'));
}, 300_000);

test('Enter at a space starts the next paragraph at its word; two Enters between paragraphs add no blank lines', async () => {
  const text = 'Sie wird jedoch für die Lesbarkeit geteilt.\n\nStart now.\n\nitem two\n';
  const file = await open(text, 'Start now.');
  await clickOn('wird', VISUAL);
  xdotool('key', 'Home', ...Array<string>(15).fill('Right'), 'Return');
  const split = text.replace('jedoch für', 'jedoch\n\nfür');
  await save(file, split);
  await clickOn('now', VISUAL);
  xdotool('key', 'End', 'Return', 'Return');
  await waitFor(() => session!.execute<boolean>('return [...document.querySelectorAll("#editor .ProseMirror > p")].filter((p) => p.textContent === "").length === 2'), 60_000);
  await save(file, split);
  xdotool('type', 'middle');
  await save(file, split.replace('Start now.\n', 'Start now.\n\nmiddle\n'));
}, 300_000);
