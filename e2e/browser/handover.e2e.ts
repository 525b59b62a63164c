// The hand-over from the reader to the editor in a real browser: a press puts
// the caret on the text it was on (whatever kind of block), keys typed while
// the editor loads follow in order, the pressed block stays in place, and a
// composition begun in the reader arrives whole.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { openEditorPage, openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 1000, height: 800 } });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

beforeEach(async () => {
  await page?.close();
  page = await openEditorPage(context, site.origin, errors);
});

const open = (text: string) => page.evaluate((value) => (window as never as { editorFixture: { open(text: string): Promise<void> } }).editorFixture.open(value), text);
const markdown = () => page.evaluate(() => (window as never as { editorFixture: { controller: { getMarkdown(): string } } }).editorFixture.controller.getMarkdown());
const whenPrepared = () => page.evaluate(() => (window as never as { editorFixture: { controller: { whenPrepared(): Promise<void> } } }).editorFixture.controller.whenPrepared());
const activeEditor = () => page.waitForSelector('#editor .ProseMirror[contenteditable="true"]', { timeout: 60_000 });

/** `text` around the first place where it differs from `other`, quoted. */
function firstDifference(text: string, other: string): string {
  let at = 0;
  while (at < text.length && text[at] === other[at]) at += 1;
  return `${JSON.stringify(text.slice(Math.max(0, at - 80), at + 80))} (offset ${at} of ${text.length})`;
}

/**
 * Waits for the editor's Markdown to be `expected`. Failing, says what the
 * text was where it differs, which element had the focus, what the editor
 * told the user and what the page reported: where the typed keys went.
 */
async function expectMarkdown(expected: string): Promise<void> {
  try {
    await expect.poll(markdown, { timeout: 20_000 }).toBe(expected);
  } catch (error) {
    const actual = await markdown();
    const { focus, flashes } = await page.evaluate(() => {
      const active = document.activeElement;
      const { shell } = (window as never as { editorFixture: { shell: { flashes: string[] } } }).editorFixture;
      return { focus: active ? `${active.localName}.${[...active.classList].join('.')}` : 'nothing', flashes: shell.flashes };
    });
    throw new Error(
      `The Markdown reads ${firstDifference(actual, expected)} where ${firstDifference(expected, actual)} was expected; ` +
        `the focus is on ${focus}; the editor said ${JSON.stringify(flashes)}; page errors: ${JSON.stringify(errors)}`,
      { cause: error },
    );
  }
}

/** A long document of varied blocks; every paragraph is unique. */
function longDocument(bytes: number): string {
  const parts = ['---\ntitle: Long\n---\n# The title\n\nFirst paragraph of the document.\n\nSecond paragraph with a target word in it.\n'];
  for (let section = 0; parts.join('\n').length < bytes; section += 1) {
    parts.push(
      `## Section ${section}\n\nProse of section ${section}, quite ordinary, with *emphasis* and a [link ${section}](https://example.org/${section}) in it.\n\n` +
        `- item ${section} one\n- item ${section} two\n\n| h${section} | k |\n| --- | --- |\n| cell ${section} | other |\n\n` +
        '```js\nconst n = ' + section + ';\n```\n',
    );
  }
  return parts.join('\n');
}

/** Viewport point just inside the left edge (or with `after`, the right edge) of the `at`-th character of the first `word` under `selector`. */
async function pointOfWord(selector: string, word: string, at = 0, after = false) {
  return page.evaluate(
    ({ css, text, index, end }) => {
      for (const element of document.querySelectorAll(css)) {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const found = node.textContent!.indexOf(text);
          if (found < 0) continue;
          element.scrollIntoView({ block: 'center' });
          const range = document.createRange();
          range.setStart(node, found + index);
          range.setEnd(node, found + index + 1);
          const box = range.getBoundingClientRect();
          return { x: end ? box.right - 1 : box.left + 1, y: box.top + box.height / 2 };
        }
      }
      throw new Error(`no ${text} under ${css}`);
    },
    { css: selector, text: word, index: at, end: after },
  );
}

// The editor prepares the shown document while the page is idle; a first
// edit may come before that or after it.
const starts = [['at once', false], ['once the editor prepared the document', true]] as const;

