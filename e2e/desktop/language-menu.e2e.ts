// The sidebar's language choice near the window's bottom, used with real X
// clicks: its list opens inside the window, every entry can be clicked, and the
// choice's tooltip is in the language chosen.
import { execFileSync } from 'node:child_process';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

function geometry(windowId: string): Box {
  const shell = Object.fromEntries(xdotool('getwindowgeometry', '--shell', windowId).trim().split('\n').map((line) => line.split('=')));
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

test('in a window of ordinary size the language list opens inside it, and a click on its last entry switches the interface and the tooltip', async () => {
  session = await launchDesktop({ home: freshHome() });
  await waitForStart(session);
  const pid = session.programPid();
  const main = visibleWindows(pid)[0];
  xdotool('windowsize', '--sync', main, '1000', '700');
  await waitFor(() => session!.execute<boolean>('return innerWidth === 1000'));
  const window = geometry(main);

  // The web view fills the window below the menu bar.
  const select = await session.execute<{ x: number; y: number; viewHeight: number }>(`const box = document.getElementById('app-language').getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2, viewHeight: innerHeight };`);
  const viewTop = window.y + window.height - select.viewHeight;
  xdotool('windowfocus', '--sync', main);
  xdotool('mousemove', String(Math.round(window.x + select.x)), String(Math.round(viewTop + select.y)), 'click', '1');

  // GTK keeps an off-screen helper window; the list is the other one.
  const list = await waitFor(async () => {
    const shown = visibleWindows(pid).slice(1).map(geometry).filter((box) => box.x >= 0 && box.y >= 0 && box.height > 100);
    return shown[0];
  });
  expect(list.y).toBeGreaterThanOrEqual(window.y);
  expect(list.y + list.height).toBeLessThanOrEqual(window.y + window.height);

  // Six entries of about equal height: the middle of the last one.
  xdotool('mousemove', String(list.x + 30), String(Math.round(list.y + list.height - list.height / 12)), 'click', '1');
  await waitFor(() => session!.execute<boolean>('return document.documentElement.lang === "zh-TW"'));
  expect(
    await session.execute('const choice = document.getElementById("app-language"); return { value: choice.value, tooltip: choice.title, label: choice.getAttribute("aria-label") }'),
  ).toEqual({ value: 'zh-TW', tooltip: '語言', label: '語言' });
});
