import { readFileSync } from 'node:fs';
import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

test('the page reaches the backend through the host object', async () => {
  const { version } = JSON.parse(readFileSync('package.json', 'utf8')) as { version: string };
  session = await launchDesktop({ home: freshHome() });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#app")?.dataset.brinReady === "true"'));
  expect(await session.execute('return window.brindlemar.isNative')).toBe(true);
  const answer = await session.executeAsync<string>(`
    const done = arguments[arguments.length - 1];
    window.brindlemar.getAppVersion().then((value) => done('version ' + value), (error) => done('failed ' + error));`);
  expect(answer).toBe(`version ${version}`);
});
