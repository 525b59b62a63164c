// The visual editor on a long document in a real browser. Blocks far from
// view are not rendered until they come near; wherever the user goes, a
// click puts the caret in the element under the pointer, typed text lands
// there, keys and selections move through blocks that were not rendered, and
// nothing on screen moves while the user types.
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
    controller: {
      getMarkdown(): string;
      requestEditing(intent: null): Promise<unknown>;
      navigateToHeading(index: number): void;
      replaceInPlace(text: string): Promise<void>;
    };
    open(text: string): Promise<void>;
    find(query: string): { current: number; total: number };
  };
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 1000, height: 800 } });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

/** A long document of varied blocks; every block's text is unique. */
function longDocument(bytes: number): string {
  const parts = ['# The title\n\nFirst paragraph of the document.\n'];
  for (let section = 0; parts.join('\n').length < bytes; section += 1) {
    parts.push(
      `## Section ${section}\n\nProse of section ${section}, ${'quite ordinary words that wrap over a few lines, '.repeat(3)}with *emphasis* in it.\n\n` +
        `- item ${section} one\n- item ${section} two\n\n| h${section} | k |\n| --- | --- |\n| cell ${section} | other |\n\n` +
        '```js\nconst n = ' + section + ';\n```\n\n' +
        `> quoted ${section}\n`,
    );
  }
  return parts.join('\n');
}

const text = longDocument(100_000);
const markdown = () => page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.getMarkdown());
const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

beforeEach(async () => {
  await page?.close();
  errors.length = 0;
  page = await openEditorPage(context, site.origin, errors);
  await page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), text);
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.requestEditing(null));
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]', { timeout: 60_000 });
});

/**
 * The viewport point inside the `at`-th character of `word` in the first
 * element matching `selector` that holds it, or null. Text far from view is
 * in the page but not drawn: it has no point, only a side of the view.
 */
function pointOfWord(selector: string, word: string, at = 0) {
  return page.evaluate(
    ({ css, search, index }) => {
      for (const element of document.querySelectorAll(css)) {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const found = node.textContent!.indexOf(search);
          if (found < 0) continue;
          const range = document.createRange();
          range.setStart(node, found + index);
          range.setEnd(node, found + index + 1);
          const box = range.getBoundingClientRect();
          const centre = document.caretRangeFromPoint(innerWidth / 2, innerHeight / 2);
          const below = centre !== null && range.compareBoundaryPoints(Range.START_TO_START, centre) > 0;
          return { x: box.left + 1, y: box.top + box.height / 2, drawn: box.height > 0, below };
        }
      }
      return null;
    },
    { css: selector, search: word, index: at },
  );
}

/** Scrolls with the mouse wheel, as a user does, until `word` under `selector` shows in the middle part of the window. */
async function wheelTo(selector: string, word: string) {
  await page.mouse.move(500, 400);
  // Towards text not drawn, in steps that halve each time the text is passed.
  let stride = 5_000;
  let down: boolean | null = null;
  for (let step = 0; step < 60; step += 1) {
    const point = await pointOfWord(selector, word);
    if (!point) throw new Error(`no ${word} under ${selector}`);
    if (point.drawn && point.y > 80 && point.y < 720) return;
    if (!point.drawn && down !== null && down !== point.below) stride = Math.max(400, stride / 2);
    down = point.below;
    const distance = point.drawn ? point.y - 400 : point.below ? stride : -stride;
    await page.mouse.wheel(0, Math.max(-20_000, Math.min(20_000, distance)));
    await frames();
  }
  throw new Error(`${word} never came into view`);
}

/** The top of the first element matching `selector` that holds `word`. */
const topOf = (selector: string, word: string) =>
  page.evaluate(
    ({ css, search }) => [...document.querySelectorAll(css)].find((element) => element.textContent!.includes(search))!.getBoundingClientRect().top,
    { css: selector, search: word },
  );