test.each(starts)('a press in the second paragraph of a long document, then six keys %s: all six at the press', async (_when, prepared) => {
  const text = longDocument(100_000);
  await open(text);
  if (prepared) await whenPrepared();
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('abc de', { delay: 0 });
  await activeEditor();
  await expectMarkdown(text.replace('a target word', 'a abc detarget word'));
  expect(errors).toEqual([]);
});

// The editor shows a wiki link as written, brackets and all, where the reader
// shows its label: the caret still goes to the pressed character.
test.each([
  ['a paragraph', 'See [[Plan]], [[Plan#Dates|the dates]] and ![[Note]]... -- "for" the target word.\n', 'p'],
  ['a paragraph with a footnote', 'A claim[^1] and the target word.\n\n[^1]: The source.\n', 'p'],
  ['the footnote list at the end', 'A claim[^1] here.\n\nMore text.\n\n[^1]: The target source.\n', 'section.footnotes p'],
  ['a table cell', '| Note | Status |\n| --- | --- |\n| [[Plan\\|alias]] the target | open |\n', 'td'],
  ['a callout after its title line', '> [!note] See [[Plan]]\n> The target word.\n', 'aside p:not(.callout-title)'],
  ['a callout after its title paragraph', '> [!tip]\n>\n> The target word.\n', 'aside p:not(.callout-title)'],
  ["a callout's title", '> [!note] The target\n> Body.\n', 'aside p.callout-title'],
])('a press after wiki links, a footnote, a callout marker or typographic text in %s, then six keys: all six at the press', async (_where, body, block) => {
  const text = `# Links\n\n${body}`;
  await open(text);
  const point = await pointOfWord(`#editor .brin-reader ${block}`, 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('abc de', { delay: 0 });
  await activeEditor();
  await expectMarkdown(text.replace('target', 'abc detarget'));
  expect(errors).toEqual([]);
});

const threeBlocks = '# Title\n\nFirst paragraph.\n\nSecond paragraph.\n\n---\n\nThird.\n';
test.each([
  ['the space between two paragraphs', /^# Title\n\nFirst paragraph\.(XY)?\n\n(XY)?Second paragraph\.\n\n---\n\nThird\.\n$/, () => {
    const [first, second] = [...document.querySelectorAll('#editor .brin-reader p')].map((paragraph) => paragraph.getBoundingClientRect());
    return { x: first.left + 20, y: (first.bottom + second.top) / 2 };
  }],
  ['a thematic break', /^# Title\n\nFirst paragraph\.\n\nSecond paragraph\.\n\n---\n\nXYThird\.\n$/, () => {
    const rule = document.querySelector('#editor .brin-reader hr')!.getBoundingClientRect();
    return { x: rule.left + 20, y: rule.top + rule.height / 2 };
  }],
])('a press on %s in the reader, then keys: they go into the text beside it, not the title', async (_where, expected, pointOf) => {
  await open(threeBlocks);
  await page.waitForSelector('#editor .brin-reader hr');
  const point = await page.evaluate(pointOf);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('XY', { delay: 0 });
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toMatch(expected);
  expect((await markdown()).split('XY')).toHaveLength(2);
  expect(errors).toEqual([]);
});

// The editor prepares a document in steps, each waiting for an idle moment:
// held here, the preparation stops at a chosen step until a press hurries it.
// Whatever the machine's speed, it waits at least eight times: before it
// begins, before each of the four stages of making the editor, before the
// parse, before the first serialization and before aligning the guard.
const holdIdleCallbacks = () =>
  page.evaluate(() => {
    const held: IdleRequestCallback[] = [];
    Object.assign(window, {
      heldIdle: held,
      requestIdleCallback: (callback: IdleRequestCallback) => held.push(callback),
    });
  });
const heldIdle = () => page.evaluate(() => (window as never as { heldIdle: unknown[] }).heldIdle.length);
const releaseIdle = () => page.evaluate(() => (window as never as { heldIdle: IdleRequestCallback[] }).heldIdle.shift()!({ didTimeout: false, timeRemaining: () => 50 }));

