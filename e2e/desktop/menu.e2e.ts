// The native menu bar and its accelerators with real X11 input: WebDriver's
// own key actions go straight into the page, so keys and menu navigation are
// sent with xdotool to the focused window, as a keyboard would.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { typeIntoField } from './palette';
import { screenPointIn } from './screen-point';
import { pressKeys, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const press = (page: DesktopSession, ...keys: string[]) => pressKeys(page.programPid(), ...keys);

const editorText = (page: DesktopSession) => page.execute<string>('return document.querySelector("#editor")?.textContent ?? ""');
const settings = (page: DesktopSession) => page.execute<Record<string, unknown>>('return JSON.parse(localStorage.getItem("brindlemar-settings") || "{}")');

/** Ctrl+F, "line" typed into the find bar, which counts the matches, then Escape closing it. */
async function findLineThenClose(page: DesktopSession) {
  await press(page, 'ctrl+f');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.id === "find-input"'));
  await typeIntoField(page, '#find-input', 'line');
  await waitFor(async () => (await page.execute<string>('return document.getElementById("find-count").textContent')) === '1 of 2');
  await press(page, 'Escape');
  await waitFor(() => page.execute<boolean>('return document.getElementById("findbar").hidden'));
}

async function openWith(text: string) {
  const home = freshHome();
  const file = join(home, 'plan.md');
  writeFileSync(file, text);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(async () => (await editorText(session!)).includes('First line'));
  // Menu navigation counts items, and greyed ones are skipped: wait until every item has its state.
  await waitForStart(session);
  return { home, file, page: session };
}

test('the menu bar arrives after the first document without moving the page', async () => {
  const home = freshHome();
  const file = join(home, 'plan.md');
  writeFileSync(file, '# Plan\n\nFirst line.\n');
  session = await launchDesktop({ home, args: [file] });
  // The view's height as early as the page answers, and every resize from then on.
  const early = await session.execute<{ height: number; started: boolean }>(`
    window.brinResizes = 0;
    addEventListener('resize', () => window.brinResizes++);
    return { height: innerHeight, started: document.getElementById('app')?.dataset.brinStarted === 'true' };`);
  await waitForStart(session);
  expect(early.started).toBe(false);
  // Start-up has finished once the bar shows the page's menu.
  expect(await session.execute('return { height: innerHeight, resizes: window.brinResizes }')).toEqual({ height: early.height, resizes: 0 });
});

async function edit(page: DesktopSession): Promise<void> {
  await page.click('#editor p');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  await page.typeKeys('\uE010 more');
  await waitFor(() => page.execute<boolean>('return !document.getElementById("title-dirty").hidden'));
}

test('Ctrl+S saves the open document through the menu accelerator', async () => {
  const { file, page } = await openWith('# Plan\n\nFirst line.\n');
  await edit(page);
  await press(page, 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8').includes(' more'));
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden'));
});

test('Ctrl+Z still reaches the editor: the menu does not take it', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  await edit(page);
  await waitFor(async () => (await editorText(page)).includes(' more'));
  await press(page, 'ctrl+z');
  await waitFor(async () => !(await editorText(page)).includes(' more'));
});

test('the menu bar opens File with F10; its first item starts a new document, Open Recent reopens the file', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  await press(page, 'F10', 'Down', 'Return');
  await waitFor(async () => !(await editorText(page)).includes('First line'));
  // File: New, Open…, Open Folder…, Open Recent ▸ plan.md
  await press(page, 'F10', 'Down', 'Down', 'Down', 'Down', 'Right', 'Return');
  await waitFor(async () => (await editorText(page)).includes('First line'));
});

test('Autosave in the File menu toggles the setting both ways', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  expect((await settings(page)).autosave).toBe(false);
  // File: New, Open…, Open Folder…, Open Recent, Save, Save As…, Review Source Changes…, Autosave
  const toAutosave = ['F10', ...Array(8).fill('Down'), 'Return'];
  await press(page, ...toAutosave);
  await waitFor(async () => (await settings(page)).autosave === true);
  await press(page, ...toAutosave);
  await waitFor(async () => (await settings(page)).autosave === false);
});

test('a menu bar set while File is open waits until it closes: the open menu stays and its pick acts', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  const pid = page.programPid();
  await press(page, 'F10');
  await waitFor(async () => visibleWindows(pid).length > 1);
  // The page's shell call after "set_as_app_menu" is answered once the shell has taken that one.
  const shown = await page.executeAsync<string>(`const done = arguments[arguments.length - 1];
    const internals = window.__BRINDLEMAR_INTERNALS__;
    const handler = internals.transformCallback(() => undefined);
    const items = [{ kind: 'Submenu', text: 'Other', items: [{ kind: 'MenuItem', id: '1', text: 'Item', accelerator: null, enabled: true }] }];
    internals.invoke('plugin:menu|new', { kind: 'Menu', options: { handler, items } }).then(async (rid) => {
      window.__barShown = 'asked';
      internals.invoke('plugin:menu|set_as_app_menu', { rid }).then(() => (window.__barShown = 'answered'));
      await internals.invoke('plugin:resources|close', { rid: 0 }).catch(() => undefined);
      done(window.__barShown);
    }, (error) => done(String(error)));`);
  expect(shown).toBe('asked');
  expect(visibleWindows(pid).length).toBeGreaterThan(1);
  // File: New, Open…, Open Folder…, Open Recent, Save, Save As…, Review Source Changes…, Autosave
  await press(page, ...Array(8).fill('Down'), 'Return');
  await waitFor(async () => (await settings(page)).autosave === true);
  await waitFor(() => page.execute<boolean>('return window.__barShown === "answered"'));
});