test.each([
  ['the first paragraph', 'p', 'First paragraph', 'FZirst paragraph'],
  ['a paragraph in the middle', 'p', 'Prose of section 70,', 'PZrose of section 70,'],
  ['a heading far down', 'h2', 'Section 150', '## SZection 150'],
  ['a list item far down', 'li', 'item 140 two', '- iZtem 140 two'],
  ['a table cell far down', 'td', 'cell 145', '| cZell 145 | other |'],
  ['a code block far down', 'pre, .cm-content', '130', 'const n = 1Z30;'],
  ['a quote far down', 'blockquote', 'quoted 160', '> qZuoted 160'],
  ['a heading back up', 'h2', 'Section 3', '## SZection 3'],
])('a click on %s puts the caret there; typed text lands there and the block stays put', async (_name, selector, word, expected) => {
  const css = `#editor .ProseMirror ${selector}`;
  if (word === 'Section 3') await wheelTo('#editor .ProseMirror h2', 'Section 120');
  await wheelTo(css, word);
  const point = (await pointOfWord(css, word, 1))!;
  await page.mouse.click(point.x, point.y);
  // Code blocks become editable views once they come near: wait for the one clicked.
  await page.waitForFunction((search) => document.getSelection()?.anchorNode?.parentElement?.closest('#editor .ProseMirror > *')?.textContent?.includes(search), word);
  const top = await topOf(css, word);
  const typed = `${word[0]}ZYX${word.slice(1)}`;
  await page.keyboard.type('Z');
  await expect.poll(markdown, { timeout: 20_000 }).toContain(expected);
  await page.keyboard.type('YX');
  await expect.poll(markdown, { timeout: 20_000 }).toContain(expected.replace('Z', 'ZYX'));
  expect((await markdown()).replace('ZYX', '')).toBe(text);
  await frames();
  expect(Math.abs((await topOf(css, typed)) - top)).toBeLessThanOrEqual(1);
  expect(errors).toEqual([]);
});

test('code drawn before it is editable sits where its editable view draws it', async () => {
  await wheelTo('#editor .ProseMirror :is(pre, .cm-content)', '130');
  // Where the first digit of each drawn code block sits in its block, and which view draws it.
  const digits = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('#editor .ProseMirror > :is(pre, .milkdown-code-block)')].flatMap((block) => {
        const text = [...block.querySelectorAll('pre, .cm-content')].find((element) => /const n = \d+;/.test(element.textContent!));
        const node = text && document.createTreeWalker(text, NodeFilter.SHOW_TEXT, (each) => (/\d/.test(each.textContent!) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP)).nextNode();
        if (!node) return [];
        const range = document.createRange();
        const at = node.textContent!.search(/\d/);
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        const digit = range.getBoundingClientRect();
        const outer = block.getBoundingClientRect();
        if (outer.height === 0) return [];
        const view = text.matches('.cm-content') ? 'editable' : block.matches('[data-brin-plain]') ? 'plain' : 'placeholder';
        return [{ view, left: Math.round(digit.left - outer.left), top: Math.round(digit.top - outer.top), height: Math.round(outer.height) }];
      }),
    );
  // The block in view is editable; those a screen away are drawn, not yet editable.
  const views = async () => new Set((await digits()).map((block) => block.view));
  await expect.poll(async () => (await views()).has('editable') && (await views()).size > 1).toBe(true);
  const drawn = await digits();
  const editable = drawn.find((block) => block.view === 'editable')!;
  expect(drawn).toEqual(drawn.map((block) => ({ ...editable, view: block.view })));
});

test('arrow keys and Page Down move the caret through blocks that were off screen; text lands at the caret', async () => {
  const css = '#editor .ProseMirror p';
  await wheelTo(css, 'Prose of section 40,');
  const point = (await pointOfWord(css, 'Prose of section 40,'))!;
  await page.mouse.click(point.x, point.y);
  await page.keyboard.press('Home');
  for (let press = 0; press < 6; press += 1) await page.keyboard.press('PageDown');
  await page.keyboard.press('Home');
  await page.keyboard.type('Q');
  await expect.poll(markdown, { timeout: 20_000 }).toContain('Q');
  // The caret went down the page, stayed in view, and the key went where the caret was shown.
  const where = await page.evaluate(() => {
    const selection = document.getSelection()!;
    const block = (selection.anchorNode instanceof Element ? selection.anchorNode : selection.anchorNode!.parentElement)!.closest('#editor .ProseMirror > *')!;
    const box = document.getSelection()!.getRangeAt(0).getBoundingClientRect();
    return { text: block.textContent!, top: box.top, bottom: box.bottom };
  });
  expect(where.text).toContain('Q');
  expect(where.top).toBeGreaterThanOrEqual(0);
  expect(where.bottom).toBeLessThanOrEqual(800);
  const typed = await markdown();
  expect(typed.indexOf('Q')).toBeGreaterThan(text.indexOf('Prose of section 41,'));
  expect(typed.replace('Q', '')).toBe(text);

  await page.keyboard.press('Control+z');
  await expect.poll(markdown, { timeout: 20_000 }).toBe(text);
  await wheelTo(css, 'Prose of section 40,');
  const again = (await pointOfWord(css, 'Prose of section 40,'))!;
  await page.mouse.click(again.x, again.y);
  await page.keyboard.press('Home');
  // Down through the quote, list, table and code of the section to the next heading.
  for (let press = 0; press < 40; press += 1) {
    await page.keyboard.press('ArrowDown');
    const inHeading = await page.evaluate(() => document.getSelection()?.anchorNode?.parentElement?.closest('h2')?.textContent ?? '');
    if (inHeading) break;
  }
  await page.keyboard.press('End');
  // The caret is at the heading's end before the next key (on a busy machine the block may still be being drawn).
  const beforeCaret = () =>
    page.evaluate(() => {
      const selection = document.getSelection()!;
      const heading = selection.anchorNode?.parentElement?.closest('h2');
      if (!heading) return null;
      const range = document.createRange();
      range.setStart(heading, 0);
      range.setEnd(selection.anchorNode!, selection.anchorOffset);
      return range.toString();
    });
  await expect.poll(beforeCaret).toBe('Section 41');
  await page.keyboard.type('W');
  await expect.poll(markdown, { timeout: 20_000 }).toContain('## Section 41W\n');
});

