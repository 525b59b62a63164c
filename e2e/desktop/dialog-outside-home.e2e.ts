// A note outside the home folder opened with the Open dialog: the sidebar
// lists its folder, and a click on another note there opens that note.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { answerOpenChooser, pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const paragraph = (page: DesktopSession) => page.execute<string>('return document.querySelector("#editor .brin-reader p")?.textContent ?? ""');
const titleName = (page: DesktopSession) => page.execute<string>('return document.getElementById("title-name")?.textContent ?? ""');

test('a note outside the home folder opened with Ctrl+O: another note in its folder opens with a click in the sidebar', async () => {
  const folder = realpathSync(mkdtempSync(join(tmpdir(), 'brin-picked-')));
  writeFileSync(join(folder, 'garden.md'), '# Garden\n\nRoses by the wall.\n');
  writeFileSync(join(folder, 'tomatoes.md'), '# Tomatoes\n\nStake them in May.\n');
  const page = (session = await launchDesktop({ home: freshHome() }));
  await waitForStart(page);
  pressKeys(page.programPid(), 'ctrl+o');
  await answerOpenChooser(page.programPid(), join(folder, 'garden.md'));
  await expect.poll(() => paragraph(page), { timeout: 45_000 }).toBe('Roses by the wall.');

  const label = `#file-tree .tree-label[data-path="${join(folder, 'tomatoes.md')}"]`;
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(arguments[0])', [label]), 45_000);
  const point = await screenPointIn(page, label, 'tomatoes.md', 0);
  execFileSync('xdotool', ['mousemove', String(point.x), String(point.y), 'click', '1']);
  await expect.poll(() => titleName(page), { timeout: 45_000 }).toBe('tomatoes.md');
  await expect.poll(() => paragraph(page), { timeout: 45_000 }).toBe('Stake them in May.');
}, 300_000);
