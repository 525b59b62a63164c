// Replace all is one step of the editor's history: with real keys in the
// desktop window, in the visual and in the source view, Ctrl+Z and Edit > Undo
// take every replacement back, Ctrl+Shift+Z and Edit > Redo bring them again,
// front matter included, whether pressed in the still open panel or back in
// the text; the file saved after each shows it.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

const original = '---\ntitle: tea notes\n---\n# Tea\n\nGreen tea and black tea.\n\n* tea cups\n* _tea_ pots\n';
const replaced = '---\ntitle: coffee notes\n---\n# coffee\n\nGreen coffee and black coffee.\n\n* coffee cups\n* _coffee_ pots\n';

/** Presses Ctrl+S and waits until the file holds `text` and the document is clean. */
async function saveAndRead(file: string, text: string): Promise<void> {
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8') === text, 120_000);
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
}

/** Whether the keyboard focus is in the view the test uses. */
const focusIn = (selector: string) => session!.execute<boolean>(`return document.activeElement?.closest(${JSON.stringify(selector)}) != null`);

test.each([
  ['visual', '#editor .ProseMirror[contenteditable=true]'],
  ['source', '#source-editor .cm-editor'],
])('in the %s view, replace all is undone and redone by one key or menu item each', async (view, editorSelector) => {
  const home = freshHome();
  const file = join(home, 'tea.md');
  writeFileSync(file, original);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent === "Green tea and black tea."'), 90_000);
  const point = await screenPointIn(session, '#editor .brin-reader p', 'black', 2);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitFor(() => focusIn('#editor .ProseMirror[contenteditable=true]'), 90_000);
  if (view === 'source') {
    xdotool('key', 'ctrl+slash');
    await waitFor(() => focusIn(editorSelector), 60_000);
  }

  xdotool('key', 'ctrl+shift+h');
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.matches("#replace-panel [data-find]") === true'), 60_000);
  xdotool('type', '--delay', '40', 'tea');
  xdotool('key', 'Tab');
  xdotool('type', '--delay', '40', 'coffee');
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#replace-panel [data-replace]").value === "coffee"'));
  const button = await screenPointIn(session, '#replace-panel [data-action="all"]', 'Replace all', 3);
  xdotool('mousemove', String(button.x), String(button.y), 'click', '1');
  await waitFor(async () => (await session!.execute<string>('return document.querySelector(".replace-status").textContent')) === 'Replaced 6 matches · 1 in the front matter', 60_000);
  await keepScreenshot(session, `replace-all-${view}`);
  const panelFocused = () => focusIn('#replace-panel');

  // Right after the button, with the panel open: the keys.
  xdotool('key', 'ctrl+z');
  await saveAndRead(file, original);
  xdotool('key', 'ctrl+shift+z');
  await saveAndRead(file, replaced);
  expect(await panelFocused()).toBe(true);

  // The Edit menu, from the "Replace with" field: Undo, then Redo.
  const field = await screenPointIn(session, '#replace-panel .replace-field', 'Replace with', 2);
  xdotool('mousemove', String(field.x), String(field.y), 'click', '1');
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.matches("#replace-panel [data-replace]") === true'), 60_000);
  await waitForStart(session);
  pressKeys(session.programPid(), 'F10', 'Right', 'Down', 'Return');
  await saveAndRead(file, original);
  pressKeys(session.programPid(), 'F10', 'Right', 'Down', 'Down', 'Return');
  await saveAndRead(file, replaced);
  expect(await session.execute<string>('return document.querySelector("#replace-panel [data-replace]").value')).toBe('coffee');

  // Back in the text, the keys and the menu.
  xdotool('key', 'Escape');
  await waitFor(() => focusIn(editorSelector), 60_000);
  xdotool('key', 'ctrl+z');
  await saveAndRead(file, original);
  xdotool('key', 'ctrl+shift+z');
  await saveAndRead(file, replaced);
  pressKeys(session.programPid(), 'F10', 'Right', 'Down', 'Return');
  await waitFor(() => focusIn(editorSelector), 60_000);
  await saveAndRead(file, original);
  pressKeys(session.programPid(), 'F10', 'Right', 'Down', 'Down', 'Return');
  await waitFor(() => focusIn(editorSelector), 60_000);
  await saveAndRead(file, replaced);
  expect(await session.execute<boolean>('return document.body.classList.contains("source-mode")')).toBe(view === 'source');
}, 300_000);
