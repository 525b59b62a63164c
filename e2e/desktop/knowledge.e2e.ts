// The Library in the real program, with real keys: opened from the command
// palette over a folder of linked notes; searching, backlinks, a rename with
// link updates, the daily note, a saved search named in the panel,
// and the board's export through the native save dialog.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { runFromPalette, typeIntoField } from './palette';
import { answerFileChooser, pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const NOTES: Record<string, string> = {
  'plan.md': '---\ntags: [work]\n---\n# Plan\n\nThe roadmap for spring.\n',
  'ideas.md': '# Ideas\n\nSee [[plan]] for dates. #work\n',
  'journal/monday.md': '# Monday\n\nReread [the plan](../plan.md).\n',
  'recipes.md': '# Recipes\n\nBread and soup.\n',
};

/** A folder of notes, shown in the sidebar, with plan.md open. */
async function launchOnNotes(): Promise<{ home: string; folder: string; page: DesktopSession }> {
  const home = freshHome();
  const folder = join(home, 'notes');
  for (const [path, text] of Object.entries(NOTES)) {
    mkdirSync(join(folder, path, '..'), { recursive: true });
    writeFileSync(join(folder, path), text);
  }
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home, args: [join(folder, 'plan.md')] });
  await waitFor(async () => (await session!.execute<string>('return document.getElementById("title-name")?.textContent')) === 'plan.md');
  // The palette's key is in place once start-up has finished.
  await waitFor(() => session!.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'));
  return { home, folder, page: session };
}