test('Ctrl+F opens the find bar, which counts the matches as the user types', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n\nSecond line.\n');
  await findLineThenClose(page);
});

/**
 * How many pixels of the screen around the word starting at `point` are painted
 * with a find mark's yellow or orange: the X screen shows what the engine
 * painted, where a snapshot of the page would draw it afresh.
 */
function markedPixels(point: { x: number; y: number }): number {
  const [width, height] = [24, 8];
  const pixels = execFileSync('/usr/bin/python3', [join(__dirname, 'screen-pixels.py'), String(point.x), String(point.y - height / 2), String(width), String(height)]);
  let marked = 0;
  for (let at = 0; at + 2 < pixels.length; at += 3) if (pixels[at] > 220 && pixels[at] - pixels[at + 2] > 60) marked += 1;
  return marked;
}

test('marks the replace panel stops showing leave the screen; Escape in the find bar gives the next keys to the document', async () => {
  const { file, page } = await openWith('# Plan\n\nFirst line.\n\nSecond line.\n');
  await edit(page);
  const first = await screenPointIn(page, '#editor p', 'line', 0);
  const second = await screenPointIn(page, '#editor p:nth-of-type(2)', 'line', 0);
  await press(page, 'ctrl+shift+h');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.matches("#replace-panel [data-find]")'));
  await typeIntoField(page, '#replace-panel [data-find]', 'line');
  await waitFor(async () => markedPixels(first) > 20 && markedPixels(second) > 20);
  // A pattern is not marked on the page. WebKitGTK kept painting marks it was
  // told to remove until something else redrew their text.
  await page.click('#replace-panel [data-option="regex"]');
  await waitFor(async () => markedPixels(first) === 0 && markedPixels(second) === 0, 10_000);
  await press(page, 'Escape');
  await waitFor(() => page.execute<boolean>('return document.getElementById("replace-overlay").hidden'));

  await findLineThenClose(page);
  await press(page, 'x');
  await waitFor(() => page.execute<boolean>('return document.querySelector("#editor p").textContent.endsWith("x")'));
  await press(page, 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8').includes('x'));
  expect(readFileSync(file, 'utf8')).toBe('# Plan\n\nFirst line. morex\n\nSecond line.\n');
});

test('on a long document in the visual editor, find shows its first match and the find field takes the next key', async () => {
  // About 5,000 lines of headings, prose, lists, tables, code and quotes: far more matches of "e" than are counted.
  const sections = Array.from(
    { length: 300 },
    (_, at) => `## Section ${at}\n\nProse of section ${at}, with *emphasis* in it.\n\n- item one\n- item two\n\n| head | k |\n| --- | --- |\n| cell | other |\n\n\`\`\`js\nconst n = ${at};\n\`\`\`\n\n> quoted ${at}\n`,
  );
  const { page } = await openWith(`# Plan\n\nFirst line.\n\n${sections.join('\n')}`);
  await edit(page);
  await press(page, 'ctrl+f');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.id === "find-input"'));
  await typeIntoField(page, '#find-input', 'e');
  const count = () => page.execute<string>('return document.getElementById("find-count").textContent');
  await waitFor(async () => (await count()) === '1 of 2,000');
  await press(page, 'm');
  await waitFor(() => page.execute<boolean>('return document.getElementById("find-input").value === "em"'));
  await waitFor(async () => /^1 of \d/.test(await count()));
});

test('Ctrl+Q with unsaved edits asks first and keeps the window', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  await edit(page);
  await press(page, 'ctrl+q');
  await waitFor(() => page.execute<boolean>('return document.getElementById("modal-overlay")?.hidden === false'));
  expect(page.programPid()).toBeGreaterThan(0);
});

test('View > Typography… opens its dialog; the theme label opens the theme studio, whose Use theme applies the one picked', async () => {
  const { page } = await openWith('# Plan\n\nFirst line.\n');
  // View: Command Search…, Toggle Sidebar, Files, Outline, Search Folder, four modes, Themes…, Typography…
  await press(page, 'F10', 'Right', 'Right', ...Array(11).fill('Down'), 'Return');
  await waitFor(() => page.execute<boolean>('return document.getElementById("typography-overlay")?.hidden === false'));
  await press(page, 'Escape');
  await waitFor(() => page.execute<boolean>('return document.getElementById("typography-overlay").hidden'));

  await page.click('#status-theme');
  await waitFor(() => page.execute<boolean>('return document.getElementById("theme-studio-overlay")?.hidden === false'));
  await page.click('[data-category="warm"]');
  await page.click('[data-theme-key="sepia"]');
  await page.click('[data-op="use"]');
  await waitFor(async () => (await page.execute<string>('return document.body.dataset.theme')) === 'sepia');
  await expect.poll(() => page.execute<string>('return document.getElementById("status-theme").textContent'), { timeout: 45_000 }).toBe('Ink & Sepia');
});

test('Ctrl+/ into the source view and back leaves the text as it was: the source editor does not also comment the line', async () => {
  const { file, page } = await openWith('# Plan\n\nFirst line.\n');
  await press(page, 'ctrl+slash');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#source-editor .cm-content")'));
  await page.click('#source-editor .cm-line');
  await press(page, 'ctrl+slash');
  await waitFor(() => page.execute<boolean>('return !document.body.classList.contains("source-mode")'));
  expect(await editorText(page)).not.toContain('<!--');
  expect(await page.execute<boolean>('return document.getElementById("title-dirty").hidden')).toBe(true);
  expect(readFileSync(file, 'utf8')).toBe('# Plan\n\nFirst line.\n');
});
