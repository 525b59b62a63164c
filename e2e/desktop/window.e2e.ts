import { afterEach, expect, test } from 'vitest';
import { freshHome, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

test('the window shows the embedded entry page under its security policy', async () => {
  session = await launchDesktop({ home: freshHome() });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#app")?.dataset.brinReady === "true"'));
  expect(await session.title()).toBe('Brindlemar');
  expect(await session.execute('return location.href')).toBe('brindlemar://localhost/index.html');
  // The served policy shows itself in the violation that an inline script causes.
  const policy = await session.executeAsync<string>(`
    const done = arguments[arguments.length - 1];
    document.addEventListener('securitypolicyviolation', (e) => done(e.originalPolicy), { once: true });
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true';
    document.body.append(script);`);
  expect(await session.execute('return window.inlineRan === true')).toBe(false);
  expect(policy).toMatch(/^default-src 'self'; /);
  expect(policy).toMatch(/script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='/);
});

test('local storage survives a restart', async () => {
  const home = freshHome();
  session = await launchDesktop({ home });
  await waitFor(() => session!.execute('return document.readyState === "complete"'));
  await session.execute('localStorage.setItem("brin-e2e", "kept")');
  await session.quit();
  session = await launchDesktop({ home });
  await waitFor(() => session!.execute('return document.readyState === "complete"'));
  expect(await session.execute('return localStorage.getItem("brin-e2e")')).toBe('kept');
});
