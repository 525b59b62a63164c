import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';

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
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.brindlemar.setSettings({ theme: 'midnight' }).then(() => done(true), (error) => done(String(error)));`);
  await session.quit();

  session = await launchDesktop({ home });
  await waitFor(async () => {
    const now = await appearance();
    return now.theme === 'midnight' && now.background === 'rgb(13, 17, 23)';
  });
  const shots = process.env.BRIN_SCREENSHOTS;
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, 'dark-theme-after-restart.png'), await session.screenshot());
  }
  expect(await appearance()).toEqual({ theme: 'midnight', background: 'rgb(13, 17, 23)' });
});