test.each([0, 1, 2, 3, 4, 5, 6, 7])('a press while the preparation waits at its step %i hurries it: the six keys land at the press', async (steps) => {
  await holdIdleCallbacks();
  const text = longDocument(20_000);
  await open(text);
  for (let step = 0; step < steps; step += 1) {
    await expect.poll(heldIdle, { timeout: 20_000 }).toBe(1);
    await releaseIdle();
  }
  // The preparation is waiting for its next step, and nothing lets it go on but the press.
  await expect.poll(heldIdle, { timeout: 20_000 }).toBe(1);
  await page.evaluate(() => Object.assign(window, { waitingStep: (window as never as { heldIdle: IdleRequestCallback[] }).heldIdle[0] }));
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('abc de', { delay: 0 });
  await activeEditor();
  await expectMarkdown(text.replace('a target word', 'a abc detarget word'));
  // The step it waited for never ran (the editor's controls and its write-back guard wait for idle moments of their own).
  expect(await page.evaluate(() => (window as never as { heldIdle: unknown[]; waitingStep: unknown }).heldIdle.includes((window as never as { waitingStep: unknown }).waitingStep))).toBe(true);
  expect(errors).toEqual([]);
});

test('a press before the editor is prepared: the reader shows until the editor takes its place with the whole document drawn', async () => {
  const text = longDocument(100_000);
  await open(text);
  await page.evaluate(() => {
    const editor = document.getElementById('editor')!;
    const shown: string[] = [];
    new MutationObserver(() => {
      const view = editor.querySelector('.ProseMirror');
      shown.push(view ? `editor ending in ${[...view.querySelectorAll('h2')].at(-1)?.textContent}` : editor.querySelector('.brin-reader') ? 'reader' : 'nothing');
    }).observe(editor, { childList: true });
    Object.assign(window, { shown });
  });
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Q');
  await activeEditor();
  await expectMarkdown(text.replace('a target word', 'a Qtarget word'));
  const last = [...text.matchAll(/^## (.*)$/gm)].at(-1)![1];
  const shown = await page.evaluate(() => (window as never as { shown: string[] }).shown);
  expect(shown.filter((what) => what !== 'reader')).toEqual([`editor ending in ${last}`]);
});

test.each([
  ['a heading', 'h2', 'Section 1', 2, '## SeZction 1'],
  ['a list item', 'li', 'item 1 two', 2, '- itZem 1 two'],
  ['a table cell', 'td', 'cell 1', 2, '| ceZll 1 | other |'],
  ['link text', 'a', 'link 1', 2, '[liZnk 1]'],
  ['a code block', 'pre', 'const n = 1', 2, 'coZnst n = 1;'],
  ['the first paragraph after the title', 'p', 'First paragraph', 2, 'FiZrst paragraph'],
])('a press on %s types into it', async (_name, selector, word, at, expected) => {
  await open(longDocument(6_000));
  const point = await pointOfWord(`#editor .brin-reader ${selector}`, word, at);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Z');
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toContain(expected);
  expect((await markdown()).split('Z')).toHaveLength(2);
});

test('a press on a task box ticks that task', async () => {
  await open('# Tasks\n\n- [ ] first task\n- [ ] second task\n');
  const box = await page.locator('#editor .brin-reader .task-list-item input').nth(1).boundingBox();
  await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2);
  await activeEditor();
  await expectMarkdown('# Tasks\n\n- [ ] first task\n- [x] second task\n');
});

test("a press on a task's text places the caret there and ticks nothing", async () => {
  await open('# Tasks\n\n- [ ] first task\n- [ ] second task\n');
  const point = await pointOfWord('#editor .brin-reader li', 'second', 2);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Z');
  await activeEditor();
  await expectMarkdown('# Tasks\n\n- [ ] first task\n- [ ] seZcond task\n');
});

test('a shortcut typed while the editor loads acts after the text typed before it', async () => {
  await open('# Notes\n\nSome words\n');
  const point = await pointOfWord('#editor .brin-reader p', 'words', 4, true);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type(' more');
  await page.keyboard.press('Control+z');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toMatch(/!\n$/);
  // Ctrl+Z undid the last stretch of typing: all of " more" when its keys came together; on a busy
  // machine each key waits for the page before the next is sent, and the undo may take only a part.
  // Had it acted before any of the text, " more" would be whole; in the middle, a letter after it.
  const undone = [0, 1, 2, 3, 4].map((kept) => `# Notes\n\nSome words${' more'.slice(0, kept)}!\n`);
  expect(undone).toContain(await markdown());
});

test.each(starts)('the pressed block stays in place when the editor takes over a 100 KB document %s', async (_when, prepared) => {
  await open(longDocument(100_000));
  if (prepared) await whenPrepared();
  const wrap = page.locator('#editor-wrap');
  await wrap.evaluate((element) => (element.scrollTop = 20_000));
  // The user presses what is painted: blocks that came into view are laid out by then.
  await page.evaluate(() => new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted))));
  const before = await page.evaluate(() => {
    const wrap = document.getElementById('editor-wrap')!;
    const middle = wrap.getBoundingClientRect().top + wrap.clientHeight / 2;
    const block = [...document.querySelectorAll('#editor .brin-reader > p')].find((element) => element.getBoundingClientRect().top > middle)!;
    const box = block.getBoundingClientRect();
    return { text: block.textContent!, x: box.left + 20, y: box.top + 5, top: box.top };
  });
  await page.mouse.click(before.x, before.y);
  await activeEditor();
  await page.waitForFunction(() => document.activeElement?.closest('#editor .ProseMirror[contenteditable="true"]') !== null);
  const after = await page.evaluate((text) => {
    const block = [...document.querySelectorAll('#editor .ProseMirror > p')].find((element) => element.textContent === text)!;
    return block.getBoundingClientRect().top;
  }, before.text);
  expect(Math.abs(after - before.top)).toBeLessThanOrEqual(8);
});

