import { afterEach, expect, test } from 'vitest';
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
