// The document's name in the title bar, for notes opened from the sidebar with
// real X clicks in a dark theme and a German interface: its text is drawn
// whole inside the name's box, neither cut at the bottom nor shortened.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, rememberLastFolder, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

/** How the name is laid out: its box, the box of its text, and whether it scrolls. */
const titleLayout = () =>
  session!.execute<{ text: string; box: number[]; textBox: number[]; scrollHeight: number; clientHeight: number; scrollWidth: number; clientWidth: number }>(`
    const name = document.getElementById('title-name');
    const range = document.createRange();
    range.selectNodeContents(name);
    const box = name.getBoundingClientRect();
    const text = range.getBoundingClientRect();
    return { text: name.textContent, box: [box.left, box.top, box.right, box.bottom], textBox: [text.left, text.top, text.right, text.bottom],
      scrollHeight: name.scrollHeight, clientHeight: name.clientHeight, scrollWidth: name.scrollWidth, clientWidth: name.clientWidth };`);

test('a note opened from the sidebar shows its whole name in the title bar', async () => {
  const names = ['Ref note.md', 'Tagebuch gjpqy.md', '讀書筆記.md'];
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(folder, { recursive: true });
  for (const name of names) writeFileSync(join(folder, name), `# ${name}\n\nText.\n`);
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home });
  await waitForStart(session);
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.brindlemar.setSettings({ theme: 'midnight', locale: 'de' }).then(() => done(true), (error) => done(String(error)));`);
  await session.quit();

  session = await launchDesktop({ home });
  await waitForStart(session);
  const main = visibleWindows(session.programPid())[0];
  xdotool('windowfocus', '--sync', main);
  const window = Object.fromEntries(xdotool('getwindowgeometry', '--shell', main).trim().split('\n').map((line) => line.split('=')));
  expect(await session.execute('return [document.body.dataset.theme, document.documentElement.lang]')).toEqual(['midnight', 'de-DE']);
  // "Unbenannt" at start, then each note as the sidebar opens it.
  expect((await titleLayout()).text).toBe('Unbenannt');
  for (const name of names) {
    const label = `#file-tree .tree-label[data-path="${join(folder, name)}"]`;
    await waitFor(() => session!.execute<boolean>(`return document.querySelector(${JSON.stringify(label)}) !== null`), 90_000);
    // The web view fills the window below the menu bar.
    const point = await session.execute<number[]>(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
      return [box.left + 12, box.top + box.height / 2, innerHeight];`, [label]);
    const top = Number(window.Y) + Number(window.HEIGHT) - point[2];
    xdotool('mousemove', String(Math.round(Number(window.X) + point[0])), String(Math.round(top + point[1])), 'click', '1');
    await waitFor(async () => (await titleLayout()).text === name, 60_000);
    const layout = await titleLayout();
    expect(layout.scrollHeight, name).toBeLessThanOrEqual(layout.clientHeight);
    expect(layout.scrollWidth, name).toBeLessThanOrEqual(layout.clientWidth);
    const [left, top_, right, bottom] = layout.box;
    const [textLeft, textTop, textRight, textBottom] = layout.textBox;
    expect([textLeft >= left, textTop >= top_, textRight <= right, textBottom <= bottom], name).toEqual([true, true, true, true]);
  }
}, 300_000);
