// The Library in the real program, with real keys: opened from the command
// palette over a folder of linked notes; searching, backlinks, a rename with
// link updates, the daily note, a saved search named in the panel,
// the board's export through the native save dialog, and a backlink clicked
// with the pointer, which opens the linking note at its line in the view in use.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { editorSnapshot, waitForCaretIn } from './caret';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, launchDesktop, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { runFromPalette, typeIntoField } from './palette';
import { answerFileChooser, pressKeys, typeText } from './x11-input';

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

/** The folder of notes in a fresh home, remembered as the last folder, with `note` open. */
async function launchWithNote(note: string): Promise<{ home: string; folder: string; page: DesktopSession }> {
  const home = freshHome();
  const folder = join(home, 'notes');
  for (const [path, text] of Object.entries(NOTES)) {
    mkdirSync(join(folder, path, '..'), { recursive: true });
    writeFileSync(join(folder, path), text);
  }
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home, args: [join(folder, note)] });
  return { home, folder, page: session };
}

/** A folder of notes, shown in the sidebar, with plan.md open. */
async function launchOnNotes(): Promise<{ home: string; folder: string; page: DesktopSession }> {
  const launched = await launchWithNote('plan.md');
  await waitFor(async () => (await session!.execute<string>('return document.getElementById("title-name")?.textContent')) === 'plan.md');
  // The palette's key is in place once start-up has finished.
  await waitFor(() => session!.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'));
  return launched;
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

test.each(['visual', 'source'])('a backlink row clicked in the %s view opens the linking note at the linked line, in that view', async (view) => {
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'plan.md'), '# Plan\n\nThe roadmap for spring.\n');
  // The link is on line 123, far below the first screen.
  const entries = Array.from({ length: 60 }, (_, index) => `Entry ${index + 1} of the diary.`).join('\n\n');
  writeFileSync(join(folder, 'diary.md'), `# Diary\n\n${entries}\n\nBack to [[plan]] today.\n\nThe end.\n`);
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home, args: [join(folder, 'plan.md')] });
  const page = session;
  const xdotool = (...args: string[]) => execFileSync('xdotool', args);
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "The roadmap for spring."'), 90_000);
  await waitFor(() => page.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'));
  const start = await screenPointIn(page, '#editor .brin-reader p', 'roadmap', 2);
  xdotool('mousemove', String(start.x), String(start.y), 'click', '1');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
  if (view === 'source') {
    pressKeys(page.programPid(), 'ctrl+slash');
    await waitFor(() => page.execute<boolean>('return document.body.classList.contains("source-mode") && document.activeElement?.closest(".cm-editor") != null'), 60_000);
  }

  await openLibrary(page);
  await page.click('.sk-tab[data-view="links"]');
  await expect.poll(() => status(page), { timeout: 45_000 }).toBe('1 link to this note');
  expect(await texts(page, '.sk-note-path')).toEqual(['diary.md · line 123 · wiki link']);
  const row = await screenPointIn(page, '.sk-note-open', 'Diary', 1);
  xdotool('mousemove', String(row.x), String(row.y), 'click', '1');

  await waitFor(async () => (await page.execute<string>('return document.getElementById("title-name")?.textContent')) === 'diary.md', 90_000);
  // The Library made way for the note.
  expect(await page.execute<boolean>('return document.querySelector(".sk-dialog") === null')).toBe(true);
  const linked = 'Back to [[plan]] today.';
  if (view === 'source') {
    await expect.poll(() => page.execute<string>('return document.querySelector("#source-editor .cm-activeLine")?.textContent ?? ""'), { timeout: 45_000 }).toBe(linked);
  } else {
    // The caret is in the paragraph of the linked line, and that paragraph is on screen.
    await waitFor(
      () =>
        page.execute<boolean>(`const block = document.getSelection()?.anchorNode?.parentElement?.closest('#editor .ProseMirror > *');
          const box = block?.getBoundingClientRect();
          return !!box && block.textContent === arguments[0] && box.top >= 0 && box.bottom <= window.innerHeight;`, [linked]),
      45_000,
    );
  }
  expect(await page.execute<boolean>('return document.body.classList.contains("source-mode")')).toBe(view === 'source');
  await keepScreenshot(page, `backlink-opened-${view}`);
}, 300_000);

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
  await expect.poll(() => readFileSync(join(folder, 'ideas.md'), 'utf8'), { timeout: 45_000 }).toContain('[[roadmap|plan]]');
  await expect.poll(() => readFileSync(join(folder, 'journal/monday.md'), 'utf8'), { timeout: 45_000 }).toContain('](../roadmap.md)');
  await waitFor(async () => (await page.execute<string>('return document.getElementById("title-name")?.textContent')) === 'roadmap.md');
  // The bookmark follows once the change has returned, which can be after the title shows the new name.
  const bookmarks = () => page.execute<string[]>('return JSON.parse(localStorage.getItem("brindlemar:knowledge-tools:v1")).bookmarks');
  await expect.poll(bookmarks, { timeout: 45_000 }).toEqual([join(folder, 'roadmap.md')]);
});

