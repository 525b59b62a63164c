// Notes the visual editor cannot take in a few seconds open in the source
// view with a word on why, and the keys typed on them reach the text.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { openEditorPage, openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let page: Page;
const errors: string[] = [];

interface Fixture {
  shell: { text: string; notices: string[] };
  open(text: string): Promise<void>;
  controller: { getMarkdown(): string; isSourceMode: boolean; setSourceMode(on: boolean): Promise<boolean> };
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 1000, height: 800 } });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

beforeEach(async () => {
  errors.length = 0;
  await page?.close();
  page = await openEditorPage(context, site.origin, errors);
});

const open = (text: string) => page.evaluate((value) => (window as never as Record<'editorFixture', Fixture>).editorFixture.open(value), text);
const shell = () => page.evaluate(() => (window as never as Record<'editorFixture', Fixture>).editorFixture.shell);

const heavyNotes: [string, string, string][] = [
  ['20,000 nested quotes', `Start here.\n\n${'>'.repeat(20_000)} deep\n`, 'workflow.sourceViewNesting'],
  ['a 300-level list', `Start here.\n\n${Array.from({ length: 300 }, (_, level) => `${'  '.repeat(level)}- item ${level}`).join('\n')}\n`, 'workflow.sourceViewNesting'],
  ['300 KB of brackets', `Start here.\n\n${'[a]( [b] '.repeat(33_000)}\n`, 'workflow.sourceViewBrackets'],
  ['a 5 MB paragraph', `Start here.\n\n${'word '.repeat(1_000_000)}\n`, 'workflow.sourceViewSize'],
  ['a 200 KB line', `Start here.\n\n${'word '.repeat(40_000)}\n`, 'workflow.sourceViewLine'],
];

test.each(heavyNotes)('%s: opens in the source view with its notice, and typed keys reach the text', async (_, text, notice) => {
  await open(text);
  // The source view shows at once (no reader first): a press on its first line, then real keys.
  const box = await (await page.waitForSelector('#source-editor:not([hidden]) .cm-line', { timeout: 60_000 })).boundingBox();
  await page.mouse.click(box!.x + 2, box!.y + box!.height / 2);
  await page.keyboard.press('Home');
  await page.keyboard.type('Typed ', { delay: 0 });
  await expect.poll(async () => (await shell()).text, { timeout: 60_000 }).toBe(`Typed ${text}`);
  expect((await shell()).notices).toEqual([notice]);

  // The visual view is refused with the same word; a note it takes opens there again.
  const stays = await page.evaluate(async () => {
    const { controller } = (window as never as Record<'editorFixture', Fixture>).editorFixture;
    await controller.setSourceMode(false);
    return controller.isSourceMode;
  });
  expect(stays).toBe(true);
  expect((await shell()).notices).toEqual([notice, notice]);
  await open('# Plain\n\nA short note.\n');
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]', { timeout: 60_000 });
  await expect.poll(() => page.evaluate(() => (window as never as Record<'editorFixture', Fixture>).editorFixture.controller.isSourceMode)).toBe(false);
  expect(errors).toEqual([]);
}, 240_000);
