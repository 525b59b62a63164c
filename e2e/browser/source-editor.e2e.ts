// The source editor on a long document in a real browser: far down the text
// is coloured once it scrolls into view, typed text lands at the caret and
// nowhere else, undo takes it back, the shell gets the text, and the caret
// holds still while keys come and blinks again once they pause.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { openEditorPage, openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let page: Page;
const errors: string[] = [];

interface FixtureWindow {
  editorFixture: {
    shell: { text: string };
    controller: {
      getMarkdown(): string;
      requestEditing(intent: null): Promise<unknown>;
      setSourceMode(on: boolean): Promise<boolean>;
      getSourceSelection(): { start: number; end: number } | null;
      revealSourceRange(start: number, end?: number): Promise<boolean>;
      searchSource(query: string, direction?: string): { current: number; total: number };
      navigateToHeading(index: number): void;
    };
    open(text: string): Promise<void>;
  };
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 1000, height: 800 } });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

const SECTIONS = 400;
/** About 200 KB: a title, then sections of prose, a list, code and a quote. */
const text = [
  '# The title\n\nFirst paragraph.\n',
  ...Array.from(
    { length: SECTIONS },
    (_, section) =>
      `## Section ${section}\n\nProse of section ${section}, ${'ordinary words that wrap over a few lines, '.repeat(6)}with *emphasis*.\n\n` +
      `- item ${section} one\n- item ${section} two\n\n` +
      '```js\nconst n = ' + section + ';\n```\n\n' +
      `> quoted ${section}\n`,
  ),
].join('\n');

const fixture = <T>(run: (fixture: FixtureWindow['editorFixture']) => T) =>
  page.evaluate(`(${run.toString()})(window.editorFixture)`) as Promise<Awaited<T>>;
const markdown = () => fixture((f) => f.controller.getMarkdown());
/** The text typed just before `line`, checking that the rest of the document is as it was opened. */
const typedBefore = async (line: string) => {
  const now = await markdown();
  const at = text.indexOf(line);
  const typed = now.slice(at, at + now.length - text.length);
  expect(now).toBe(text.slice(0, at) + typed + text.slice(at));
  return typed;
};
const caretAnimation = () => page.evaluate(() => getComputedStyle(document.querySelector('#source-editor .cm-cursorLayer')!).animationName);

beforeEach(async () => {
  await page?.close();
  errors.length = 0;
  page = await openEditorPage(context, site.origin, errors);
  await page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), text);
  await fixture((f) => f.controller.requestEditing(null));
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]', { timeout: 60_000 });
  await fixture((f) => f.controller.setSourceMode(true));
  await page.waitForSelector('#source-editor .cm-content');
}, 120_000);

test('far down: the heading is coloured once in view, typing lands at the caret, undo takes it back, the shell gets the text', async () => {
  const last = `## Section ${SECTIONS - 1}`;
  await fixture((f) => f.controller.navigateToHeading(400));
  expect(await fixture((f) => f.controller.getSourceSelection())).toEqual({ start: text.indexOf(last), end: text.indexOf(last) });
  // The default highlight style draws headings bold.
  await expect
    .poll(() =>
      page.evaluate((heading) => {
        const line = [...document.querySelectorAll('#source-editor .cm-line')].find((each) => each.textContent === heading);
        return line ? [...line.querySelectorAll('span')].some((span) => getComputedStyle(span).fontWeight === '700') : false;
      }, last),
    )
    .toBe(true);

  // The caret's animation right after each key's change: the editor applies
  // the typed text in a microtask of the key's own input event, before this one.
  await page.evaluate(() => {
    const seen: string[] = ((window as unknown as { caretWhileTyping: string[] }).caretWhileTyping = []);
    document.addEventListener('input', () => queueMicrotask(() => seen.push(getComputedStyle(document.querySelector('#source-editor .cm-cursorLayer')!).animationName)), true);
  });
  const word = 'Far ';
  await page.keyboard.type(word);
  const typed = text.replace(last, `${word}${last}`);
  await expect.poll(markdown).toBe(typed);
  // The caret holds still while keys come, and blinks again once they pause.
  expect(await page.evaluate(() => (window as unknown as { caretWhileTyping: string[] }).caretWhileTyping)).toEqual(['none', 'none', 'none', 'none']);
  await expect.poll(caretAnimation).toMatch(/^cm-blink2?$/);
  await expect.poll(() => fixture((f) => f.shell.text)).toBe(typed);

  // Keys that came close together are taken back by one press, keys further
  // apart by one press each: every press takes back the end of what was
  // typed, and at most one press per key brings back the text as it was.
  let left = word;
  for (let presses = 1; left !== ''; presses += 1) {
    expect(presses, `still "${left}" after as many presses as keys`).toBeLessThanOrEqual(word.length);
    const before = left;
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (left = await typedBefore(last)) !== before).toBe(true);
    expect(before.startsWith(left), `"${left}" after "${before}"`).toBe(true);
  }
  expect(await markdown()).toBe(text);
  await expect.poll(() => fixture((f) => f.shell.text)).toBe(text);
  expect(errors).toEqual([]);
});

test('a match found far down is selected and typing replaces just that match', async () => {
  const found = await fixture((f) => f.controller.searchSource('quoted 377'));
  expect(found).toEqual({ current: 1, total: 1 });
  await page.keyboard.type('cited 377');
  expect(await markdown()).toBe(text.replace('> quoted 377', '> cited 377'));
  expect(errors).toEqual([]);
});

test('in a text with CR LF line breaks a range of the text is selected as given, read back the same, and typing replaces just it', async () => {
  const crlf = '# Plan\r\n\r\nFirst line.\r\n\r\nLast line here.\r\n';
  await page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), crlf);
  const start = crlf.indexOf('line here');
  await page.evaluate(([from, to]) => (window as unknown as FixtureWindow).editorFixture.controller.revealSourceRange(from, to), [start, start + 4]);
  expect(await fixture((f) => f.controller.getSourceSelection())).toEqual({ start, end: start + 4 });
  await page.keyboard.type('words');
  await expect.poll(markdown).toBe(crlf.replace('line here', 'words here'));
  expect(errors).toEqual([]);
});