test('a rename that would rewrite the links in the open note waits until its typed text is saved, then shows the updated links', async () => {
  const { folder, page } = await launchWithNote('ideas.md');
  const pid = page.programPid();
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent.startsWith("See ")'), 90_000);
  await waitFor(() => page.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'));
  const word = await screenPointIn(page, '#editor .brin-reader p', 'dates', 2);
  execFileSync('xdotool', ['mousemove', String(word.x), String(word.y), 'click', '1']);
  // The caret the click placed is in the paragraph before End is pressed.
  await waitForCaretIn(page, 'See ');
  pressKeys(pid, 'End');
  typeText(pid, ' Soon.');
  await waitFor(
    () => page.execute<boolean>('return document.querySelector("#editor .ProseMirror p")?.textContent.endsWith("#work Soon.")'),
    45_000,
    () => editorSnapshot(page),
  );
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden === false'));

  // Renaming plan.md with its links updated would rewrite ideas.md under the unsaved text.
  await openLibrary(page);
  await page.click('.sk-tab[data-view="tools"]');
  const noteChoice = ".sk-card-tool form select[aria-label='Document to change']";
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(arguments[0])?.querySelector("option[value$=\'/plan.md\']")', [noteChoice]));
  const previewRename = async () => {
    await page.execute(`const choice = document.querySelector(arguments[0]);
      choice.value = [...choice.options].find((option) => option.value.endsWith('/plan.md')).value;
      choice.dispatchEvent(new Event('change', { bubbles: true }));`, [noteChoice]);
    const field = ".sk-card-tool input[aria-label='New file name or path']";
    await page.click(field);
    pressKeys(pid, 'ctrl+a', 'BackSpace');
    await typeIntoField(page, field, 'roadmap.md');
    await clickButton(page, 'Preview change');
    await expect.poll(() => page.execute<string>('return document.querySelector(".sk-preview-slot")?.textContent ?? ""'), { timeout: 45_000 }).toContain('2 links will be updated:');
    await clickButton(page, 'Apply this change');
  };
  await previewRename();
  await expect
    .poll(() => page.execute<string>('return document.querySelector(".sk-preview-slot .sk-error")?.textContent ?? ""'), { timeout: 45_000 })
    .toContain('Save the open note first: this change updates the links in it.');
  expect(readFileSync(join(folder, 'ideas.md'), 'utf8')).toBe(NOTES['ideas.md']);
  expect(existsSync(join(folder, 'plan.md'))).toBe(true);
  expect(existsSync(join(folder, 'roadmap.md'))).toBe(false);
  expect(await page.execute<string>('return document.querySelector("#editor .ProseMirror p").textContent')).toContain('#work Soon.');

  // Saved, the same rename goes through, and the open note shows its updated link.
  await page.click('.sk-close');
  await waitFor(() => page.execute<boolean>('return document.querySelector(".sk-dialog") === null'));
  pressKeys(pid, 'ctrl+s');
  await expect.poll(() => readFileSync(join(folder, 'ideas.md'), 'utf8'), { timeout: 45_000 }).toContain('#work Soon.');
  await openLibrary(page);
  await page.click('.sk-tab[data-view="tools"]');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(arguments[0])?.querySelector("option[value$=\'/plan.md\']")', [noteChoice]));
  await previewRename();
  await expect.poll(() => existsSync(join(folder, 'roadmap.md')), { timeout: 45_000 }).toBe(true);
  await expect.poll(() => readFileSync(join(folder, 'ideas.md'), 'utf8'), { timeout: 45_000 }).toBe('# Ideas\n\nSee [[roadmap|plan]] for dates. #work Soon.\n');
  await expect.poll(() => page.execute<string>('return document.querySelector("#editor p")?.textContent ?? ""'), { timeout: 45_000 }).toContain('[[roadmap|plan]] for dates.');
  expect(await page.execute<boolean>('return document.getElementById("title-dirty").hidden')).toBe(true);
}, 300_000);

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
  await waitFor(() => page.execute<boolean>('return !!document.querySelector(".sk-card-tool input.sk-day")'));
  // The day as the English interface writes it.
  await page.execute('document.querySelector(".sk-card-tool input.sk-day").value = "03/01/2026"');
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
