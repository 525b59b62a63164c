// Notes the window cannot show as asked: one over the size limit leaves the
// document shown with a notice that stays; one too deep for the visual editor
// opens in the source view, and what is typed there is saved.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';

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
  await session.click('#editor p');
  await session.typeKeys('Typed ');
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector("#source-editor:not([hidden]) .cm-content")'), 90_000);
  await waitFor(async () => (await pageText('#source-editor')).includes('Typed '), 90_000);
  expect(await pageText('#document-notice-text')).toContain('source view');
  await session.typeKeys('\uE009s');
  await waitFor(async () => readFileSync(notes, 'utf8').includes('Typed '), 90_000);
  expect(readFileSync(notes, 'utf8').replace('Typed ', '')).toBe(text);
  await keepScreenshot(session, 'note-too-deep');
});
