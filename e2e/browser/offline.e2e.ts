// The browser edition offline: one visit caches the shell, every interface
// language, what the page loaded and then every other part of the app; with
// the server gone the app still starts, switches language, reopens the
// Library's document and uses the parts that first visit never loaded, and a
// part still missing says so. Warming stays within its limits, and a broken
// update never replaces a working version.
import type { AddressInfo } from 'node:net';
import { cpSync, mkdtempSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { startStaticServer } from '../../scripts/static-server.mjs';
import { launchChromium } from './harness';

type StaticServer = Awaited<ReturnType<typeof startStaticServer>>;

let server: StaticServer | undefined;
let other: StaticServer | undefined;
let browser: Browser | undefined;
let copy: string | undefined;
afterEach(async () => {
  await browser?.close();
  for (const each of [server, other]) if (each?.listening) await each.stop();
  if (copy) rmSync(copy, { recursive: true, force: true });
  other = copy = undefined;
});

const ROOT = 'build/web-dist';
const catalogChunks = readdirSync(`${ROOT}/assets`).filter((name) => name.startsWith('ui-messages-'));

/** Every file of the build below `root` but the worker's own scripts, as "./…" addresses. */
const partsOf = (root: string) =>
  readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && !['sw.js', 'sw-version.js'].includes(entry.name))
    .map((entry) => `./${relative(root, join(entry.parentPath, entry.name))}`);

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
// true answer and stops at once. Caching every part of the build, a few files
// at a time, took over 30 s on two busy cores.
async function waitForCached(page: Page, paths: string[]) {
  await expect.poll(() => cached(page, paths), { timeout: 120_000, interval: 100 }).toBe(true);
}

const originOf = (running: StaticServer) => `http://127.0.0.1:${(running.address() as AddressInfo).port}`;

/** Serves `root`, visits it once and waits until the worker has cached the shell, every catalog and what the page loaded. */
async function firstVisit(root = ROOT): Promise<{ page: Page; origin: string; errors: string[] }> {
  server = await startStaticServer(root, 0);
  const origin = originOf(server);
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

test('once visited, the app starts from the cache while the network does not answer at all', async () => {
  const { page, origin, errors } = await firstVisit();
  server!.hang(true);
  // Without an answer from the network the load would never finish.
  await page.goto(`${origin}/?lang=de`);
  await ready(page);
  await page.waitForFunction(() => document.documentElement.lang.startsWith('de'));
  expect(errors).toEqual([]);
});

test('a warming message reaches the server for its first 80 addresses only, and never another origin', async () => {
  const { page, origin } = await firstVisit();
  other = await startStaticServer(ROOT, 0);
  const asked = { own: [] as string[], other: [] as string[] };
  server!.on('request', (request) => request.url?.includes('warm=') && asked.own.push(request.url));
  other.on('request', (request) => asked.other.push(request.url ?? ''));
  // Every third address is of the other origin; the query makes each one a new address of a real file.
  const urls = Array.from({ length: 120 }, (_, index) => `${index % 3 === 0 ? originOf(other!) : origin}/mark.svg?warm=${index}`);
  const warm = (list: string[]) => page.evaluate((sent) => navigator.serviceWorker.controller!.postMessage({ type: 'WARM_CACHE', urls: sent }), list);
  const ownFirst = urls.slice(0, 80).filter((url) => url.startsWith(origin));
  await warm(urls);
  await waitForCached(page, ownFirst);
  // Addresses past the limit would have been asked for with the others: one
  // more message, answered after them, shows every request has arrived.
  await warm([`${origin}/mark.svg?warm=last`]);
  await waitForCached(page, [`${origin}/mark.svg?warm=last`]);
  expect(asked.own.sort()).toEqual([...ownFirst.map((url) => url.slice(origin.length)), '/mark.svg?warm=last'].sort());
  expect(asked.other).toEqual([]);
});

test('an update whose offline list names a missing file never takes over; the old version keeps serving offline', async () => {
  copy = mkdtempSync(join(tmpdir(), 'brindlemar-offline-'));
  cpSync(ROOT, copy, { recursive: true });
  const { page, errors } = await firstVisit(copy);
  const before = await page.evaluate(() => caches.keys());

  writeFileSync(
    join(copy, 'sw-version.js'),
    `self.BRINDLEMAR_CACHE_REVISION = "broken";\nself.BRINDLEMAR_OFFLINE_ASSETS = ["./assets/missing-00000000.js"];\n`,
  );
  const update = await page.evaluate(async () => {
    const registration = (await navigator.serviceWorker.getRegistration())!;
    const states: string[] = [];
    const settled = new Promise<void>((done) =>
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing!;
        worker.addEventListener('statechange', () => {
          states.push(worker.state);
          if (worker.state === 'redundant' || worker.state === 'activated') done();
        });
      }),
    );
    await registration.update().catch(() => undefined);
    await settled;
    return { states, active: registration.active?.state, waiting: registration.waiting };
  });
  expect(update).toEqual({ states: ['redundant'], active: 'activated', waiting: null });
  expect(await page.evaluate(() => caches.keys())).toEqual(expect.arrayContaining(before));

  await server!.stop();
  await page.reload();
  await ready(page);
  await page.waitForSelector('#editor h1');
  expect(errors).toEqual([]);
});

