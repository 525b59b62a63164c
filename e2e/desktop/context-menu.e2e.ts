// The window's own context menu and reloads, with real X11 input: a
// right-click offers editing entries only, so nothing in it can reload the
// page and drop unsaved work; only a crashed page is loaded again.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { descendantProcesses, freshHome, launchDesktop, processName, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();
const editorText = (page: DesktopSession) => page.execute<string>('return document.querySelector("#editor")?.textContent ?? ""');
const treeNames = (page: DesktopSession) =>
  page.execute<string[]>('return [...document.querySelectorAll("#file-tree .tree-label")].map((label) => label.textContent.trim())');

/** The program's window, focused. */
function focusWindow(page: DesktopSession): string {
  const id = visibleWindows(page.programPid())[0];
  xdotool('windowfocus', '--sync', id);
  return id;
}

/** Screen coordinates of a point of the page (CSS pixels from the view's top left). */
function screenPoint(windowId: string, view: { x: number; y: number; viewHeight: number }): [number, number] {
  const geometry = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', windowId).trim().split('\n').map((line) => line.split('=') as [string, string]),
  );
  // The web view fills the window below the menu bar.
  const top = Number(geometry.Y) + Number(geometry.HEIGHT) - view.viewHeight;
  return [Math.round(Number(geometry.X) + view.x), Math.round(top + view.y)];
}

/** A folder of notes, remembered as the last folder, and the program started again on one of its documents. */
async function launchOnDocument(): Promise<{ file: string; page: DesktopSession }> {
  const home = freshHome();
  const folder = join(home, 'garden');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'plan.md');
  writeFileSync(file, '# Plan\n\nSow the beans in April.\n');
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(async () => (await editorText(session!)).includes('Sow the beans'));
  await waitFor(async () => (await treeNames(session!)).includes('plan.md'));
  return { file, page: session };
}

/** Whether a menu window (a second visible window of the program) shows within `ms` milliseconds. */
async function menuShows(page: DesktopSession, ms: number): Promise<boolean> {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((done) => setTimeout(done, 100))) {
    if (visibleWindows(page.programPid()).length > 1) return true;
  }
  return false;
}

/** Screen point of an element: its middle, or `dy` CSS pixels above its bottom edge. */
async function pointOf(page: DesktopSession, windowId: string, selector: string, dy?: number): Promise<string[]> {
  const view = await page.execute<{ x: number; y: number; viewHeight: number }>(
    `const rect = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: rect.left + rect.width / 2, y: arguments[1] === null ? rect.top + rect.height / 2 : rect.bottom - arguments[1], viewHeight: window.innerHeight };`,
    [selector, dy ?? null],
  );
  return screenPoint(windowId, view).map(String);
}

test('a right-click on the sidebar offers nothing that reloads: the typed text stays and Ctrl+S writes it', async () => {
  const { file, page } = await launchOnDocument();
  const windowId = focusWindow(page);

  // The first click turns the reading view into the editor; the second puts the caret in the paragraph.
  xdotool('mousemove', ...(await pointOf(page, windowId, '#editor p')), 'click', '1');
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#editor .ProseMirror[contenteditable=true]")'));
  xdotool('mousemove', ...(await pointOf(page, windowId, '#editor p')), 'click', '1');
  xdotool('key', 'End');
  xdotool('type', '--delay', '40', ' Water daily.');
  await waitFor(async () => (await editorText(page)).includes('April. Water daily.'));

  // Editable text still has its menu (cut, copy, paste…).
  xdotool('mousemove', ...(await pointOf(page, windowId, '#editor p')), 'click', '3');
  await waitFor(async () => visibleWindows(page.programPid()).length > 1);
  xdotool('key', 'Escape');
  await waitFor(async () => visibleWindows(page.programPid()).length === 1);

  // An empty part of the sidebar, below the file tree: its menu held only Back, Forward, Stop, Reload and Inspect Element.
  expect(await page.execute('const r = document.getElementById("sidebar-body").getBoundingClientRect(); return document.elementFromPoint(r.left + r.width / 2, r.bottom - 30).id')).toBe(
    'sidebar-body',
  );
  await page.execute('window.__beforeRightClick = true');
  xdotool('mousemove', ...(await pointOf(page, windowId, '#sidebar-body', 30)), 'click', '3');
  const shown = await menuShows(page, 2000);
  // The first enabled entry, taken with the keyboard as a user would.
  xdotool('key', 'Down', 'Return');

  expect(await page.execute('return window.__beforeRightClick')).toBe(true);
  expect(await editorText(page)).toContain('April. Water daily.');
  expect(await page.execute('return document.getElementById("title-name").textContent')).toBe('plan.md');
  expect(await treeNames(page)).toContain('plan.md');
  expect(shown).toBe(false);

  focusWindow(page);
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8').includes('April. Water daily.'));
});

test('a page whose web process crashed is loaded again by the shell', async () => {
  const { page } = await launchOnDocument();
  const windowId = focusWindow(page);
  // The page names its document in the window title; only a running page can change it.
  await waitFor(async () => xdotool('getwindowname', windowId).includes('plan.md'));
  const webProcesses = descendantProcesses(page.programPid()).filter((pid) => processName(pid).startsWith('WebKitWebProces'));
  expect(webProcesses.length).toBeGreaterThan(0);
  // The driver ends its session with the crash, so the window is watched through X alone.
  for (const pid of webProcesses) process.kill(pid, 'SIGKILL');

  await waitFor(async () => !xdotool('getwindowname', windowId).includes('plan.md'));
  expect(visibleWindows(page.programPid())).toEqual([windowId]);
  expect(descendantProcesses(page.programPid()).some((pid) => processName(pid).startsWith('WebKitWebProces'))).toBe(true);
});