test.each([
  ['while the editor prepares another', 60_000, false],
  ['once the editor prepared another', 1_000, true],
] as const)('a document loaded %s is the one edited and the only one shown, and so is the first again', async (_when, size, prepared) => {
  const first = `# First\n\nThe first text\n\n${longDocument(size)}`;
  const second = '# Second\n\nThe second text\n';
  await open(first);
  if (prepared) await whenPrepared();
  await open(second);
  // From now on the page never shows the first text.
  await page.evaluate(() => {
    const editor = document.getElementById('editor')!;
    const check = () => (editor.textContent!.includes('The first text') ? Object.assign(window, { sawFirst: true }) : undefined);
    new MutationObserver(check).observe(editor, { childList: true, subtree: true, characterData: true });
    check();
  });
  let point = await pointOfWord('#editor .brin-reader p', 'second', 0);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Z');
  await activeEditor();
  await expectMarkdown('# Second\n\nThe Zsecond text\n');
  expect(await page.evaluate(() => 'sawFirst' in window)).toBe(false);
  await open(first);
  point = await pointOfWord('#editor .ProseMirror p', 'first', 0);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Y');
  await expectMarkdown(first.replace('The first', 'The Yfirst'));
});

test('leaving reading view before the first edit prepares the editor again, which edits the document and is the only one shown', async () => {
  const text = longDocument(20_000);
  await open(text);
  await whenPrepared();
  const setReading = (on: boolean) => page.evaluate((value) => (window as never as { editorFixture: { controller: { setReadingMode(on: boolean): Promise<void> } } }).editorFixture.controller.setReadingMode(value), on);
  await setReading(true);
  await setReading(false);
  await whenPrepared();
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('xy');
  await expectMarkdown(text.replace('a target word', 'a xytarget word'));
  expect(await page.locator('#editor .milkdown').count()).toBe(1);
});

test('an input-method composition begun in the reader arrives whole in the editor', async () => {
  await open('# Notes\n\nSome words\n');
  const point = await pointOfWord('#editor .brin-reader p', 'words', 4, true);
  await page.mouse.click(point.x, point.y);
  const session = await page.context().newCDPSession(page);
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Process', code: 'KeyN', windowsVirtualKeyCode: 229 });
  await session.send('Input.imeSetComposition', { text: 'に', selectionStart: 1, selectionEnd: 1 });
  await session.send('Input.imeSetComposition', { text: 'にほ', selectionStart: 2, selectionEnd: 2 });
  await session.send('Input.insertText', { text: '日本' });
  await activeEditor();
  await expectMarkdown('# Notes\n\nSome words日本\n');
});

