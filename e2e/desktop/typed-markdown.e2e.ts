// Typed Markdown reaches the file as typed: real keys in the desktop window
// write a wiki link and a `- ` list into a note, Ctrl+S saves, and the file
// holds the link unescaped and the list with the bullets typed.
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

test('a wiki link and a list typed into the window are saved as typed', async () => {
  const home = freshHome();
  const file = join(home, 'note.md');
  const text = 'Start here.\n';
  writeFileSync(file, text);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "Start here."'), 90_000);
  const point = await screenPointIn(session, '#editor .brin-reader p', 'here.', 4);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitForCaretIn(session, 'Start here.');
  xdotool('key', 'End');
  xdotool('type', '--delay', '40', ' See [[Other note]] now.');
  xdotool('key', 'Return');
  // xdotool reads a text that starts with "-" as an option: the bullet is a key of its own.
  xdotool('key', 'minus');
  xdotool('type', '--delay', '40', ' first');
  xdotool('key', 'Return');
  xdotool('type', '--delay', '40', 'second');
  // Every key has reached the editor before the save.
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .ProseMirror")?.textContent.endsWith("second")'), 60_000, () => editorSnapshot(session!));
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8') !== text, 120_000);
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  await keepScreenshot(session, 'typed-markdown');
  expect(readFileSync(file, 'utf8')).toMatch(/^Start here\. See \[\[Other note]] now\.\n\n- first\n\n?- second\n$/);
}, 300_000);
