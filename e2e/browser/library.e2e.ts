// The Browser Library in a real browser: where it keeps its files, and what
// survives a reload.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

const HIDE_ORIGIN_PRIVATE_STORE = () => {
  Object.defineProperty(StorageManager.prototype, 'getDirectory', { value: undefined, configurable: true });
};

async function ready(page: LightSession['page']) {
  await page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
}

test('the Library lives in the origin-private file system and leaves no probe file', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  expect(await page.evaluate(() => window.brindlemar.getBrowserLibraryStatus())).toEqual({ kind: 'opfs', durable: true });
  const draft = await page.evaluate(() => window.brindlemar.createBrowserDraft('Plan.md', '# Plan'));
  expect(draft).toEqual({ ok: true, path: 'web:/Browser Library/Drafts/Plan.md', storage: 'opfs' });
  const stored = await page.evaluate(async () => {
    const names: string[] = [];
    const walk = async (folder: FileSystemDirectoryHandle, prefix: string) => {
      for await (const [name, child] of (folder as unknown as { entries(): AsyncIterable<[string, FileSystemHandle]> }).entries()) {
        if (child.kind === 'directory') await walk(child as FileSystemDirectoryHandle, `${prefix}${name}/`);
        else names.push(prefix + name);
      }
    };
    await walk(await navigator.storage.getDirectory(), '');
    return names;
  });
  expect(stored).toEqual(['Brindlemar/Drafts/Plan.md']);
});

test('without the origin-private store a draft is kept in IndexedDB across a reload', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(HIDE_ORIGIN_PRIVATE_STORE);
  await page.reload();
  await ready(page);
  expect(await page.evaluate(() => window.brindlemar.getBrowserLibraryStatus())).toEqual({ kind: 'indexeddb', durable: true });
  const path = await page.evaluate(async () => {
    const draft = await window.brindlemar.createBrowserDraft('Kept.md', '# Kept');
    return draft.ok ? draft.path : draft.error;
  });
  await page.reload();
  await ready(page);
  expect(await page.evaluate((draft) => window.brindlemar.readFile(draft), path)).toEqual({ ok: true, content: '# Kept', storage: 'indexeddb' });
  expect(await page.evaluate(() => window.brindlemar.searchWorkspace('web:/Browser Library', 'kept', 0))).toEqual([
    { path: 'web:/Browser Library/Drafts/Kept.md', name: 'Kept.md', line: 1, snippet: '# Kept' },
  ]);
});
