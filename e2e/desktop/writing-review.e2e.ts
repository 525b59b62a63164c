// The writing review on the desktop: opened from the command palette on a
// document, a filler suggestion is applied to the document, which becomes an
// unsaved change that Ctrl+S writes.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

test('a filler found by the writing review is replaced in the document and saved with Ctrl+S', async () => {
  const home = freshHome();
  const file = join(home, 'essay.md');
  writeFileSync(file, '# Essay\n\nWe trained hard in order to win the final.\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('We trained hard'));

  await session.typeKeys('\uE009k');
  await waitFor(async () => session!.execute<boolean>('return document.getElementById("command-palette-overlay")?.hidden === false'));
  await session.typeKeys('Review writing');
  await waitFor(async () => (await text('#command-option-0')).includes('Review writing'));
  await session.typeKeys('\uE007');
  await waitFor(async () => (await text('#writing-panel [data-section="filler"]')).includes('Use “to”'));
  await keepScreenshot(session, 'writing-review-open');

  await session.click('#writing-panel [data-section="filler"] .writing-apply');
  await waitFor(async () => (await text('#writing-panel [data-section="filler"]')).includes('Filler · 0'));
  await keepScreenshot(session, 'writing-review-applied');
  await waitFor(async () => (await text('#editor')).includes('hard to win'));
  expect(await text('#editor')).toContain('We trained hard to win the final.');

  await session.typeKeys('\uE00C');
  await waitFor(async () => !(await session!.execute<boolean>('return !!document.getElementById("writing-overlay")')));
  // Ctrl+S is the window menu's accelerator, so it is pressed on the X11 window.
  const main = visibleWindows(session.programPid())[0];
  execFileSync('xdotool', ['windowfocus', '--sync', main]);
  execFileSync('xdotool', ['key', 'ctrl+s']);
  await waitFor(async () => readFileSync(file, 'utf8').includes('hard to win'));
  expect(readFileSync(file, 'utf8')).toBe('# Essay\n\nWe trained hard to win the final.\n');
});