test('far blocks drawn before the editor reads a caret the browser just moved leave the caret there', async () => {
  const css = '#editor .ProseMirror p';
  const point = (await pointOfWord(css, 'First paragraph'))!;
  await page.mouse.click(point.x, point.y);
  await page.keyboard.press('Home');
  await page.waitForSelector('[data-brin-undrawn]', { state: 'attached', timeout: 20_000 });
  // In one task, as a key the browser handles itself and a block drawn at that moment: the
  // caret moves in the page, then a far block is drawn, before the page's selection change.
  const moved = await page.evaluate(() => {
    const paragraph = [...document.querySelectorAll('#editor .ProseMirror p')].find((element) => element.textContent!.startsWith('First paragraph'))!;
    const selection = document.getSelection()!;
    selection.collapse(paragraph.firstChild, 'First'.length);
    document.querySelector('[data-brin-undrawn]')!.dispatchEvent(new Event('brindlemar-reveal', { bubbles: true }));
    return selection.anchorOffset;
  });
  expect(moved).toBe('First'.length);
  await page.keyboard.type('Z');
  await expect.poll(markdown, { timeout: 20_000 }).toContain('FirstZ paragraph');
  expect((await markdown()).replace('Z', '')).toBe(text);
});

test('a selection from a block at the top to one far down ends exactly at both presses', async () => {
  const css = '#editor .ProseMirror p';
  const first = (await pointOfWord(css, 'First paragraph', 5))!;
  await page.mouse.click(first.x, first.y);
  await wheelTo(css, 'Prose of section 90,');
  const last = (await pointOfWord(css, 'Prose of section 90,', 5))!;
  await page.keyboard.down('Shift');
  await page.mouse.click(last.x, last.y);
  await page.keyboard.up('Shift');
  const selected = await page.evaluate(() => document.getSelection()!.toString());
  expect(selected.startsWith(' paragraph of the document.')).toBe(true);
  expect(selected.endsWith('Section 90\nProse')).toBe(true);
  expect(selected).toContain('quoted 89');
});

test('find shows a far match in view; the outline scrolls to a far heading', async () => {
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.find('quoted 170'));
  await frames();
  await frames();
  const match = await page.evaluate(() => {
    const active = CSS.highlights.get('brindlemar-find-active')!;
    const range = [...active][0] as Range;
    return { text: range.toString(), top: range.getBoundingClientRect().top, bottom: range.getBoundingClientRect().bottom };
  });
  expect(match.text).toBe('quoted 170');
  expect(match.top).toBeGreaterThan(0);
  expect(match.bottom).toBeLessThan(800);

  // The outline's headings: the title, then one per section.
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.navigateToHeading(181));
  // The outline scrolls smoothly: the heading, drawn all along, arrives at the top and stays there.
  const headingBox = () =>
    page.evaluate(() => {
      const heading = [...document.querySelectorAll('#editor .ProseMirror h2')].find((element) => element.textContent!.includes('Section 180'))!;
      const box = heading.getBoundingClientRect();
      return { top: box.top, drawn: box.height > 0 };
    });
  let last = await headingBox();
  let undrawn = !last.drawn;
  await expect
    .poll(
      async () => {
        await frames();
        const box = await headingBox();
        const arrived = box.top >= 0 && box.top < 60 && box.top === last.top;
        undrawn ||= !box.drawn;
        last = box;
        return arrived;
      },
      { timeout: 30_000 },
    )
    .toBe(true);
  expect(undrawn).toBe(false);
  await frames();
  expect(await headingBox()).toEqual(last);
  const heading = (await pointOfWord('#editor .ProseMirror h2', 'Section 180', 2))!;
  await page.mouse.click(heading.x, heading.y);
  await page.keyboard.type('Z');
  await expect.poll(markdown, { timeout: 20_000 }).toContain('## SeZction 180\n');
});

