// The browser edition walked through as a user: the first visit installs the
// offline worker; drafts are made, saved and kept in the Library's history;
// with the server gone the app starts from the worker's cache, keeps saving,
// switches language and restores an earlier version. Without lasting storage
// a draft is temporary until downloaded, and files launched with the page
// open in launch order.
import type { AddressInfo } from 'node:net';
import { readFileSync } from 'node:fs';
import { afterEach, expect, test } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { startStaticServer } from '../../scripts/static-server.mjs';
import { launchChromium } from './harness';

type StaticServer = Awaited<ReturnType<typeof startStaticServer>>;

let server: StaticServer | undefined;
let browser: Browser | undefined;
afterEach(async () => {
  await browser?.close();
  if (server?.listening) await server.stop();
});

// Every step waits on a busy machine.
const PATIENCE = { timeout: 90_000 };
const DRAFT = 'web:/Browser Library/Drafts/Trip notes.md';

/** The history members as the source-safety panel calls them. */
interface HistoryHost {
  listDocumentVersions(path: string): Promise<{ id: string; bytes: number }[]>;
  readDocumentVersion(path: string, id: string): Promise<{ contents: string }>;
  restoreDocumentVersion(path: string, id: string, expectedCurrentSha256: string): Promise<unknown>;
  documentContentHash(path: string): Promise<string>;
  readFile(path: string): Promise<{ ok: boolean; content?: string }>;
}

interface Visit {
  context: BrowserContext;
  page: Page;
  origin: string;
  errors: string[];
}