test('Enter twice after a heading writes no hard break into the Markdown', async () => {
  await open('# Title\n\nText\n');
  const point = await pointOfWord('#editor .brin-reader h1', 'Title', 4, true);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.type('More');
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toContain('More');
  expect(await markdown()).not.toContain('<br');
  expect(await markdown()).toMatch(/^# Title\n\n+More\n\nText\n$/);
});

test('a language switch re-labels the controls the editor drew in the old language', async () => {
  await open('# Title\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n');
  await page.evaluate(() => (window as never as { editorFixture: { controller: { requestEditing(intent: null): Promise<unknown> } } }).editorFixture.controller.requestEditing(null));
  await activeEditor();
  const addRow = () => page.evaluate(() => [...document.querySelectorAll('#editor .milkdown-table-block .brin-control-label')].map((label) => label.textContent).includes('Ajouter une ligne'));
  expect(await addRow()).toBe(false);
  await page.evaluate(() => (window as never as { editorFixture: { setInterfaceLanguage(locale: string): Promise<unknown> } }).editorFixture.setInterfaceLanguage('fr'));
  await expect.poll(addRow).toBe(true);
  expect(await markdown()).toBe('# Title\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n');
});

// Tables and list items far from view start as plain elements and get the
// editor's full views as they come near.
const fullViews = () => page.evaluate(() => ({ tables: document.querySelectorAll('#editor .milkdown-table-block').length, items: document.querySelectorAll('#editor .milkdown-list-item-block').length }));

test('tables and list items far down get their full views when scrolled near, and edit as before', async () => {
  const text = longDocument(100_000);
  await open(text);
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Q');
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toContain('a Qtarget word');
  const near = await fullViews();
  const tables = await page.locator('#editor table').count();
  expect(near.tables).toBeGreaterThan(0);
  expect(near.tables).toBeLessThan(tables / 4);

  const last = text.split('## Section').length - 2;
  await page.locator('#editor-wrap').evaluate((wrap) => (wrap.scrollTop = wrap.scrollHeight));
  await expect.poll(() => page.locator('#editor table').last().evaluate((table) => Boolean(table.closest('.milkdown-table-block'))), { timeout: 20_000 }).toBe(true);
  expect((await fullViews()).items).toBeGreaterThan(near.items);
  const item = await pointOfWord('#editor li', `item ${last} two`, 2);
  await page.mouse.click(item.x, item.y);
  await page.keyboard.type('Y');
  await expect.poll(markdown, { timeout: 20_000 }).toContain(`- itYem ${last} two`);
  expect((await markdown()).replace('Q', '').replace('Y', '')).toBe(text);
  expect(errors).toEqual([]);
});

test.each([
  ['a key typed', 'b', 'a Qbctarget word'],
  ['a caret moved', 'ArrowLeft', 'a cQtarget word'],
])('%s in the frame in which list items get their full views keeps the caret where it went', async (_name, key, expected) => {
  await open(longDocument(100_000));
  const point = await pointOfWord('#editor .brin-reader p', 'target');
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('Q');
  await activeEditor();
  await expect.poll(markdown, { timeout: 20_000 }).toContain('a Qtarget word');
  // Frame callbacks are held: the full views drawn now put back their selection only when released.
  await page.evaluate(() => {
    const held: FrameRequestCallback[] = [];
    const request = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => held.push(callback);
    Object.assign(window, {
      releaseFrames: () => {
        window.requestAnimationFrame = request;
        for (const callback of held) callback(performance.now());
      },
    });
  });
  const before = (await fullViews()).items;
  await page.locator('#editor-wrap').evaluate((wrap) => (wrap.scrollTop += 6_000));
  await expect.poll(async () => (await fullViews()).items, { timeout: 20_000 }).toBeGreaterThan(before);
  const caret = () => page.evaluate(() => getSelection()!.anchorOffset);
  const at = await caret();
  await page.keyboard.press(key);
  await expect.poll(caret, { timeout: 20_000 }).not.toBe(at);
  await page.evaluate(() => (window as never as { releaseFrames(): void }).releaseFrames());
  await page.keyboard.type('c');
  await expect.poll(markdown, { timeout: 20_000 }).toContain(expected);
  expect(errors).toEqual([]);
});

test('in the active editor, a first press in a table cell puts the caret there: a key inserts and the cell keeps its text', async () => {
  await open('# T\n\nPara one.\n\n| h | k |\n| --- | --- |\n| cell 1 | other |\n\nAfter.\n');
  const paragraph = await pointOfWord('#editor .brin-reader p', 'Para one', 2);
  await page.mouse.click(paragraph.x, paragraph.y);
  await activeEditor();
  await page.waitForSelector('#editor .ProseMirror td');
  const cell = await pointOfWord('#editor .ProseMirror td', 'cell 1', 2);
  await page.mouse.click(cell.x, cell.y);
  await page.keyboard.type('Z');
  await expect.poll(markdown, { timeout: 20_000 }).toContain('| ceZll 1 | other |');
});

// For a moment after it gets the focus, the editor takes a caret at the very
// start of the document for the browser resetting it, and puts its own back:
// PageUp from near the top goes there. The hand-over ends with the editor
// taking the focus: the key comes just after it.
test.each(['PageDown', 'PageUp'] as const)('%s pressed just after the editor took the focus moves the caret a page, and the key typed next lands there', async (key) => {
  const text = longDocument(20_000);
  await open(text);
  const point = await pointOfWord('#editor .brin-reader p', 'Second paragraph', 0);
  await page.mouse.click(point.x, point.y);
  await activeEditor();
  await page.evaluate(() => {
    const editor = document.querySelector<HTMLElement>('#editor .ProseMirror')!;
    editor.blur();
    editor.focus();
  });
  await page.keyboard.press(key);
  await page.keyboard.type('Q', { delay: 0 });
  await expect.poll(markdown).toContain('Q');
  const lines = (await markdown()).split('\n');
  const typedAt = lines.findIndex((line) => line.includes('Q'));
  if (key === 'PageUp') expect(lines[typedAt]).toBe('# QThe title');
  else expect(typedAt).toBeGreaterThan(lines.indexOf('## Section 0'));
  expect(lines.filter((line) => line.includes('Q'))).toHaveLength(1);
  expect(errors).toEqual([]);
});

/** Where the first character of each of `words` lies in the view that shows (reader or editor), relative to the scrolled page. */
const placesOf = (words: readonly string[]) =>
  page.evaluate((list) => {
    const view = document.querySelector('#editor :is(.brin-reader, .ProseMirror)')!;
    const origin = view.getBoundingClientRect();
    return list.map((word) => {
      const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const found = node.textContent!.indexOf(word);
        if (found < 0) continue;
        const range = document.createRange();
        range.setStart(node, found);
        range.setEnd(node, found + 1);
        const box = range.getBoundingClientRect();
        return [word, Math.round(box.left - origin.left), Math.round(box.top - origin.top)] as const;
      }
      return [word, null, null] as const;
    });
  }, words);