test('Ctrl+End then typing lands at the end; Ctrl+A then typing replaces everything', async () => {
  const first = (await pointOfWord('#editor .ProseMirror p', 'First paragraph', 3))!;
  await page.mouse.click(first.x, first.y);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Q');
  // The editor keeps an empty paragraph after a closing quote: the end is there.
  await expect.poll(markdown, { timeout: 20_000 }).toBe(`${text}\nQ\n`);

  // On a long text of headings and prose only (the fidelity guard keeps table rules and code fences from being retyped whole).
  const prose = Array.from({ length: 400 }, (_, part) => `## Part ${part}\n\nWords of part ${part}, ${'plain words that wrap over a few lines, '.repeat(3)}end.\n`).join('\n');
  await page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), prose);
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.requestEditing(null));
  await wheelTo('#editor .ProseMirror p', 'Words of part 200,');
  const middle = (await pointOfWord('#editor .ProseMirror p', 'Words of part 200,'))!;
  await page.mouse.click(middle.x, middle.y);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Z');
  await expect.poll(markdown, { timeout: 20_000 }).toBe('Z\n');
  expect(errors).toEqual([]);
});

test('copying a selection over blocks far from view gives all of their text', async () => {
  await page.evaluate(() => {
    document.addEventListener('copy', (event) => {
      (window as unknown as { copied: string }).copied = event.clipboardData!.getData('text/plain');
    });
  });
  const first = (await pointOfWord('#editor .ProseMirror p', 'First paragraph'))!;
  await page.mouse.click(first.x, first.y);
  await page.keyboard.press('Home');
  await wheelTo('#editor .ProseMirror p', 'Prose of section 150,');
  const last = (await pointOfWord('#editor .ProseMirror p', 'Prose of section 150,', 5))!;
  await page.keyboard.down('Shift');
  await page.mouse.click(last.x, last.y);
  await page.keyboard.up('Shift');
  await page.keyboard.press('Control+c');
  const copied = await page.evaluate(() => (window as unknown as { copied: string }).copied);
  expect(copied.startsWith('First paragraph')).toBe(true);
  expect(copied.trim().endsWith('Prose')).toBe(true);
  // Written by the editor (its own bullets and table rules), with every block in between.
  const missing = Array.from({ length: 150 }, (_, section) => section).filter(
    (section) => !['Section', 'item', 'cell', 'const n =', 'quoted'].every((word) => copied.includes(`${word} ${section}`)),
  );
  expect(missing).toEqual([]);
});

test('blocks drawn as they come near move nothing in view; a change from outside reaches a far block', async () => {
  const css = '#editor .ProseMirror p';
  await page.mouse.move(500, 400);
  for (let step = 0; step < 12; step += 1) {
    const before = await page.evaluate(() => {
      const shown = [...document.querySelectorAll('#editor .ProseMirror > *')].find((block) => block.getClientRects().length > 0 && block.getBoundingClientRect().top > 300)!;
      return { text: shown.textContent!, top: shown.getBoundingClientRect().top };
    });
    await page.mouse.wheel(0, 2_500);
    await frames();
    await frames();
    const after = await page.evaluate((search) => [...document.querySelectorAll('#editor .ProseMirror > *')].find((block) => block.textContent === search)!.getBoundingClientRect().top, before.text);
    expect(Math.abs(after - (before.top - 2_500))).toBeLessThanOrEqual(1);
  }

  const changed = text.replace('Prose of section 170,', 'Rewritten prose of section 170,');
  await page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.controller.replaceInPlace(value), changed);
  expect(await markdown()).toBe(changed);
  await wheelTo(css, 'Rewritten prose of section 170,');
  expect(await pointOfWord(css, 'Prose of section 170,')).toBeNull();
});