/** A fresh profile visiting the served build, with `init` run before the page's scripts. */
async function visit(init?: () => void): Promise<Visit> {
  server = await startStaticServer('build/web-dist', 0);
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1300, height: 800 }, acceptDownloads: true });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`);
  await started(page);
  return { context, page, origin, errors };
}

/** Start-up has run every step. */
async function started(page: Page) {
  await page.waitForSelector('#app[data-brin-started="true"]', { state: 'attached', ...PATIENCE });
}

const text = (page: Page, selector: string) => page.evaluate((chosen) => document.querySelector(chosen)?.textContent ?? null, selector);
const waitForText = (page: Page, selector: string, wanted: string) =>
  page.waitForFunction(([chosen, value]) => document.querySelector(chosen)?.textContent === value, [selector, wanted] as const, PATIENCE);

/** Opens a new document from the sidebar's add menu and types `lines` into the editor. */
async function writeNewDocument(page: Page, lines: string[]) {
  await page.click('#sidebar-add', PATIENCE);
  await page.click('#sidebar-add-menu [data-sidebar-action="new"]', PATIENCE);
  await page.click('#editor', PATIENCE);
  await page.waitForSelector('#editor .ProseMirror[contenteditable=true]', PATIENCE);
  for (const [index, line] of lines.entries()) {
    if (index > 0) await page.keyboard.press('Enter');
    await page.keyboard.type(line);
  }
}

test('first visit, Library, drafts, saving, history, and the same app offline', async () => {
  const { page, errors } = await visit();

  // 1. The worker takes control of the first visit.
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, PATIENCE);

  // 2. A private draft with no folder open: the Browser Library and its note, a dated draft.
  await page.click('#browser-new-markdown', PATIENCE);
  const today = await page.evaluate(() => {
    const now = new Date();
    return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
  });
  await waitForText(page, '#title-name', `Untitled-${today}.md`);
  await waitForText(page, '#editor h1', `Untitled-${today}`);
  // The sidebar reads the Library after the draft shows.
  await expect.poll(() => text(page, '#file-tree'), PATIENCE).toContain('Browser Library');
  await expect.poll(() => text(page, '#browser-storage-location'), PATIENCE).toContain('Private on-device browser storage.');

  // 3. A new document is named by its heading and saved soon after typing stops.
  await writeNewDocument(page, ['# Trip notes', 'Ferry at nine, then the lighthouse.']);
  await waitForText(page, '#title-name', 'Trip notes.md');
  await waitForText(page, '#browser-save-state', 'Saved on this device');
  await page.click('#file-tree .tree-label.dir >> text=Drafts', PATIENCE);
  await page.waitForSelector('#file-tree .tree-label >> text=Trip notes.md', PATIENCE);

  // 4. Ctrl+S saves at once; the history keeps the earlier text.
  await page.click('#editor p', PATIENCE);
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Second paragraph added later.');
  await page.keyboard.press('Control+s');
  await waitForText(page, '#status-flash', 'Saved privately on this device');
  const earlier = '# Trip notes\n\nFerry at nine, then the lighthouse.\n';
  const saved = `${earlier}\nSecond paragraph added later.\n`;
  const history = await page.evaluate(async (path) => {
    const host = window.brindlemar as unknown as HistoryHost;
    const versions = await host.listDocumentVersions(path);
    return Promise.all(versions.map(async (version) => (await host.readDocumentVersion(path, version.id)).contents));
  }, DRAFT);
  expect(history).toContain(earlier);
  expect(await page.evaluate((path) => window.brindlemar.readFile(path), DRAFT)).toMatchObject({ ok: true, content: saved });

  // 5. Offline: the app starts from the worker's cache and reopens the draft clean.
  // Once the page and everything it loaded are in the worker's cache.
  const pageCached = () =>
    page.evaluate(async () => {
      const name = (await caches.keys()).find((key) => key.startsWith('brindlemar-shell-'));
      if (!name) return false;
      const cache = await caches.open(name);
      const loaded = performance.getEntriesByType('resource').map((entry) => entry.name).filter((url) => new URL(url).pathname.startsWith('/assets/'));
      return (await Promise.all([location.href, ...loaded].map((url) => cache.match(url)))).every(Boolean);
    });
  await expect.poll(pageCached, PATIENCE).toBe(true);
  await server!.stop();
  await page.reload();
  await started(page);
  await waitForText(page, '#title-name', 'Trip notes.md');
  expect(await page.evaluate(() => document.getElementById('title-dirty')?.hidden)).toBe(true);
  expect(await page.evaluate(() => document.querySelector('#editor')?.textContent)).toContain('Second paragraph added later.');
  // A closed folder's entries are drawn when it is opened.
  await page.click('#file-tree .tree-label.dir >> text=Drafts', PATIENCE);
  await expect.poll(() => text(page, '#file-tree'), PATIENCE).toContain('Trip notes.md');
  expect(await text(page, '#file-tree')).toContain(`Untitled-${today}.md`);
  // Typing still saves.
  await page.click('#editor p >> nth=1', PATIENCE);
  await page.waitForSelector('#editor .ProseMirror[contenteditable=true]', PATIENCE);
  await page.keyboard.press('End');
  await page.keyboard.type(' Written offline.');
  const offline = `${earlier}\nSecond paragraph added later. Written offline.\n`;
  await expect.poll(() => page.evaluate((path) => window.brindlemar.readFile(path), DRAFT), PATIENCE).toMatchObject({ content: offline });
  await page.selectOption('#app-language', 'de');
  await waitForText(page, '#btn-commands-label', 'Befehle');
  await page.selectOption('#app-language', 'en');
  await waitForText(page, '#btn-commands-label', 'Commands');

  // 6. Restoring a version, as the source-safety panel does: a stale hash changes nothing.
  const restore = await page.evaluate(async ([path, wanted]) => {
    const host = window.brindlemar as unknown as HistoryHost;
    const versions = await host.listDocumentVersions(path);
    const target = versions.find((version) => version.bytes === new TextEncoder().encode(wanted).length)!;
    const refused = await host.restoreDocumentVersion(path, target.id, '0'.repeat(64)).then(
      () => 'restored',
      (error: Error) => error.message,
    );
    const untouched = (await host.readFile(path)).content;
    await host.restoreDocumentVersion(path, target.id, await host.documentContentHash(path));
    const after = await host.listDocumentVersions(path);
    const newest = (await host.readDocumentVersion(path, after[0].id)).contents;
    return { refused, untouched, newest, content: (await host.readFile(path)).content };
  }, [DRAFT, earlier] as const);
  expect(restore).toEqual({
    refused: 'Document changed after the restore preview; nothing was overwritten',
    untouched: offline,
    newest: offline,
    content: earlier,
  });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitForText(page, '#status-flash', 'Reloaded external changes');
  await page.waitForFunction(() => !document.querySelector('#editor')?.textContent?.includes('Second paragraph'), null, PATIENCE);
  expect(await page.evaluate(() => document.getElementById('title-dirty')?.hidden)).toBe(true);
  expect(errors).toEqual([]);
}, 300_000);

test('without lasting storage a draft is temporary: leaving asks first, until it is downloaded', async () => {
  const { page } = await visit(() => {
    Object.defineProperty(StorageManager.prototype, 'getDirectory', { value: undefined, configurable: true });
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  });
  await writeNewDocument(page, ['# Memo', 'Kept in memory only.']);
  await waitForText(page, '#browser-save-state', 'Temporary · download .md');
  // The draft is named from its heading as it stood when first kept: on a busy
  // machine, where each key waits for the page, that may be before "Memo" was typed.
  const name = await text(page, '#title-name');

  const questions: string[] = [];
  page.on('dialog', (dialog) => {
    questions.push(dialog.type());
    void dialog.dismiss();
  });
  await page.close({ runBeforeUnload: true });
  await expect.poll(() => questions, PATIENCE).toEqual(['beforeunload']);
  expect(page.isClosed()).toBe(false);

  const [download] = await Promise.all([page.waitForEvent('download', PATIENCE), page.click('#browser-download-markdown', PATIENCE)]);
  const markdown = readFileSync((await download.path())!, 'utf8');
  expect(markdown).toBe('# Memo\n\nKept in memory only.\n');
  expect(download.suggestedFilename()).toBe(name);
  await page.close({ runBeforeUnload: true });
  await expect.poll(() => page.isClosed(), PATIENCE).toBe(true);
  expect(questions).toEqual(['beforeunload']);
}, 240_000);

test('files launched with the page before start-up ends open in launch order', async () => {
  const { page } = await visit(() => {
    // The files the operating system would hand over, kept in a folder of the origin's private store.
    const files = (async () => {
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('launched', { create: true });
      const handles = [];
      for (const [name, body] of [['first.md', '# First\n'], ['second.md', '# Second\n']]) {
        const handle = await folder.getFileHandle(name, { create: true });
        const writable = await handle.createWritable();
        await writable.write(body);
        await writable.close();
        handles.push(handle);
      }
      return handles;
    })();
    const opened: string[] = [];
    const launch = { beforeStartUpEnded: false };
    Object.defineProperty(window, 'launchQueue', {
      value: {
        setConsumer: (consume: (params: { files: FileSystemFileHandle[] }) => void) =>
          void files.then((handles) => {
            launch.beforeStartUpEnded = document.getElementById('app')?.dataset.brinStarted !== 'true';
            consume({ files: handles });
          }),
      },
    });
    Object.defineProperty(window, '__launch', { value: { opened, launch } });
    new MutationObserver(() => {
      const name = document.getElementById('title-name')?.textContent ?? '';
      if (name.endsWith('.md') && opened.at(-1) !== name) opened.push(name);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await waitForText(page, '#editor h1', 'Second');
  const { opened, launch } = await page.evaluate(() => (window as unknown as { __launch: { opened: string[]; launch: object } }).__launch);
  expect(launch).toEqual({ beforeStartUpEnded: true });
  expect(opened.slice(-2)).toEqual(['first.md', 'second.md']);
  await expect.poll(() => text(page, '#file-tree'), PATIENCE).toContain('Launched files');
}, 240_000);