/** A draft that uses the parts a first visit does not load (formulas, a diagram), shown after a reload. */
async function openPartsDraft(page: Page) {
  const draft = await page.evaluate(() => window.brindlemar.createBrowserDraft('Parts.md', '# Parts\n\nEuler: $e^{i\\pi}+1=0$\n\n```mermaid\ngraph TD\n  Start --> Stop\n```\n'));
  expect(draft).toMatchObject({ ok: true });
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Parts');
}

test('after a first visit that showed only the welcome page, every part of the app works offline', async () => {
  const { page, errors } = await firstVisit();
  await page.context().addInitScript(() => Object.defineProperty(window, 'showSaveFilePicker', { value: undefined, configurable: true }));
  await waitForCached(page, partsOf(ROOT));
  await server!.stop();
  await page.reload();
  await ready(page);
  await openPartsDraft(page);

  // Formula typesetting and the diagrams module.
  await page.waitForSelector('#editor .katex');
  await page.waitForSelector('#editor figure.mermaid-diagram[data-brindlemar-mermaid="rendered"] svg');
  // HTML export, which renders the page again with its own typesetter.
  await page.keyboard.press('Control+e');
  await expect.poll(() => page.textContent('#status-flash')).toBe('Portable HTML → Parts.html');
  const exported = await page.evaluate(() => window.brindlemar.readFile('web:/Browser Library/Saved/Parts.html'));
  expect(exported.ok && exported.content).toContain('class="katex"');
  // The Themes dialog.
  await page.click('#status-theme');
  await page.waitForSelector('#theme-studio-overlay:not([hidden])');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#theme-studio-overlay', { state: 'hidden' });
  // The source view's Markdown highlighting draws the heading bold.
  await page.keyboard.press('Control+/');
  await expect
    .poll(() =>
      page.evaluate(() => {
        const line = [...document.querySelectorAll('#source-editor:not([hidden]) .cm-line')].find((each) => each.textContent === '# Parts');
        return line ? [...line.querySelectorAll('span')].some((span) => getComputedStyle(span).fontWeight === '700') : false;
      }),
    )
    .toBe(true);
  expect(await page.textContent('#status-flash')).not.toContain('offline');
  expect(errors).toEqual([]);
});

test('offline, a part the cache still lacks says so instead of doing nothing', async () => {
  copy = mkdtempSync(join(tmpdir(), 'brindlemar-offline-'));
  cpSync(ROOT, copy, { recursive: true });
  // The Themes dialog's part is gone from the server, so the worker cannot cache it.
  const studio = partsOf(copy).find((part) => /\/theme-studio-[0-9a-f]+\.js$/.test(part))!;
  unlinkSync(join(copy, studio));
  const { page } = await firstVisit(copy);
  await waitForCached(page, partsOf(copy));
  await server!.stop();
  await page.reload();
  await ready(page);
  await page.waitForSelector('#editor h1');
  await page.click('#status-theme');
  await expect.poll(() => page.textContent('#status-flash')).toBe('This part of Brindlemar is not available offline yet');
});

test('offline, a diagram and an HTML export whose parts the cache lacks say so, and nothing of the failed fetch', async () => {
  copy = mkdtempSync(join(tmpdir(), 'brindlemar-offline-'));
  cpSync(ROOT, copy, { recursive: true });
  // The diagram renderer's part and the exports' renderer are gone from the server.
  const gone = partsOf(copy).filter((part) => /\/(mermaid\.core|render)-[0-9a-f]+\.js$/.test(part));
  expect(gone).toHaveLength(2);
  for (const part of gone) unlinkSync(join(copy, part));
  const { page } = await firstVisit(copy);
  await page.context().addInitScript(() => Object.defineProperty(window, 'showSaveFilePicker', { value: undefined, configurable: true }));
  await waitForCached(page, partsOf(copy));
  await server!.stop();
  await page.reload();
  await ready(page);
  await openPartsDraft(page);

  const missing = 'This part of Brindlemar is not available offline yet';
  await expect
    .poll(() => page.textContent('#editor figure.mermaid-diagram[data-brindlemar-mermaid="error"] .mermaid-status'), { timeout: 45_000 })
    .toBe(`Diagram renderer unavailable: ${missing}`);
  await page.keyboard.press('Control+e');
  await expect.poll(() => page.textContent('#status-flash'), { timeout: 45_000 }).toBe(`Export failed: ${missing}`);
  expect(await page.textContent('body')).not.toContain('Failed to fetch');
});
