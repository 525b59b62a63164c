// For the tests of the first edit with real X11 input: the program started on
// a note, closed after each test of the file that imports this module; a long
// document to start it on; where a word lies on the screen; and the file's
// text once the window has saved it.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, type DesktopSession, type LaunchOptions } from './webdriver';

let current: DesktopSession | undefined;
afterEach(async () => {
  await current?.quit();
  current = undefined;
});

/** The program the running test started. */
export function session(): DesktopSession {
  if (!current) throw new Error('the test started no program');
  return current;
}

/** Starts the program; it is closed after the test. */
export async function launch(options: LaunchOptions): Promise<DesktopSession> {
  current = await launchDesktop(options);
  return current;
}

/** A long document of varied blocks; every paragraph is unique. */
export function longDocument(bytes: number): string {
  const parts = ['# The title\n\nFirst paragraph of the document.\n\nSecond paragraph with a target word in it.\n'];
  let size = parts[0].length;
  for (let section = 0; size < bytes; section += 1) {
    const part =
      `## Section ${section}\n\nProse of section ${section}, quite ordinary, with *emphasis* and a [link](https://example.org/${section}) in it.\n\n` +
      `- item ${section} one\n- item ${section} two\n\n| h${section} | k |\n| --- | --- |\n| cell ${section} | other |\n\n` +
      '```js\nconst n = ' + section + ';\n```\n';
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join('\n');
}

/** Starts the program on a new note holding `text` (a long document) and waits until the reader shows it; answers the note's path. */
export async function launchWith(text: string): Promise<string> {
  const home = freshHome();
  const file = join(home, 'long.md');
  writeFileSync(file, text);
  const page = await launch({ home, args: [file] });
  // The document's own first paragraph: a start-up document may show before it.
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "First paragraph of the document."'), 90_000);
  return file;
}

/** Waits until the file holds something else than `text`, then until the window shows the document clean; answers the file's text. */
export async function savedText(file: string, text: string): Promise<string> {
  await waitFor(async () => readFileSync(file, 'utf8') !== text, 240_000);
  await waitFor(() => session().execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  return readFileSync(file, 'utf8');
}

export const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();
export const screenPointOf = (selector: string, word: string, at: number) => screenPointIn(session(), selector, word, at);
