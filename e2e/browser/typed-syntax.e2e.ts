// Markdown typed with real keys in the editor: what the editor shows
// and the text it writes keep what the user typed and what was there.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import type { EditorFixture } from './editor-fixture/editor-fixture';
import { openEditorPage, openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let page: Page;
let errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 900, height: 700 } });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

beforeEach(async () => {
  await page?.close();
  errors = [];
  page = await openEditorPage(context, site.origin, errors);
});

type FixtureWindow = Window & { editorFixture: EditorFixture };
const open = (text: string) => page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), text);
const shellText = () => page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.shell.text);
const flashes = () => page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.shell.flashes);
const shownText = () => page.evaluate(() => document.querySelector('#editor .ProseMirror')?.textContent ?? null);

const activeEditor = () => page.waitForSelector('#editor .ProseMirror[contenteditable="true"]');

/**
 * Opens `text`, puts the caret at the end of the document and types `first`
 * there; once the editor has taken over from the reader and shows it, types
 * `then` into the editor itself.
 */
async function typeAtEnd(text: string, first: string, then: string) {
  await open(text);
  await page.locator('#editor .brin-reader').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(first);
  await activeEditor();
  await expect.poll(async () => (await shownText())?.endsWith(first)).toBe(true);
  await page.keyboard.type(then);
}

test.each([
  ['Run `make\ntest`\n', ' ', 'now', 'Run `make\ntest` now\n', 'make\ntest'],
  ['`foo   bar \nbaz`\n', 'x', 'yz', '`foo   bar \nbaz`xyz\n', 'foo   bar \nbaz'],
  ['`code  \nspan`\n', ' ', 'ok', '`code  \nspan` ok\n', 'code  \nspan'],
  ['`code\\\nspan`\n', 'x', 'y', '`code\\\nspan`xy\n', 'code\\\nspan'],
])('a code span holding a line break keeps it in the view and the text when typing after it: %j', async (text, first, then, saved, code) => {
  await typeAtEnd(text, first, then);
  await expect.poll(shellText).toBe(saved);
  expect(await page.locator('#editor .ProseMirror code').evaluate((element) => element.textContent)).toBe(code);
  expect(await flashes()).toEqual([]);
  expect(errors).toEqual([]);
});

test('keys typed inside a code span holding a line break land at the caret', async () => {
  await typeAtEnd('Run `make\ntest`\n', '!', '');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.type('ab');
  await expect.poll(shellText).toBe('Run `make\ntesabt`!\n');
  expect(await page.locator('#editor .ProseMirror code').evaluate((element) => element.textContent)).toBe('make\ntesabt');
  expect(errors).toEqual([]);
});

test('a delimiter typed after an escaped one of the text stays text: the escape and the words between stay as they were', async () => {
  await typeAtEnd('Escaped a\\_b and c\\*d here.\n', ' ', 'x_y and p*q');
  await expect.poll(shellText).toBe('Escaped a\\_b and c\\*d here. x_y and p*q\n');
  expect(await page.locator('#editor .ProseMirror em').count()).toBe(0);
  expect(await flashes()).toEqual([]);
  expect(errors).toEqual([]);
});

/**
 * Opens `text`, puts the caret at the start of its last paragraph and types
 * `start` there; then, when `next` is given, presses End and Enter and types `next`.
 */
async function typeBeforeLastLine(text: string, start: string, next: string) {
  await open(text);
  await page.locator('#editor .brin-reader > p').last().click();
  await page.keyboard.press('Home');
  await page.keyboard.type(start);
  await activeEditor();
  if (!next) return;
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type(next);
}

test.each([
  ['Intro\n\nfirst\n', '1) ', 'second', 'Intro\n\n1) first\n2) second\n', 1],
  ['Intro\n\nthird\n', '3. ', 'fourth', 'Intro\n\n3. third\n4. fourth\n', 1],
  // Another delimiter after a list starts another list, the same one continues it.
  ['1. a\n\nb\n', '2) ', '', '1. a\n\n2) b\n', 2],
  ['1) a\n\nb\n', '2) ', '', '1) a\n2) b\n', 1],
])('a numbered list typed with either delimiter is written with it: %j, %j typed before its last line', async (text, start, next, saved, lists) => {
  await typeBeforeLastLine(text, start, next);
  await expect.poll(shellText).toBe(saved);
  expect(await page.locator('#editor .ProseMirror > ol').count()).toBe(lists);
  expect(await flashes()).toEqual([]);
  expect(errors).toEqual([]);
});

test.each([
  ['See the [manual]\n\n[manual]: https://example.org/m\n', 'See the [manual] and more.\n\n[manual]: https://example.org/m\n'],
  ['See [the guide][g]\n\n[g]: https://example.org/g\n', 'See [the guide][g] and more.\n\n[g]: https://example.org/g\n'],
  ['See the [manual]\n\n[manual]: /m "The manual"\n', 'See the [manual] and more.\n\n[manual]: /m "The manual"\n'],
])('a space typed after a reference link, a pause until it is written, then words: all saved in the paragraph: %j', async (text, saved) => {
  await typeAtEnd(text, ' ', '');
  await expect.poll(shellText).not.toBe(text);
  await page.keyboard.type('and more.');
  await expect.poll(shellText).toBe(saved);
  expect(await flashes()).toEqual([]);
  expect(errors).toEqual([]);
});


/** The text and address of each link `root` shows. */
const linksShown = (root: string) =>
  page.locator(`${root} a`).evaluateAll((links) => links.map((link) => ({ text: link.textContent, href: link.getAttribute('href') })));

test.each([
  ['Visit https://example.org\n', '/', 'docs', 'Visit https://example.org/docs\n', 'https://example.org/docs'],
  ['Visit https://example.org\n', ' ', 'now', 'Visit https://example.org now\n', 'https://example.org'],
])('text typed against a bare address with no space is more of the address, in the view, the file and the file reopened: %j, %j %j', async (text, first, then, saved, address) => {
  await typeAtEnd(text, first, then);
  await expect.poll(shellText).toBe(saved);
  expect(await linksShown('#editor .ProseMirror')).toEqual([{ text: address, href: address }]);
  // Reopened in a new page, as the file is read the next time.
  await page.close();
  page = await openEditorPage(context, site.origin, errors);
  await open(saved);
  await page.locator('#editor .brin-reader').click();
  await activeEditor();
  await expect.poll(() => linksShown('#editor .ProseMirror')).toEqual([{ text: address, href: address }]);
  expect(await flashes()).toEqual([]);
  expect(errors).toEqual([]);
});
