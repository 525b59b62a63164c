// The browser edition offline: one visit caches the shell, every interface
// language and what the page loaded; with the server gone the app still
// starts, switches language and reopens the Library's document.
import type { AddressInfo } from 'node:net';
import { readdirSync } from 'node:fs';
import { afterEach, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { startStaticServer } from '../../scripts/static-server.mjs';
import { launchChromium } from './harness';

type StaticServer = Awaited<ReturnType<typeof startStaticServer>>;

let server: StaticServer | undefined;
let browser: Browser | undefined;
afterEach(async () => {
  await browser?.close();
  if (server?.listening) await server.stop();
});

const ROOT = 'build/web-dist';
const catalogChunks = readdirSync(`${ROOT}/assets`).filter((name) => name.startsWith('ui-messages-'));

async function ready(page: Page) {
  await page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
}

/** Whether a worker controls the page and its cache holds every address in `paths`. */
function cached(page: Page, paths: string[]): Promise<boolean> {
  return page.evaluate(async (wanted) => {
    if (!navigator.serviceWorker.controller) return false;
    const name = (await caches.keys()).find((key) => key.startsWith('brindlemar-shell-'));
    if (!name) return false;
    const cache = await caches.open(name);
    const found = await Promise.all(wanted.map((path) => cache.match(new URL(path, location.href).href)));
    return found.every(Boolean);
  }, paths);
}

// The page's own wait cannot be used here: it takes a pending promise for a
// true answer and stops at once.
async function waitForCached(page: Page, paths: string[]) {
  await expect.poll(() => cached(page, paths), { timeout: 30_000, interval: 100 }).toBe(true);
}

/** Serves the build, visits it once and waits until the worker has cached the shell, every catalog and what the page loaded. */
async function firstVisit(): Promise<{ page: Page; origin: string; errors: string[] }> {
  server = await startStaticServer(ROOT, 0);
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launchChromium();
  const page = await (await browser.newContext()).newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`);
  await ready(page);
  const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname).filter((path) => path.startsWith('/assets/')));
  await waitForCached(page, ['./', ...loaded, ...catalogChunks.map((name) => `./assets/${name}`)]);
  return { page, origin, errors };
}

test('after one visit the app starts offline, switches language and reopens the Library document', async () => {
  expect(catalogChunks.length).toBeGreaterThanOrEqual(5);
  const { page, errors } = await firstVisit();
  const draft = await page.evaluate(() => window.brindlemar.createBrowserDraft('Trip notes.md', '# Trip notes\n\nWritten before going offline.\n'));
  expect(draft).toMatchObject({ ok: true, path: 'web:/Browser Library/Drafts/Trip notes.md' });

  await server!.stop();
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Trip notes');
  expect(await page.evaluate(() => window.brindlemar.readFile('web:/Browser Library/Drafts/Trip notes.md'))).toMatchObject({
    ok: true,
    content: '# Trip notes\n\nWritten before going offline.\n',
  });

  await page.selectOption('#app-language', 'de');
  await page.waitForFunction(() => document.documentElement.lang.startsWith('de') && document.getElementById('btn-commands-label')?.textContent === 'Befehle');
  expect(errors).toEqual([]);
});

test('once visited, a server error shows the cached app, a 404 stays a 404, and a stopped server still starts any page', async () => {
  const { page, origin, errors } = await firstVisit();
  server!.failWith(503);
  expect((await page.goto(`${origin}/`))?.status()).toBe(200);
  await ready(page);
  server!.failWith(404);
  expect((await page.goto(`${origin}/`))?.status()).toBe(404);
  server!.failWith(null);
  await server!.stop();
  await page.goto(`${origin}/?lang=fr`);
  await ready(page);
  await page.waitForFunction(() => document.documentElement.lang.startsWith('fr'));
  expect(errors).toEqual([]);
});
