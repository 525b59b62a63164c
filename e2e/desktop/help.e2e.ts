// Help in the desktop program with real X11 keys: F1 and the Help menu reach
// the panel through the native menu, Ctrl+F inside help searches the manual
// although Find… holds that accelerator, and tutorial marks survive a restart.
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { pressKeys } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const press = (page: DesktopSession, ...keys: string[]) => pressKeys(page.programPid(), ...keys);

const help = (page: DesktopSession) =>
  page.execute<{ open: boolean; title: string; panels: number; focus: string; findOpen: boolean }>(`
    const overlay = document.getElementById('help-overlay');
    return {
      open: !!overlay && !overlay.hidden,
      title: document.querySelector('#help-article h1')?.textContent ?? '',
      panels: document.querySelectorAll('#help-overlay').length,
      focus: document.activeElement?.id ?? '',
      findOpen: !document.getElementById('findbar')?.hidden,
    };`);

async function started(home = freshHome()): Promise<DesktopSession> {
  const page = await launchDesktop({ home });
  // The welcome document shows before start-up has put the page's keys in place.
  await waitForStart(page);
  await waitFor(() => page.execute<boolean>('return !!document.querySelector("#editor h1")'));
  return page;
}

// These only open and close help in a program with no document of its own:
// they share one start, and each begins with help closed.
describe('in one program', () => {
  let shared: DesktopSession;
  beforeAll(async () => {
    shared = await started();
  });
  afterAll(() => shared?.quit());

  async function withHelpClosed(): Promise<DesktopSession> {
    await waitFor(async () => {
      if (!(await help(shared)).open) return true;
      press(shared, 'Escape');
      return false;
    });
    return shared;
  }

  test('F1 opens Welcome once; Ctrl+F inside help focuses its search instead of the find bar', async () => {
    const page = await withHelpClosed();
    await press(page, 'F1');
    await waitFor(async () => (await help(page)).title === 'Welcome to Brindlemar');
    await press(page, 'F1');
    await press(page, 'ctrl+f');
    await waitFor(async () => (await help(page)).focus === 'help-search');
    await keepScreenshot(page, 'help-welcome');
    expect(await help(page)).toMatchObject({ open: true, panels: 1, findOpen: false });
    await press(page, 'Escape');
    await waitFor(async () => !(await help(page)).open);
  });

  test('Help > Keyboard Shortcuts shows the Linux labels', async () => {
    const page = await withHelpClosed();
    // The menu bar: File, Edit, View, Tools, Help; Help: Brindlemar Help, Getting Started, What’s New, Keyboard Shortcuts.
    await press(page, 'F10', 'Right', 'Right', 'Right', 'Right', 'Down', 'Down', 'Down', 'Down', 'Return');
    await waitFor(async () => (await help(page)).title === 'Keyboard shortcuts');
    const rows = await page.execute<string[][]>(
      'return [...document.querySelectorAll("#help-article .help-shortcuts tr")].map((row) => [row.querySelector("th").textContent, row.querySelector("kbd").textContent])',
    );
    await keepScreenshot(page, 'help-keyboard-shortcuts');
    expect(rows).toEqual(expect.arrayContaining([['Command Search', 'Ctrl+K'], ['Outline', 'Ctrl+Shift+1'], ['Close a panel', 'Esc'], ['Open Help', 'F1']]));
  });
});

test('a completed tutorial is still marked after a restart', async () => {
  const home = freshHome();
  let page = (session = await started(home));
  // The event reaches help only once it exists: open it first through F1.
  await press(page, 'F1');
  await waitFor(async () => (await help(page)).open);
  await page.execute('window.dispatchEvent(new CustomEvent("brindlemar:help-topic", { detail: { article: "desktop-quick-start" } }))');
  await waitFor(async () => (await help(page)).title === 'Desktop quick start');
  await page.click('[data-help-focus="complete"]');
  await waitFor(() => page.execute<boolean>('return document.querySelector("[data-help-focus=complete]").getAttribute("aria-pressed") === "true"'));
  await page.quit();

  page = session = await started(home);
  await press(page, 'F1');
  await waitFor(async () => (await help(page)).open);
  const tag = () => page.execute<string | null>('return document.querySelector("#help-toc [data-help-article=desktop-quick-start] .help-tag")?.textContent ?? null');
  await expect.poll(tag, { timeout: 45_000 }).toBe('Done');
});
