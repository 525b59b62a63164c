// The private folder's browser adapter on the origin-private file system of
// Debian's Chromium: Web Locks keep two creates of one file apart.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let page: Page;

interface Fixture {
  concurrentCreates(): Promise<{ outcomes: string[]; stored: number[]; listed: string[] }>;
  roundTrip(): Promise<{ content: string; listed: string[] }>;
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'private-folder.vite.config.ts'));
  page = await (await site.browser.newContext()).newPage();
  await page.goto(`${site.origin}/private-folder.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

test('two creates of one file at once give one file and one refusal', async () => {
  const result = await page.evaluate(() => (window as unknown as { privateFolderFixture: Fixture }).privateFolderFixture.concurrentCreates());
  expect(result).toEqual({ outcomes: ['created', 'The private-folder file already exists'], stored: [1], listed: ['.p/manifest.json'] });
});

test('a folder on the origin-private file system is created, written and read back', async () => {
  const result = await page.evaluate(() => (window as unknown as { privateFolderFixture: Fixture }).privateFolderFixture.roundTrip());
  expect(result).toEqual({ content: '# Plan\n', listed: ['.brindlemar-private/manifest.json', '.brindlemar-private/objects/<id>/<id>.spx'] });
});
