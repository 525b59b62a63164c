// The source-safety panel in the real program: the command palette runs the
// Tools menu's items (keys sent with xdotool, as a keyboard would), the version history restores an
// older text into the file, and the private folder keeps only encrypted files.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { runFromPalette } from './palette';
import { answerOpenChooser, pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const press = (page: DesktopSession, ...keys: string[]) => pressKeys(page.programPid(), ...keys);

const TOOLS = ['Version History', 'Git Status and History', 'Private Encrypted Sync'];

/**
 * Runs one of the Tools menu's source-safety items from the command palette
 * (the menu's other items come and go as panels are added; the palette finds
 * an item by its name).
 */
async function openFromTools(page: DesktopSession, item: 0 | 1 | 2): Promise<void> {
  await runFromPalette(page, TOOLS[item]);
}

const status = (page: DesktopSession) => page.execute<string>('return document.getElementById("st-status")?.textContent ?? ""');
/** Clicks the panel's button named `text` once it is shown and enabled (work in progress disables the panel's buttons until it ends). */
const clickText = (page: DesktopSession, text: string) =>
  waitFor(() =>
    page.execute<boolean>(
      `const button = [...document.querySelectorAll('.st-dialog button')].find((node) => node.textContent === arguments[0] && !node.disabled);
       button?.click();
       return !!button;`,
      [text],
    ),
  );
const editorText = (page: DesktopSession) => page.execute<string>('return document.querySelector("#editor")?.textContent ?? ""');

/** Starts the program in a fresh home on one document, once it shows `shown`. */
async function openDocument(name: string, text: string, shown: string) {
  const home = freshHome();
  const file = join(home, name);
  writeFileSync(file, text);
  session = await launchDesktop({ home, args: [file] });
  const page = session;
  await waitFor(async () => (await editorText(page)).includes(shown));
  return { home, file, page };
}

async function typeAtEnd(page: DesktopSession, text: string) {
  await page.click('#editor p:last-of-type');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  await page.typeKeys(`\uE010${text}`);
  await waitFor(() => page.execute<boolean>('return !document.getElementById("title-dirty").hidden'));
}

async function save(page: DesktopSession, file: string, expected: string) {
  press(page, 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8').includes(expected));
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden'));
}

test('a restored version replaces the file, shows clean, and the replaced text becomes the newest version', async () => {
  const { file, page } = await openDocument('plan.md', '# Plan\n\nFirst line.\n', 'First line');
  await typeAtEnd(page, ' Second');
  await save(page, file, 'Second');
  await typeAtEnd(page, ' Third');
  await save(page, file, 'Third');
  const replaced = readFileSync(file, 'utf8');

  await openFromTools(page, 0);
  await waitFor(async () => /^2 local versions/.test(await status(page)));
  await keepScreenshot(page, 'source-safety-history');
  // Newest first: the last row is the file as it was opened.
  await page.click('.st-list li:last-child button');
  await waitFor(async () => (await status(page)) === 'Version read. No file was changed.');
  expect(await page.execute<string>('return document.getElementById("st-version").value')).toBe('# Plan\n\nFirst line.\n');
  await keepScreenshot(page, 'source-safety-compare');
  await clickText(page, 'Restore this version…');
  await clickText(page, 'Confirm restore');
  await waitFor(async () => (await status(page)) === 'Version restored. The previous file remains in local history.');

  expect(readFileSync(file, 'utf8')).toBe('# Plan\n\nFirst line.\n');
  await waitFor(async () => !(await editorText(page)).includes('Second'));
  expect(await page.execute<boolean>('return document.getElementById("title-dirty").hidden')).toBe(true);
  await page.click('.st-list li:first-child button');
  await waitFor(async () => (await page.execute<string>('return document.getElementById("st-version")?.value ?? ""')) === replaced);
});

/** Every file below `folder`, as paths relative to it. */
function filesBelow(folder: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: 'utf8' })
    .filter((path) => statSync(join(folder, path)).isFile())
    .map((path) => relative(folder, join(folder, path)))
    .sort();
}

test('the private folder stores only encrypted files and refuses a wrong passphrase', async () => {
  const { home, page } = await openDocument('secret-plan.md', '# Quarterly\n\nConfidential paragraph.\n', 'Confidential');
  const folder = join(home, 'Synced');
  mkdirSync(folder);

  await openFromTools(page, 2);
  await waitFor(async () => (await status(page)) === 'Private sync is idle. No folder has been read.');
  await keepScreenshot(page, 'source-safety-private');
  await clickText(page, 'Choose folder');
  await answerOpenChooser(page.programPid(), folder);
  await waitFor(async () => (await status(page)).startsWith('Folder selected. Set a passphrase'));
  await page.execute(`document.getElementById('st-passphrase').value = 'correct horse battery staple';
    document.getElementById('st-confirm-passphrase').value = 'correct horse battery staple';
    document.querySelector('.st-dialog form').requestSubmit();`);
  await waitFor(async () => (await status(page)) === 'Private folder unlocked for this panel only.', 60_000);
  await clickText(page, 'Check now');
  await waitFor(async () => (await status(page)) === 'No encrypted copy exists for this document.');
  await clickText(page, 'Store current editor copy');
  await waitFor(async () => (await status(page)) === 'The editor and encrypted copy match.', 60_000);

  const stored = filesBelow(folder);
  expect(stored).toHaveLength(2);
  expect(stored[0]).toBe('.brindlemar-private/manifest.json');
  expect(stored[1]).toMatch(/^\.brindlemar-private\/objects\/[A-Za-z0-9_-]{43}\/[A-Za-z0-9_-]{43}\.spx$/);
  for (const path of stored) {
    const bytes = readFileSync(join(folder, path), 'utf8');
    expect(bytes).not.toMatch(/Confidential|Quarterly|secret-plan/);
  }

  // Back on the tab, the unlocked folder offers its lock.
  await page.click('#st-tab-history');
  await page.click('#st-tab-private');
  await clickText(page, 'Lock');
  await waitFor(async () => (await status(page)).startsWith('Private folder locked'));
  await page.execute(`document.getElementById('st-passphrase').value = 'not the right passphrase';
    document.querySelector('.st-dialog form').requestSubmit();`);
  await waitFor(async () => (await status(page)) === 'The passphrase is incorrect or the encrypted folder was damaged.', 60_000);
  await keepScreenshot(page, 'source-safety-wrong-passphrase');
});

test('the Git tab reads a file outside any repository without changing anything', async () => {
  const { page } = await openDocument('notes.md', '# Notes\n\nText.\n', 'Text.');
  await openFromTools(page, 1);
  await waitFor(async () => (await status(page)) === 'Git read completed.');
  expect(await page.execute<string>('return document.getElementById("st-view").textContent')).toContain('This document is not in a Git repository.');
  await keepScreenshot(page, 'source-safety-git');
  press(page, 'Escape');
  await waitFor(() => page.execute<boolean>('return !document.querySelector(".st-backdrop")'));
});