const readingView = (on: boolean) =>
  page.evaluate((value) => (window as never as { editorFixture: { controller: { setReadingMode(on: boolean): Promise<void> } } }).editorFixture.controller.setReadingMode(value), on);

test.each([
  ['at once', async () => {}],
  ['once the editor prepared the document', whenPrepared],
  ['after the reading view', async () => {
    await readingView(true);
    await page.waitForSelector('#editor.brin-reader-locked .brin-reader aside.callout');
    await readingView(false);
  }],
] as const)('the first press moves no text: callouts, links and code blocks lie where the reader drew them %s', async (_when, before) => {
  const text = [
    '# Title',
    '> [!note] Callout title words\n> Callout body words.',
    '> [!tip]\n>\n> Tip body words.',
    'See [the guide][g], [a link](https://example.org) and https://example.org/bare here.',
    '```js\nconst answer = 42;\n```',
    'After the first code.',
    '```\nplain code\n```',
    'After the second code.',
    '[g]: https://example.org/guide',
    'Last paragraph.',
  ].join('\n\n');
  await open(`${text}\n`);
  await before();
  const words = ['[!note]', 'Callout title', 'Callout body', '[!tip]', 'Tip body', 'the guide', 'a link', 'bare', 'answer', 'After the first', 'plain code', 'After the second', 'Last paragraph'];
  const drawn = await placesOf(words);
  expect(drawn.filter(([, x]) => x === null)).toEqual([]);
  const point = await pointOfWord('#editor .brin-reader p', 'Last paragraph', 2);
  await page.mouse.click(point.x, point.y);
  await activeEditor();
  await page.waitForFunction(() => document.activeElement?.closest('#editor .ProseMirror[contenteditable="true"]') !== null);
  await page.evaluate(() => new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted))));
  // Each piece of text within 2 px of where the reader drew it, the callouts' marker lines included.
  const moved = (await placesOf(words)).map(([word, x, y], index) => [word, Math.max(Math.abs(x! - drawn[index][1]!), Math.abs(y! - drawn[index][2]!))] as const);
  expect(moved.filter(([, by]) => by > 2)).toEqual([]);
});