const texts = (page: DesktopSession, selector: string) =>
  page.execute<string[]>(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((element) => element.textContent)`);
const status = (page: DesktopSession) => page.execute<string>('return document.querySelector(".sk-view .sk-status")?.textContent ?? ""');

/** Opens the Library with the keyboard: the command palette's "Open note library". */
async function openLibrary(page: DesktopSession): Promise<void> {
  await runFromPalette(page, 'Open note library');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-dialog")'));
}

const clickButton = (page: DesktopSession, text: string, within = '.sk-dialog') =>
  page.execute(`[...document.querySelectorAll(${JSON.stringify(`${within} button`)})].find((button) => button.textContent === ${JSON.stringify(text)}).click()`);

test('the Library lists the notes, finds tagged ones and shows the open note\'s backlinks', async () => {
  const { page } = await launchOnNotes();
  await openLibrary(page);
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('4 notes');
  const tagField = '.sk-form input[aria-label="Filter by tags"]';
  await page.click(tagField);
  await waitFor(() => page.execute<boolean>('return document.activeElement === document.querySelector(arguments[0])', [tagField]));
  await typeIntoField(page, tagField, '#work');
  pressKeys(page.programPid(), 'Return');
  await expect.poll(() => texts(page, '.sk-note-title'), { timeout: 45_000 }).toEqual(['Ideas', 'Plan']);
  await keepScreenshot(page, 'library-notes-tag-search');

  await page.click('.sk-tab[data-view="links"]');
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('2 links to this note');
  expect((await texts(page, '.sk-note-path')).sort()).toEqual(['ideas.md · line 3 · wiki link', 'journal/monday.md · line 3 · markdown link']);
  await keepScreenshot(page, 'library-links');
});

test('a rename with link updates is previewed, then renames the file, rewrites its links and moves its bookmark', async () => {
  const { folder, page } = await launchOnNotes();
  await openLibrary(page);
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('4 notes');
  await page.execute('[...document.querySelectorAll(".sk-note")].find((row) => row.querySelector(".sk-note-title").textContent === "Plan").querySelector(".sk-star").click()');
  await waitFor(() => page.execute<boolean>('return localStorage.getItem("brindlemar:knowledge-tools:v1")?.includes("plan.md") === true'));
  await page.click('.sk-tab[data-view="tools"]');
  await waitFor(() => page.execute<boolean>('return document.querySelector(".sk-card-tool form select[aria-label=\'Document to change\']")?.value.endsWith("plan.md")'));
  await page.execute('document.querySelector(".sk-card-tool input[aria-label=\'New file name or path\']").value = "roadmap.md"');
  await clickButton(page, 'Preview change');
  await expect.poll(() => page.execute<string>('return document.querySelector(".sk-preview-slot").textContent'), { timeout: 45_000 }).toContain('2 links will be updated:');
  expect(await texts(page, '.sk-plan li')).toHaveLength(2);
  await keepScreenshot(page, 'library-rename-preview');
  await clickButton(page, 'Apply this change');
  await expect.poll(() => existsSync(join(folder, 'roadmap.md')), { timeout: 45_000 }).toBe(true);
  expect(existsSync(join(folder, 'plan.md'))).toBe(false);
  // The links are rewritten after the move, within the same change.
  await expect.poll(() => readFileSync(join(folder, 'ideas.md'), 'utf8'), { timeout: 45_000 }).toContain('[[roadmap]]');
  await expect.poll(() => readFileSync(join(folder, 'journal/monday.md'), 'utf8'), { timeout: 45_000 }).toContain('](../roadmap.md)');
  await waitFor(async () => (await page.execute<string>('return document.getElementById("title-name")?.textContent')) === 'roadmap.md');
  // The bookmark follows once the change has returned, which can be after the title shows the new name.
  const bookmarks = () => page.execute<string[]>('return JSON.parse(localStorage.getItem("brindlemar:knowledge-tools:v1")).bookmarks');
  await expect.poll(bookmarks, { timeout: 45_000 }).toEqual([join(folder, 'roadmap.md')]);
});

test('the daily note is created and opened; a search is saved under the name typed in the panel', async () => {
  const { folder, page } = await launchOnNotes();
  await openLibrary(page);
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('4 notes');
  await page.execute('document.querySelector(".sk-form input[type=search]").value = "roadmap"');
  await clickButton(page, 'Save search');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.matches(".sk-naming input") === true'));
  await page.typeKeys('Spring\uE007');
  await expect.poll(() => texts(page, '.sk-saved-run'), { timeout: 45_000 }).toEqual(['Spring']);
  expect(await page.execute<string>('return document.querySelector(".sk-form input[type=search]").value')).toBe('roadmap');

  await page.click('.sk-tab[data-view="tools"]');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-card-tool input[type=date]")'));
  await page.execute('document.querySelector(".sk-card-tool input[type=date]").value = "2026-03-01"');
  await clickButton(page, 'Open or create');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-preview")'));
  await clickButton(page, 'Apply this change');
  const daily = join(folder, 'Daily', '2026-03-01.md');
  // The file may exist a moment before its text is written.
  await expect.poll(() => (existsSync(daily) ? readFileSync(daily, 'utf8') : null), { timeout: 45_000 }).toBe('# 2026-03-01\n\n');
  await waitFor(async () => (await page.execute<string>('return document.getElementById("title-name")?.textContent')) === '2026-03-01.md');
});

test('"Export JSON" saves brindlemar-board.json where the save dialog says; Cancel saves nothing', async () => {
  const { home, page } = await launchOnNotes();
  await openLibrary(page);
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('4 notes');
  await clickButton(page, '+ Board');
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('1 note card · drag to arrange');
  await keepScreenshot(page, 'library-board');

  const outside = join(home, '..', `${home.split('/').pop()}-export`);
  mkdirSync(outside);
  await clickButton(page, 'Export JSON');
  await answerFileChooser(page.programPid(), null);
  await clickButton(page, 'Export JSON');
  await answerFileChooser(page.programPid(), `${outside}/`);
  const saved = join(outside, 'brindlemar-board.json');
  await expect.poll(() => existsSync(saved), { timeout: 45_000 }).toBe(true);
  await expect.poll(() => JSON.parse(readFileSync(saved, 'utf8')).cards.length, { timeout: 45_000 }).toBe(1);
  expect(JSON.parse(readFileSync(saved, 'utf8'))).toMatchObject({ format: 'brindlemar-canvas', version: 1 });
  // The cancelled export left nothing, here or in the usual downloads folder.
  expect(readdirSync(outside)).toEqual(['brindlemar-board.json']);
  expect(existsSync(join(home, 'Downloads', 'brindlemar-board.json'))).toBe(false);
});
