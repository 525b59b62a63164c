// Typed Markdown reaches the file as typed: real keys in the desktop window
// write into a note, Ctrl+S saves, and the file holds what was typed: a wiki
// link unescaped, a list with the bullets typed, asterisks that are emphasis
// only where Markdown reads them so and never pair with one the note had,
// text that pauses where it could still become Markdown, and a thematic
// break; the text around it stays as it was.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { editorSnapshot, waitForCaretIn } from './caret';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

/** Opens `file`, a line shown as `shown` that ends in "here.", and puts the caret at the end of that line. */
async function editAtEnd(file: string, shown = 'Start here.'): Promise<DesktopSession> {
  const home = join(file, '..');
  const opened = await launchDesktop({ home, args: [file] });
  await waitFor(() => opened.execute<boolean>(`return document.querySelector("#editor .brin-reader p")?.textContent === ${JSON.stringify(shown)}`), 90_000);
  const point = await screenPointIn(opened, '#editor .brin-reader p', 'here.', 4);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitForCaretIn(opened, shown);
  xdotool('key', 'End');
  return opened;
}

/** Waits until every key typed has reached the editor, whose text then ends with `end`. */
const editorTextEndsWith = (end: string) =>
  waitFor(() => session!.execute<boolean>(`return document.querySelector("#editor .ProseMirror")?.textContent.endsWith(${JSON.stringify(end)})`), 60_000, () => editorSnapshot(session!));

/** Saves with Ctrl+S and answers the file's text once the save has ended. */
async function saved(file: string, before: string): Promise<string> {
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8') !== before, 120_000);
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  return readFileSync(file, 'utf8');
}

test('a wiki link and a list typed into the window are saved as typed', async () => {
  const file = join(freshHome(), 'note.md');
  const text = 'Start here.\n';
  writeFileSync(file, text);
  session = await editAtEnd(file);
  xdotool('type', '--delay', '40', ' See [[Other note]] now.');
  xdotool('key', 'Return');
  // xdotool reads a text that starts with "-" as an option: the bullet is a key of its own.
  xdotool('key', 'minus');
  xdotool('type', '--delay', '40', ' first');
  xdotool('key', 'Return');
  xdotool('type', '--delay', '40', 'second');
  await editorTextEndsWith('second');
  const written = await saved(file, text);
  await keepScreenshot(session, 'typed-markdown');
  expect(written).toMatch(/^Start here\. See \[\[Other note]] now\.\n\n- first\n\n?- second\n$/);
}, 300_000);

test('a pair of asterisks is emphasis in the window and the file only where Markdown reads it so', async () => {
  const file = join(freshHome(), 'note.md');
  const text = 'Start here.\n';
  writeFileSync(file, text);
  session = await editAtEnd(file);
  xdotool('type', '--delay', '40', ' A *real* one and *not emph * here.');
  await editorTextEndsWith('here.');
  const written = await saved(file, text);
  expect(written).toBe('Start here. A *real* one and *not emph * here.\n');
  const emphasis = await session.execute<string[]>('return [...document.querySelectorAll("#editor .ProseMirror em")].map((em) => em.textContent)');
  expect(emphasis).toEqual(['real']);
}, 300_000);

/**
 * Types `typed` and pauses as a user does: until the editor shows it and has
 * written it into the document (the status bar counts it).
 */
async function typeThenPause(typed: string) {
  const statistics = () => session!.execute<string>('return document.getElementById("status-stats").textContent');
  const before = await statistics();
  xdotool('type', '--delay', '40', typed);
  await editorTextEndsWith(typed);
  await waitFor(async () => (await statistics()) !== before, 60_000);
}

test('a "*" and a "_" typed after escaped ones leave those escapes and make no emphasis', async () => {
  const file = join(freshHome(), 'note.md');
  const text = 'Escaped a\\_b and c\\*d here.\n';
  writeFileSync(file, text);
  session = await editAtEnd(file, 'Escaped a_b and c*d here.');
  await typeThenPause(' x_y and p');
  xdotool('type', '--delay', '40', '*q');
  await editorTextEndsWith('p*q');
  const written = await saved(file, text);
  expect(written).toBe('Escaped a\\_b and c\\*d here. x_y and p*q\n');
  expect(await session.execute<number>('return document.querySelectorAll("#editor .ProseMirror em").length')).toBe(0);
}, 300_000);

test('escapes typed text needed for a moment go once the text goes on', async () => {
  const file = join(freshHome(), 'note.md');
  const text = 'Start here.\n';
  writeFileSync(file, text);
  session = await editAtEnd(file);
  xdotool('key', 'Return');
  await typeThenPause('#');
  xdotool('type', '--delay', '40', 'tag2 starts line.');
  await editorTextEndsWith('tag2 starts line.');
  xdotool('key', 'Return');
  await typeThenPause('<di');
  xdotool('type', '--delay', '40', 'v');
  await editorTextEndsWith('<div');
  const written = await saved(file, text);
  expect(written).toBe('Start here.\n\n#tag2 starts line.\n\n\\<div\n');
}, 300_000);

test('text typed with pauses where it could still become Markdown, and a thematic break, are saved as typed', async () => {
  const file = join(freshHome(), 'note.md');
  const text = 'Start here.\n';
  writeFileSync(file, text);
  session = await editAtEnd(file);
  // Each pause lets the editor write the text so far into the document: a
  // space at the end of a paragraph holding "*" and "_", then an unclosed "<div".
  await typeThenPause(' snake_case, a * b ');
  await typeThenPause('<div');
  xdotool('type', '--delay', '40', '> end');
  xdotool('key', 'Return');
  xdotool('type', '--delay', '40', '--', '---');
  xdotool('type', '--delay', '40', 'after');
  await editorTextEndsWith('after');
  const written = await saved(file, text);
  await keepScreenshot(session, 'typed-markdown-pauses');
  // The pause after "<div" may end before the editor took it on a busy machine: either escape keeps the tag text.
  expect(written).toMatch(/^Start here\. snake_case, a \* b (<div\\>|\\<div>) end\n\n---\n\nafter\n$/);
}, 300_000);
