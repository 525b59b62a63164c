import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { runFromPalette } from './palette';
import { freshHome, keepScreenshot, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const appearance = () =>
  session!.execute<{ theme: string; background: string }>(
    'return { theme: document.body.dataset.theme, background: getComputedStyle(document.body).backgroundColor }',
  );

test('a dark built-in theme, once chosen, is still applied after a restart', async () => {
  const home = freshHome();
  session = await launchDesktop({ home });
  await waitFor(async () => (await appearance()).theme === 'light');
  // The light theme is drawn before start-up has put the host object in place.
  await waitForStart(session);
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.brindlemar.setSettings({ theme: 'midnight' }).then(() => done(true), (error) => done(String(error)));`);
  await session.quit();

  session = await launchDesktop({ home });
  await waitFor(async () => {
    const now = await appearance();
    return now.theme === 'midnight' && now.background === 'rgb(13, 17, 23)';
  });
  await keepScreenshot(session, 'dark-theme-after-restart');
  expect(await appearance()).toEqual({ theme: 'midnight', background: 'rgb(13, 17, 23)' });
});

test('on a dark theme the publishing panel draws its buttons, the chosen destination included, readably', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Notes\n');
  session = await launchDesktop({ home, args: [notes] });
  await waitForStart(session);
  await session.execute('document.body.dataset.theme = "midnight"');
  await runFromPalette(session, 'Publish and export');
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector(".publishing-targets button[aria-pressed=true]")'));
  await session.click('.publishing-targets li:nth-child(3) button');
  // The lowest contrast of a button's text with the background it is drawn on.
  const lowest = await session.execute<number>(`
    const rgb = (colour) => colour.match(/[\\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => [r, g, b].map((c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
      .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const background = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = rgb(getComputedStyle(at).backgroundColor);
        if (colour[3] !== 0) return colour;
      }
      return rgb(getComputedStyle(document.body).backgroundColor);
    };
    return Math.min(...[...document.querySelectorAll('#publishing-panel button:not(:disabled)')].map((button) => {
      const [a, b] = [luminance(rgb(getComputedStyle(button).color)), luminance(background(button))];
      return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    }));`);
  await keepScreenshot(session, 'dark-publishing');
  expect(lowest).toBeGreaterThan(4.5);
});
