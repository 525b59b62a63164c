// The find bar's marking and the palette's inert page in a real browser:
// jsdom has neither CSS highlights nor `inert`.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'find.vite.config.ts'));
  page = await (await site.browser.newContext()).newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.origin}/find.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

interface FoundText {
  count: string;
  marked: string[];
  active: string[];
}

const find = (html: string, query: string): Promise<FoundText> =>
  page.evaluate(([markup, text]) => (window as unknown as { findFixture: { find(h: string, q: string): FoundText } }).findFixture.find(markup, text), [html, query]);

test('a letter that occurs 3,000 times marks 2,000 and shows position 1 of 2,000', async () => {
  const paragraphs = Array.from({ length: 30 }, () => `<p>${'q '.repeat(100)}</p>`).join('');
  const found = await find(paragraphs, 'Q');
  expect(found.marked).toHaveLength(2000);
  expect(found.count).toBe('1 of 2,000');
  expect(found.active).toEqual(['q']);
});

test('a word split by bold is one match; no match crosses table cells or paragraphs', async () => {
  expect((await find('<p>Brind<strong>le</strong>mar and <em>brindlemar</em></p>', 'brindlemar')).marked).toEqual(['Brindlemar', 'brindlemar']);
  const table = await find('<table><tr><td>red</td><td>fish</td></tr></table><p>red</p><p>fish</p>', 'redfish');
  expect(table.marked).toEqual([]);
  expect(table.count).toBe('No results');
});

test('the palette makes the page inert while open and restores each element’s own flag', async () => {
  const inert = () =>
    page.evaluate(() => ['titlebar', 'editor-wrap', 'already-inert', 'findbar'].map((id) => (document.getElementById(id) as HTMLElement).inert));
  await page.click('#btn-commands');
  await page.waitForSelector('#command-palette-overlay:not([hidden])');
  expect(await inert()).toEqual([true, true, true, true]);
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.closest('#command-palette') !== null)).toBe(true);
  await page.keyboard.press('Escape');
  expect(await inert()).toEqual([false, false, true, false]);
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('btn-commands');
  expect(errors).toEqual([]);
});
