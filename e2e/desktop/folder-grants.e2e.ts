// Which folders outside the home folder the page may read in the next run: a
// note launched from /tmp opens its folder for that run only, while a note
// picked in the Open dialog is remembered, in a file only its owner can read.
import { mkdtempSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { answerOpenChooser, pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const paragraph = (page: DesktopSession) => page.execute<string>('return document.querySelector("#editor .brin-reader p")?.textContent ?? ""');

/** Whether the page's file access reads `path`. */
const readable = (page: DesktopSession, path: string) =>
  page.executeAsync<boolean>(`const done = arguments[arguments.length - 1];
    window.brindlemar.readFile(arguments[0]).then((read) => done(read.ok === true), () => done(false));`, [path]);

test('a note launched outside the home folder opens its folder for that run only; a note picked with Ctrl+O stays readable', async () => {
  const home = freshHome();
  const launched = realpathSync(mkdtempSync(join(tmpdir(), 'brin-launched-')));
  const picked = realpathSync(mkdtempSync(join(tmpdir(), 'brin-picked-')));
  writeFileSync(join(launched, 'garden.md'), '# Garden\n\nRoses by the wall.\n');
  writeFileSync(join(launched, 'neighbour.md'), 'Over the fence.\n');
  writeFileSync(join(picked, 'plan.md'), '# Plan\n\nStake the tomatoes.\n');

  const first = (session = await launchDesktop({ home, args: [join(launched, 'garden.md')] }));
  await waitFor(async () => (await paragraph(first)) === 'Roses by the wall.', 90_000);
  await waitForStart(first);
  expect(await readable(first, join(launched, 'neighbour.md'))).toBe(true);
  pressKeys(first.programPid(), 'ctrl+o');
  await answerOpenChooser(first.programPid(), join(picked, 'plan.md'));
  await expect.poll(() => paragraph(first), { timeout: 45_000 }).toBe('Stake the tomatoes.');
  await first.quit();
  expect(statSync(join(home, '.local/share/app.brindlemar/granted-paths.json')).mode & 0o777).toBe(0o600);

  const next = (session = await launchDesktop({ home }));
  await waitForStart(next);
  expect(await readable(next, join(picked, 'plan.md'))).toBe(true);
  expect(await readable(next, join(launched, 'garden.md'))).toBe(false);
  expect(await readable(next, join(launched, 'neighbour.md'))).toBe(false);
}, 300_000);
