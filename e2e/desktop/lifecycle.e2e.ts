import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const shots = process.env.BRIN_SCREENSHOTS;
/** Keeps a picture of the window when BRIN_SCREENSHOTS names a folder, to look at by eye. */
async function keepScreenshot(name: string): Promise<void> {
  if (!shots || !session) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), await session.screenshot());
}

/** The native window's title, as the window manager shows it. */
const windowTitle = () =>
  session!.executeAsync<string>(`const done = arguments[arguments.length - 1];
    window.__BRINDLEMAR_INTERNALS__.invoke('plugin:window|title', {}).then(done, (error) => done('failed ' + error));`);

const pageText = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

test('a document named on the command line is shown, titled and clean', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Field notes\n\nThe heron came back at dawn.\n');
  session = await launchDesktop({ home, args: [notes] });
  await waitFor(async () => (await pageText('#title-name')) === 'notes.md');
  await waitFor(async () => (await pageText('#editor')).includes('The heron came back at dawn.'));
  expect(await session.execute('return document.getElementById("title-dirty").hidden')).toBe(true);
  expect(await windowTitle()).toBe('notes.md — Brindlemar');
  await keepScreenshot('command-line-document');
  expect(readFileSync(notes, 'utf8')).toBe('# Field notes\n\nThe heron came back at dawn.\n');
});
