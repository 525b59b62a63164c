// A note opened from the command line in a folder outside the home folder,
// renamed or moved by the program itself: the window follows it to its new
// name, and what is typed next is saved there, so the folder ends with one
// file, not the old one beside the new. A new note made beside it opens, and
// so does a note beside it clicked in the sidebar.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { editorSnapshot, waitForCaretIn } from './caret';
import { runFromPalette, typeIntoField } from './palette';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { pressKeys, switchAwayAndBack, typeText } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const titleName = (page: DesktopSession) => page.execute<string>('return document.getElementById("title-name")?.textContent ?? ""');

/** A folder outside the home folder holding garden.md (and the `others`, by name), opened from the command line. */
async function launchOutsideHome(others: Record<string, string> = {}): Promise<{ folder: string; page: DesktopSession }> {
  const folder = realpathSync(mkdtempSync(join(tmpdir(), 'brin-garden-')));
  writeFileSync(join(folder, 'garden.md'), '# Garden\n\nRoses by the wall.\n');
  for (const [name, text] of Object.entries(others)) writeFileSync(join(folder, name), text);
  session = await launchDesktop({ home: freshHome(), args: [join(folder, 'garden.md')] });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "Roses by the wall."'), 90_000);
  await waitFor(() => session!.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'));
  return { folder, page: session };
}

/** Every file below `folder`, relative to it. */
const filesBelow = (folder: string) => readdirSync(folder, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name).slice(folder.length + 1))
  .sort();

/** Types at the end of the note's paragraph with real keys, saves with Ctrl+S, and waits for the text in `saved`. */
async function typeAndSave(page: DesktopSession, saved: string): Promise<void> {
  const pid = page.programPid();
  await page.click('#editor p');
  await waitForCaretIn(page, 'Roses');
  pressKeys(pid, 'End');
  typeText(pid, ' Tulips too.');
  await waitFor(
    () => page.execute<boolean>('return document.querySelector("#editor .ProseMirror p")?.textContent === "Roses by the wall. Tulips too."'),
    45_000,
    () => editorSnapshot(page),
  );
  pressKeys(pid, 'ctrl+s');
  await expect.poll(() => readFileSync(saved, 'utf8'), { timeout: 45_000 }).toBe('# Garden\n\nRoses by the wall. Tulips too.\n');
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden'));
}

test.each([
  ['rename', 'Rename', 'garden-notes.md'],
  ['move into a subfolder', 'Move', 'beds/garden.md'],
])('a %s from the Library outside the home folder: the window follows, and the next save writes the new file only', async (_, change, made) => {
  const { folder, page } = await launchOutsideHome();
  await runFromPalette(page, 'Open note library');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-dialog")'));
  await page.click('.sk-tab[data-view="tools"]');
  const noteChoice = ".sk-card-tool form select[aria-label='Document to change']";
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(arguments[0])?.querySelector("option[value$=\'/garden.md\']")', [noteChoice]));
  await page.execute(`const form = document.querySelector(arguments[0]).form;
    const pick = (select, match) => {
      select.value = [...select.options].find(match).value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    };
    pick(document.querySelector(arguments[0]), (option) => option.value.endsWith('/garden.md'));
    pick(form.querySelector("select[aria-label='File change']"), (option) => option.textContent === arguments[1]);`, [noteChoice, change]);
  const field = ".sk-card-tool input[aria-label='New file name or path']";
  await page.click(field);
  await waitFor(() => page.execute<boolean>('return document.activeElement === document.querySelector(arguments[0])', [field]));
  await typeIntoField(page, field, made);
  await page.execute('[...document.querySelectorAll(".sk-dialog button")].find((button) => button.textContent === "Preview change").click()');
  await waitFor(() => page.execute<boolean>('return [...document.querySelectorAll(".sk-preview-slot button")].some((button) => button.textContent === "Apply this change")'));
  await page.execute('[...document.querySelectorAll(".sk-preview-slot button")].find((button) => button.textContent === "Apply this change").click()');
  // Shown once the window has taken the note at its new place, or failed to.
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-preview-slot .sk-applied")'));

  expect(await titleName(page)).toBe(made.split('/').pop());
  await page.click('.sk-close');
  await waitFor(() => page.execute<boolean>('return document.querySelector(".sk-dialog") === null'));
  await typeAndSave(page, join(folder, made));
  expect(filesBelow(folder)).toEqual([made]);
}, 300_000);

test('a rename from the title outside the home folder: the next save writes the new file only, and its outside changes show', async () => {
  const { folder, page } = await launchOutsideHome();
  const renamed = join(folder, 'Garden plan.md');
  await page.click('#title-name');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.id === "title-name-input"'));
  await page.typeKeys('Garden plan\uE007');
  await expect.poll(() => titleName(page), { timeout: 45_000 }).toBe('Garden plan.md');
  await typeAndSave(page, renamed);
  expect(filesBelow(folder)).toEqual(['Garden plan.md']);

  // Another program changes the renamed file: coming back to the window shows its text.
  writeFileSync(renamed, '# Garden\n\nWeeded by a neighbour.\n');
  await switchAwayAndBack(page.programPid(), renamed);
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor p")?.textContent === "Weeded by a neighbour."'), 45_000, () => editorSnapshot(page));
}, 300_000);

test('a new note made with the sidebar beside a note opened from outside the home folder opens, and takes what is typed', async () => {
  const { folder, page } = await launchOutsideHome();
  await waitFor(() => page.execute<boolean>('return [...document.querySelectorAll("#file-tree .tree-label")].some((label) => label.textContent.includes("garden.md"))'), 45_000);
  await page.click('#btn-new-file');
  await waitFor(async () => (await titleName(page)).startsWith('Untitled-'), 45_000);
  await waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#editor-wrap") != null'));
  pressKeys(page.programPid(), 'Return');
  typeText(page.programPid(), 'Seeds and soil');
  pressKeys(page.programPid(), 'ctrl+s');
  const made = () => filesBelow(folder).filter((name) => name.startsWith('Untitled-'));
  await expect.poll(() => made().map((name) => readFileSync(join(folder, name), 'utf8')), { timeout: 45_000 }).toEqual([`# ${made()[0]?.replace(/\.md$/, '')}\n\nSeeds and soil\n\n`]);
  expect(filesBelow(folder)).toEqual([...made(), 'garden.md']);
});

test('a note beside a note opened from outside the home folder opens with a click in the sidebar', async () => {
  const { folder, page } = await launchOutsideHome({ 'tomatoes.md': '# Tomatoes\n\nStake them in May.\n' });
  const label = `#file-tree .tree-label[data-path="${join(folder, 'tomatoes.md')}"]`;
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(arguments[0])', [label]), 45_000);
  const point = await screenPointIn(page, label, 'tomatoes.md', 0);
  execFileSync('xdotool', ['mousemove', String(point.x), String(point.y), 'click', '1']);
  await expect.poll(() => titleName(page), { timeout: 45_000 }).toBe('tomatoes.md');
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "Stake them in May."'), 45_000);
}, 300_000);
