// The reader and the editor in a real browser: the first keystrokes hand
// over to the editor, visual edits keep the source byte-exact, and wide
// content scrolls inside its region.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { openEditorPage, openFixtureSite, pageIdle, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let page: Page;
let origin: string;
const errors: string[] = [];

interface FixtureWindow {
  editorFixture: {
    shell: { text: string; flashes: string[]; activations: number };
    controller: {
      getMarkdown(): string;
      isActivated: boolean;
      isSourceMode: boolean;
      readingMode: boolean;
      requestEditing(intent: null): Promise<unknown>;
      setSourceMode(on: boolean): Promise<boolean>;
      setReadingMode(on: boolean): Promise<void>;
      revealSourceRange(start: number, end?: number): Promise<boolean>;
      getSourceSelection(): { start: number; end: number } | null;
      searchSource(query: string, direction?: string): { current: number; total: number };
      navigateToHeading(index: number): void;
    };
    open(text: string): Promise<void>;
  };
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  context = await site.browser.newContext({ viewport: { width: 900, height: 700 } });
  origin = site.origin;
}, 240_000);

afterAll(async () => {
  await site?.close();
});

beforeEach(async () => {
  await page?.close();
  // An error of the page before belongs to the test before.
  errors.length = 0;
  page = await openEditorPage(context, origin, errors);
});

const open = (text: string) => page.evaluate((value) => (window as unknown as FixtureWindow).editorFixture.open(value), text);
const markdown = () => page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.getMarkdown());
const shell = () => page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.shell);
const activeEditor = () => page.waitForSelector('#editor .ProseMirror[contenteditable="true"]');

/** Clicks just before the first character (`start`) or just after the last (`end`) of the first element matching `selector`. */
async function clickAtEdge(selector: string, edge: 'start' | 'end') {
  const box = await page.evaluate(
    ([css, side]) => {
      const element = document.querySelector(css)!;
      const range = document.createRange();
      range.selectNodeContents(element);
      const rects = range.getClientRects();
      const rect = side === 'start' ? rects[0] : rects[rects.length - 1];
      return { x: side === 'start' ? rect.left + 1 : rect.right - 1, y: rect.top + rect.height / 2 };
    },
    [selector, edge] as const,
  );
  await page.mouse.click(box.x, box.y);
}

const clickAtEnd = (selector: string) => clickAtEdge(selector, 'end');

test('typing into the reader activates the editor and every key arrives in order', async () => {
  await open('# Notes\n\nFirst paragraph\n');
  expect(await page.locator('#editor .brin-reader').count()).toBe(1);
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type(' and more words typed fast', { delay: 0 });
  await activeEditor();
  await expect.poll(markdown).toBe('# Notes\n\nFirst paragraph and more words typed fast\n');
  expect((await shell()).activations).toBe(1);
  expect(await page.locator('#editor .brin-reader').count()).toBe(0);
  expect(errors).toEqual([]);
});

test('Arabic and Hebrew blocks run right to left in the editor as in the reader, beside English ones, with their list markers at the right', async () => {
  await open('# كتابة\n\nهذه فقرة عربية.\n\nAn English paragraph.\n\n- פריט ברשימה\n- An English item\n\n> ציטוט קצר\n');
  await clickAtEnd('#editor .brin-reader p:nth-of-type(2)');
  await page.keyboard.type('!');
  await activeEditor();
  const directions = () =>
    page.evaluate(() =>
      ['h1', 'p', 'li p', 'blockquote p'].map((blocks) =>
        [...document.querySelectorAll(`#editor .ProseMirror ${blocks}`)].filter((block) => block.textContent !== '').map((block) => getComputedStyle(block).direction),
      ),
    );
  expect(await directions()).toEqual([['rtl'], ['rtl', 'ltr', 'rtl', 'ltr', 'rtl'], ['rtl', 'ltr'], ['rtl']]);
  // The side of its text each item's bullet is drawn on.
  const markerSides = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('#editor .ProseMirror .milkdown-list-item-block li')].map((item) => {
        const marker = item.querySelector('.label-wrapper')!.getBoundingClientRect();
        const text = item.querySelector('.children p')!.getBoundingClientRect();
        return marker.left >= text.right ? 'right' : marker.right <= text.left ? 'left' : 'overlapping';
      }),
    );
  expect(await markerSides()).toEqual(['right', 'left']);
  await expect.poll(markdown).toBe('# كتابة\n\nهذه فقرة عربية.\n\nAn English paragraph.!\n\n- פריט ברשימה\n- An English item\n\n> ציטוט קצר\n');
});

test("the editor library's style sheet stays out of the page while the reader shows and the editor prepares, and styles the editor that replaces it", async () => {
  const libraryStyled = () =>
    page.evaluate(() => [...document.styleSheets].some((sheet) => [...sheet.cssRules].some((rule) => rule.cssText.includes('.ProseMirror-hideselection'))));
  await open('# Notes\n\nFirst paragraph\n');
  await page.evaluate(() => (window as never as { editorFixture: { controller: { whenPrepared(): Promise<void> } } }).editorFixture.controller.whenPrepared());
  expect(await libraryStyled()).toBe(false);
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  expect(await libraryStyled()).toBe(true);
  expect(await page.locator('#editor .ProseMirror').evaluate((element) => getComputedStyle(element).whiteSpace)).toBe('break-spaces');
  await expect.poll(markdown).toBe('# Notes\n\nFirst paragraph!\n');
});

test('front matter stays byte-exact across visual edits; getMarkdown right after typing has the edit', async () => {
  const frontMatter = '---\r\ntitle:   "Draft"\r\ntags: [a,  b]\r\n---\r\n';
  await open(`${frontMatter}Body *text* here.\r\n`);
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown).toBe(`${frontMatter}Body *text* here.!\r\n`);
  await page.keyboard.type(' Next');
  // No wait for the editor's debounce: getMarkdown reconciles the pending change itself.
  expect(await markdown()).toBe(`${frontMatter}Body *text* here.! Next\r\n`);
  await expect.poll(async () => (await shell()).text).toBe(`${frontMatter}Body *text* here.! Next\r\n`);
});

test('a document ending in a list gains no final newline from a visual edit', async () => {
  await open('Intro\n\n- one\n- two\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown).toBe('Intro!\n\n- one\n- two\n');
  await page.evaluate(() => {
    const walker = document.createTreeWalker(document.querySelector('#editor .ProseMirror')!, NodeFilter.SHOW_TEXT);
    while (walker.nextNode() && walker.currentNode.textContent !== 'two');
    window.getSelection()!.collapse(walker.currentNode, 3);
  });
  await page.keyboard.type('s');
  // The change reaches the shell after the editor's pause; it must still end without a new final newline.
  await expect.poll(async () => (await shell()).text).toBe('Intro!\n\n- one\n- twos\n');
  expect(await markdown()).toBe('Intro!\n\n- one\n- twos\n');
});

test.each([
  ['a picture alone', '![foo](/url "title")\n'],
  ['a picture after a paragraph', 'Intro\n\n![foo](train.jpg)\n'],
  ['a reference picture before its definition', '![foo]\n\n[foo]: /url "title"\n'],
  // The editor keeps an empty paragraph after these from the moment it shows them, not from their first change.
  ['a list whose last item holds code', '1.  a\n\n        code\n'],
  ['a quote after a quote holding code', '>     code\n\n>    not code\n'],
  ['a code block', '```\ncode\n```\n'],
])('Ctrl+End in a document ending in %s puts the caret after it: the letter typed is saved after it', async (_, text) => {
  await open(text);
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.requestEditing(null));
  await activeEditor();
  await page.evaluate(() => document.querySelector<HTMLElement>('#editor .ProseMirror')!.focus());
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Z');
  await expect.poll(async () => (await shell()).text).toBe(`${text}\nZ\n`);
  expect((await shell()).flashes).toEqual([]);
  expect(errors).toEqual([]);
});

test('Ctrl+End typed in a code block goes to the end of the document, not of the code', async () => {
  await open('```\ncode\n```\n\nLast line\n');
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.requestEditing(null));
  await activeEditor();
  // The code block drawn in full is an editor of its own, with the keys of its own.
  await page.waitForSelector('#editor .milkdown-code-block .cm-line');
  await clickAtEnd('#editor .milkdown-code-block .cm-line');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Z');
  await expect.poll(async () => (await shell()).text).toBe('```\ncode\n```\n\nLast lineZ\n');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('Y');
  await expect.poll(async () => (await shell()).text).toBe('```\nYcode\n```\n\nLast lineZ\n');
  expect((await shell()).flashes).toEqual([]);
  expect(errors).toEqual([]);
});

test('a list typed above a list leaves that list\'s bullets as written', async () => {
  await open('Intro\n\n- b\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.keyboard.type('- a');
  await expect.poll(async () => (await shell()).text).toBe('Intro\n\n* a\n\n- b\n');
  expect(errors).toEqual([]);
});

test('a list typed where it stood apart, then brought next to a list by deleting the line between, leaves that list as written', async () => {
  const saved = () => expect.poll(async () => (await shell()).text);
  await open('Text\n\n- b\n- c\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.keyboard.type('gap');
  await page.keyboard.press('Home');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.type('- a');
  await saved().toBe('Text\n\n- a\n\ngap\n\n- b\n- c\n');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  for (let count = 0; count < 'gap'.length + 1; count += 1) await page.keyboard.press('Backspace');
  await saved().toBe('Text\n\n* a\n\n- b\n- c\n');
  // Another list typed below: every list keeps what it has.
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.type('after');
  await page.keyboard.press('Enter');
  await page.keyboard.type('- d');
  await saved().toBe('Text\n\n* a\n\n- b\n- c\n\nafter\n\n- d\n');
  expect((await shell()).flashes).toEqual([]);
  expect(errors).toEqual([]);
});

// A pause after "[ ] " (a busy machine makes one now and then) writes the
// task item while it is still empty.
test('a task list begun right after leaving a bullet list is a list of its own, in the editor and read back', async () => {
  await open('Intro\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.keyboard.type('- a');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.type('- [ ] ');
  const lists = () => page.evaluate(() => document.querySelectorAll('#editor .ProseMirror > ul').length);
  // The page's errors are polled with the text: typed text that never arrives says why.
  await expect.poll(async () => ({ text: (await shell()).text, errors })).toEqual({ text: 'Intro\n\n- a\n\n* [ ]  \n', errors: [] });
  await page.keyboard.type('b');
  await expect.poll(async () => ({ text: (await shell()).text, errors })).toEqual({ text: 'Intro\n\n- a\n\n* [ ] b\n', errors: [] });
  expect(await lists()).toBe(2);
  // Read back from the saved text.
  await open((await shell()).text);
  await expect.poll(lists).toBe(2);
});

// The file cannot hold an empty paragraph: once a letter is typed, the view
// shows none the caret is not in, and the saved text reads back as the view shows it.
// A pause after Enter writes the text with the empty paragraph still in (as
// a busy page makes one): Enter stays, in a quote or a list item too.
test.each([
  ['typed in the paragraph Enter moved down', 'Intro\n\nHello\n', [], ['Intro', 'XHello']],
  ['typed on the empty line above', 'Intro\n\nHello\n', ['ArrowUp'], ['Intro', 'X', 'Hello']],
  ['typed in the first paragraph, moved down', 'Hello\n', [], ['XHello']],
  ['typed on the empty first line', 'Hello\n', ['ArrowUp'], ['X', 'Hello']],
  ['typed in a quoted paragraph Enter moved down', '> Intro\n>\n> Hello\n', [], ['Intro', 'XHello']],
  ['typed on the empty quoted line above', '> Intro\n>\n> Hello\n', ['ArrowUp'], ['Intro', 'X', 'Hello']],
  ['typed on the empty quoted line above, after a pause', '> Intro\n>\n> Hello\n', ['pause', 'ArrowUp'], ['Intro', 'X', 'Hello']],
  ['typed on the empty line above in a list item, after a pause', '- Intro\n\n  Hello\n', ['pause', 'ArrowUp'], ['Intro', 'X', 'Hello']],
])('Enter at the start of a paragraph, then a letter %s: the file reads back as the view shows', async (_, note, moves, paragraphs) => {
  await open(note);
  await clickAtEdge('#editor .brin-reader p:last-of-type', 'start');
  await page.keyboard.press('Enter');
  await activeEditor();
  for (const move of moves) await (move === 'pause' ? pageIdle(page) : page.keyboard.press(move));
  await page.keyboard.type('X');
  await expect.poll(async () => (await shell()).text).toContain('X');
  // The texts of the paragraphs shown (by the editor, or the reader), but for the editor's own empty paragraph closing the document.
  const shown = () =>
    page.evaluate(() => {
      const texts = [...document.querySelectorAll('#editor .ProseMirror p')].map((paragraph) => paragraph.textContent);
      return texts.at(-1) === '' ? texts.slice(0, -1) : texts;
    });
  await pageIdle(page);
  expect(await shown()).toEqual(paragraphs);
  const saved = (await shell()).text;
  expect(saved.split('X')).toHaveLength(2);
  await open(saved);
  expect(await shown()).toEqual(paragraphs);
  expect((await shell()).flashes).toEqual([]);
  expect(errors).toEqual([]);
});

test('a Markdown table pasted as text keeps its columns as written, aligned or not', async () => {
  await open('Intro\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector('#editor .ProseMirror')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, '| A | B | C |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n');
  await expect.poll(markdown).toContain('| A | B | C |');
  expect(await markdown()).toContain('| A | B | C |\n| - | :-: | -: |\n| 1 | 2 | 3 |\n');
  expect(errors).toEqual([]);
});

test('Tab in a table goes from cell to cell and past the last adds a row; Shift+Tab stays in the first; Tab types nothing into a cell', async () => {
  await open('Intro\n\n| one | two |\n| :-- | --: |\n| a | b |\n');
  await clickAtEnd('#editor .brin-reader td:last-child');
  await page.keyboard.type('c');
  await activeEditor();
  await page.keyboard.press('Tab');
  await page.keyboard.type('new');
  await page.keyboard.press('Tab');
  await page.keyboard.type('row');
  await expect.poll(markdown).toBe('Intro\n\n| one | two |\n| :-- | --: |\n| a | bc |\n| new | row |\n');
  for (let cell = 0; cell < 6; cell += 1) await page.keyboard.press('Shift+Tab');
  await page.keyboard.type('first');
  await expect.poll(async () => (await shell()).text).toBe('Intro\n\n| first | two |\n| :-- | --: |\n| a | bc |\n| new | row |\n');
  // A row added and left empty still makes a table.
  for (let cell = 0; cell < 6; cell += 1) await page.keyboard.press('Tab');
  await expect.poll(async () => (await shell()).text).toBe('Intro\n\n| first | two |\n| :-- | --: |\n| a | bc |\n| new | row |\n| | |\n');
  expect(errors).toEqual([]);
});

test.each([
  ['a picture file, as browsers paste one', 'file'],
  ['only a blob: image, as WebKitGTK pastes one', 'blob'],
])('%s is pasted through the uploader and its stored source is written', async (_, kind) => {
  await open('Intro\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.evaluate((how) => {
    const picture = new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 0])], 'shot.png', { type: 'image/png' });
    const data = new DataTransfer();
    if (how === 'file') data.items.add(picture);
    else data.setData('text/html', `<img src="${URL.createObjectURL(picture)}">`);
    document.querySelector('#editor .ProseMirror')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, kind);
  const stored = kind === 'file' ? 'assets/shot.png-image/png-12' : 'assets/image.png-image/png-12';
  await expect.poll(markdown).toMatch(new RegExp(`^Intro\\n\\n(?:\\n\\n)?!\\[[\\d.]*\\]\\(${stored.replace(/[.]/g, '\\.')}\\)\\n`));
  expect(await markdown()).not.toContain('blob:');
  expect(errors).toEqual([]);
});

test('a press in the blank page around the text puts the caret into it: below at the end, beside a line on that line', async () => {
  await open('# Notes\n\nFirst paragraph\n\nLast line\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  const around = await page.evaluate(() => {
    const box = (css: string) => document.querySelector(css)!.getBoundingClientRect();
    const text = box('#editor .ProseMirror');
    const first = box('#editor .ProseMirror p');
    const wrap = box('#editor-wrap');
    return { below: { x: text.left + text.width / 2, y: Math.min(text.bottom + 40, wrap.bottom - 5) }, left: { x: text.left - 12, y: first.top + first.height / 2 } };
  });
  expect(around.left.x).toBeGreaterThan(0);
  await page.mouse.click(around.below.x, around.below.y);
  await page.keyboard.type(' end');
  await expect.poll(markdown).toBe('# Notes\n\nFirst paragraph!\n\nLast line end\n');
  await page.mouse.click(around.left.x, around.left.y);
  await page.keyboard.type('So ');
  await expect.poll(markdown).toBe('# Notes\n\nSo First paragraph!\n\nLast line end\n');
  expect(errors).toEqual([]);
});

test.each([
  ['Formula $a^2+', 'b^2$ here.'],
  ['Some **bold', '** text'],
  ['Some `code', '` text'],
])('a mark or formula finished after a pause (%j, then %j) is kept and saved', async (first, rest) => {
  await open('# Notes\n\nIntro\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.press('Enter');
  await activeEditor();
  await page.keyboard.type(first);
  // The pause: the unfinished text reaches the file before the rest is typed.
  await expect.poll(async () => (await shell()).text).toBe(`# Notes\n\nIntro\n\n${first}\n`);
  await page.keyboard.type(rest);
  await expect.poll(async () => (await shell()).text).toBe(`# Notes\n\nIntro\n\n${first}${rest}\n`);
  await pageIdle(page);
  expect(await markdown()).toBe(`# Notes\n\nIntro\n\n${first}${rest}\n`);
  expect((await shell()).flashes).toEqual([]);
});

test('an edit across a character reference is undone and flashed once', async () => {
  await open('Tom &amp; Jerry\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown).toBe('Tom &amp; Jerry!\n');
  // Select the "&" the editor shows for "&amp;" and type over it.
  await page.evaluate(() => {
    const paragraph = document.querySelector('#editor .ProseMirror p')!;
    const text = paragraph.firstChild!;
    const at = text.textContent!.indexOf('&');
    const range = document.createRange();
    range.setStart(text, at);
    range.setEnd(text, at + 1);
    const selection = window.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
  });
  await page.keyboard.type('+');
  expect(await markdown()).toBe('Tom &amp; Jerry!\n');
  await expect.poll(() => page.locator('#editor .ProseMirror p').textContent()).toBe('Tom & Jerry!');
  // Reading the text takes in the change the undo left pending: a second flash would come now.
  expect(await markdown()).toBe('Tom &amp; Jerry!\n');
  const { flashes } = await shell();
  expect(flashes).toEqual(['That edit crossed source-only Markdown, so it was undone. Use Source mode to change that exact structure.']);
  // The history is as it was before the refused edit: the next undo takes back the "!".
  await page.keyboard.press('Control+z');
  await expect.poll(markdown).toBe('Tom &amp; Jerry\n');
});

test('Enter inside a paragraph, then Ctrl+Z: the file is as it was, with no notice', async () => {
  const original = 'Mail me at user1@example.com\n';
  await open(original);
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.requestEditing(null));
  await activeEditor();
  await clickAtEdge('#editor .ProseMirror p', 'start');
  await page.keyboard.press('Home');
  for (let key = 0; key < 'Mail'.length; key += 1) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  // The new paragraph starts at the next word: the space between them goes.
  await expect.poll(async () => (await shell()).text).toBe('Mail\n\nme at user1@example.com\n');
  await page.keyboard.press('Control+z');
  await expect.poll(async () => (await shell()).text).toBe(original);
  await pageIdle(page);
  expect(await markdown()).toBe(original);
  expect((await shell()).flashes).toEqual([]);
  expect(errors).toEqual([]);
});

test('a refused edit in the same moment of typing as text already taken is taken back alone: that text stays', async () => {
  await open('Tom &amp; Jerry\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  expect(await markdown()).toBe('Tom &amp; Jerry!\n');
  // The eighth Backspace would delete the "&" the file spells "&amp;". The keys
  // come in one moment of typing, so the history groups them with the "!" and
  // the refusal takes back the Backspaces alone. On a busy machine a pause may
  // fall among them and save the deletions before it: those stay.
  for (let key = 0; key < 8; key += 1) await page.keyboard.press('Backspace');
  await expect.poll(async () => (await shell()).flashes).toEqual(['That edit crossed source-only Markdown, so it was undone. Use Source mode to change that exact structure.']);
  const kept = (await markdown()).match(/^Tom &amp; (J?e?r?r?y?!?)\n$/)?.[1];
  expect(kept !== undefined && 'Jerry!'.startsWith(kept)).toBe(true);
  await expect.poll(() => page.locator('#editor .ProseMirror p').textContent()).toBe(`Tom & ${kept}`);
  await page.keyboard.type('?');
  await expect.poll(markdown).toMatch(new RegExp(`^Tom &amp; ${kept}\\?\n$|^Tom \\?&amp; ${kept}\n$`));
});

test('a callout shows in reading mode as a titled box, a folded one with its summary', async () => {
  await open('# Tides\n\n> [!warning] Low water\n> Boats wait.\n\n> [!tip]- Later\n> Hidden text\n\n> A plain quote\n');
  // Outside reading mode the first view draws callouts as the editor does.
  await page.evaluate(() => (window as unknown as FixtureWindow).editorFixture.controller.setReadingMode(true));
  const boxes = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('#editor .brin-reader .callout')].map((box) => {
      const style = getComputedStyle(box);
      const title = box.querySelector<HTMLElement>('.callout-title, summary')!;
      return {
        tag: box.tagName,
        // As drawn: the marker line's "[!type]" is in the text but not shown.
        title: title.innerText.trim(),
        bold: Number(getComputedStyle(title).fontWeight) >= 600,
        edge: style.borderLeftWidth,
        filled: style.backgroundColor !== 'rgba(0, 0, 0, 0)',
      };
    }),
  );
  expect(boxes).toEqual([
    { tag: 'ASIDE', title: 'Low water', bold: true, edge: '4px', filled: true },
    { tag: 'DETAILS', title: 'Later', bold: true, edge: '4px', filled: true },
  ]);
  expect(await page.locator('#editor .brin-reader blockquote').count()).toBe(1);
});

test('formulas show drawn in the reader, and a click after one types where it was made', async () => {
  await open('Before $a^2$ after the formula\n\n$$\n\\frac{1}{3}\n$$\n');
  await page.locator('#editor .brin-reader span[data-type="math_inline"] .katex').waitFor();
  expect(await page.locator('#editor .brin-reader .katex-block .katex-display').count()).toBe(1);
  // The formula's style sheet and fonts change its width as they arrive, on a
  // busy machine after the formula shows: click once the text stays in place.
  const measure = () =>
    page.evaluate(async () => {
      await document.fonts.ready;
      await new Promise(requestAnimationFrame);
      const text = [...document.querySelectorAll('#editor .brin-reader p')].flatMap((p) => [...p.childNodes]).find((node) => node.textContent?.includes('after'))!;
      const range = document.createRange();
      const at = text.textContent!.indexOf('after') + 2;
      range.setStart(text, at);
      range.setEnd(text, at + 1);
      const box = range.getBoundingClientRect();
      return { x: box.left + 1, y: box.top + box.height / 2 };
    });
  let point = await measure();
  await expect
    .poll(async () => {
      const last = point;
      point = await measure();
      return point.x === last.x && point.y === last.y;
    })
    .toBe(true);
  await page.mouse.click(point.x, point.y);
  await page.keyboard.type('X');
  await activeEditor();
  await expect.poll(markdown).toBe('Before $a^2$ afXter the formula\n\n$$\n\\frac{1}{3}\n$$\n');
  // The editor shows them drawn too.
  await page.locator('#editor .ProseMirror span[data-type="math_inline"] .katex').waitFor();
  await page.locator('#editor .ProseMirror .katex-display').waitFor();
  expect(errors).toEqual([]);
});

test('a formula typed into a document that had none shows drawn once the typesetter has loaded', async () => {
  await open('Plain words\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown).toBe('Plain words!\n');
  const typesetterLoaded = () => page.evaluate(() => performance.getEntriesByType('resource').some((entry) => /\/katex[^/]*\.js$/.test(entry.name)));
  // The editor came without it: the formula below is the first it draws.
  expect(await typesetterLoaded()).toBe(false);
  await page.keyboard.type(' $b^2$ ok');
  await page.locator('#editor .ProseMirror span[data-type="math_inline"] .katex').waitFor();
  expect(await page.locator('#editor .ProseMirror span[data-type="math_inline"] annotation').textContent()).toBe('b^2');
  await expect.poll(markdown).toBe('Plain words! $b^2$ ok\n');
  expect(errors).toEqual([]);
});

test('the block handle\'s "+" adds a paragraph under the block and opens the slash menu on it', async () => {
  await open('One\n\nTwo\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  // The handle is set up at an idle moment after the editor shows, and then follows the pointer.
  const add = page.locator('#editor .milkdown-block-handle[data-show="true"] .operation-item').first();
  const paragraph = page.locator('#editor .ProseMirror p').first();
  await expect
    .poll(async () => {
      await page.mouse.move(0, 0);
      await paragraph.hover();
      return add.isVisible();
    })
    .toBe(true);
  await add.dispatchEvent('pointerdown');
  await add.dispatchEvent('pointerup');
  await expect.poll(() => page.locator('#editor .milkdown-slash-menu').getAttribute('data-show')).toBe('true');
  await page.keyboard.type('quo');
  await expect.poll(() => page.locator('#editor .milkdown-slash-menu .menu-group li').count()).toBe(1);
  await page.keyboard.press('Enter');
  await expect.poll(markdown).toBe('One!\n\n>\n\nTwo\n');
});

test('a wide table scrolls inside its region and the page never scrolls sideways', async () => {
  const header = `| ${Array.from({ length: 12 }, (_, index) => `Column ${index}`).join(' | ')} |`;
  const rule = `|${' --- |'.repeat(12)}`;
  const row = `| ${Array.from({ length: 12 }, () => 'some longer cell text').join(' | ')} |`;
  await open(`Table:\n\n${header}\n${rule}\n${row}\n`);
  const region = page.locator('#editor .brin-table-scroll');
  await expect.poll(() => region.getAttribute('data-brin-overflowing')).toBe('true');
  expect(await region.getAttribute('role')).toBe('region');
  expect(await region.getAttribute('data-brin-scroll-edge')).toBe('start');
  const widths = await page.evaluate(() => {
    const wrapper = document.querySelector<HTMLElement>('#editor .brin-table-scroll')!;
    return { inner: wrapper.scrollWidth, box: wrapper.clientWidth, page: document.scrollingElement!.scrollWidth, viewport: window.innerWidth };
  });
  expect(widths.inner).toBeGreaterThan(widths.box + 2);
  expect(widths.page).toBeLessThanOrEqual(widths.viewport);
  await region.evaluate((element) => (element.scrollLeft = element.scrollWidth));
  await expect.poll(() => region.getAttribute('data-brin-scroll-edge')).toBe('end');
});

test('the floating controls follow the user: the toolbar over a selection, the slash menu from a slash, filtered as typed, the link editor', async () => {
  await open('First words here\n\nSecond\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  const shows = (selector: string) => page.locator(selector).first().getAttribute('data-show');
  await page.keyboard.press('Shift+Home');
  await expect.poll(() => shows('#editor .milkdown-toolbar')).toBe('true');
  await page.keyboard.press('End');
  await expect.poll(() => shows('#editor .milkdown-toolbar')).toBe('false');

  await page.keyboard.press('Enter');
  await page.keyboard.type('/');
  await expect.poll(() => shows('#editor .milkdown-slash-menu')).toBe('true');
  const items = () => page.locator('#editor .milkdown-slash-menu .menu-group li').count();
  const all = await items();
  await page.keyboard.type('quo');
  await expect.poll(items).toBe(1);
  await page.keyboard.press('Enter');
  await expect.poll(markdown).toBe('First words here!\n\n>\n\nSecond\n');
  await expect.poll(() => shows('#editor .milkdown-slash-menu')).toBe('false');
  expect(all).toBeGreaterThan(1);

  // The toolbar's link button opens the link editor over the selected words; it closes when the caret moves on.
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+Home');
  await expect.poll(() => shows('#editor .milkdown-toolbar')).toBe('true');
  await page.locator('#editor .milkdown-toolbar [data-toolbar-item="link"]').dispatchEvent('pointerdown');
  await expect.poll(() => shows('#editor .milkdown-link-edit')).toBe('true');
  await page.locator('#editor .milkdown-link-edit input').fill('https://example.org/');
  await page.locator('#editor .milkdown-link-edit input').press('Enter');
  await expect.poll(markdown).toBe('First words here!\n\n>\n\n[Second](https://example.org/)\n');
  await expect.poll(() => shows('#editor .milkdown-link-edit')).toBe('false');
  expect(errors).toEqual([]);
});

test("a code block in the editor draws in the page's colours and highlights its own language, with no line-number gutter", async () => {
  await open('Code:\n\n```js\nconst value = 1;\n```\n');
  await page.click('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await page.locator('#editor .milkdown-code-block .cm-content').first().waitFor();
  const colours = await page.evaluate(() => {
    const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
    return {
      editor: style('#editor .milkdown-code-block .cm-editor').backgroundColor,
      gutters: style('#editor .milkdown-code-block .cm-gutters').display,
      text: style('#editor .milkdown-code-block .cm-content').color,
      page: style('#editor .ProseMirror').color,
    };
  });
  expect(colours).toEqual({ editor: 'rgba(0, 0, 0, 0)', gutters: 'none', text: colours.page, page: colours.page });
  // The block's language is JavaScript: a keyword, a variable and a number.
  const tokens = () =>
    page.evaluate(() => [...document.querySelectorAll('#editor .milkdown-code-block .cm-content span')].map((span) => `${span.textContent} ${span.className}`));
  await expect.poll(tokens).toEqual(expect.arrayContaining(['const tok-keyword', 'value tok-variableName tok-definition', '1 tok-number']));
});

type Controller = FixtureWindow['editorFixture']['controller'];
const control = <T>(run: (controller: Controller) => T | Promise<T>) =>
  page.evaluate(`(${run.toString()})(window.editorFixture.controller)`) as Promise<T>;

test('switching to the source view from a block whose text the source spells otherwise puts the source cursor at the caret', async () => {
  // A numbered item's number, a table's cells run together: the block's text is not in the source.
  for (const [text, item] of [
    ['Intro\n\n1) two\n\nOutro\n', 'two'],
    ['Intro\n\n| h1 | h2 |\n| --- | --- |\n| x | yy |\n\nOutro\n', 'yy'],
  ] as const) {
    await open(text);
    // At the right of the item's one line: the caret goes to its end, in the reader as in the editor.
    // An editor that has just loaded the text draws the item's full view, as tall and wide, a frame
    // or two later in place of the element found first: the press goes to the element there then.
    const found = page.locator('#editor').getByText(item, { exact: true }).last();
    const boxes: { width: number; height: number }[] = [];
    await expect
      .poll(async () => {
        const box = await found.boundingBox();
        if (box) boxes.push(box);
        return boxes.length;
      })
      .toBeGreaterThan(0);
    const [box] = boxes;
    await found.click({ position: { x: box.width - 2, y: box.height / 2 } });
    await page.keyboard.type('!');
    await activeEditor();
    await expect.poll(markdown).toContain(`${item}!`);
    await control((controller) => controller.setSourceMode(true));
    const source = await markdown();
    const caret = source.indexOf(`${item}!`) + item.length + 1;
    expect(await control((controller) => controller.getSourceSelection())).toEqual({ start: caret, end: caret });
    await control((controller) => controller.setSourceMode(false));
  }
});

test('source mode: the reading position carries over; search wraps and caps; reveals clamp', async () => {
  const many = Array.from({ length: 2100 }, () => 'x').join(' ');
  await open(`# Top\n\nAlpha paragraph\n\n\`\`\`\n# not a heading\n\`\`\`\n\n## Second\n\nFind me, find ME\n\n${many}\n`);
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type('!');
  await activeEditor();
  await expect.poll(markdown).toContain('Alpha paragraph!');
  await control((controller) => controller.setSourceMode(true));
  expect(await page.locator('#editor').isHidden()).toBe(true);
  expect(await page.evaluate(() => document.body.classList.contains('source-mode'))).toBe(true);
  // The source caret sits where the visual caret was: after the "!" typed.
  expect(await control((controller) => controller.getSourceSelection())).toEqual({ start: 23, end: 23 });

  expect(await control((controller) => controller.searchSource('find me'))).toEqual({ current: 1, total: 2 });
  expect(await control((controller) => controller.searchSource('find me', 'next'))).toEqual({ current: 2, total: 2 });
  expect(await control((controller) => controller.searchSource('find me', 'next'))).toEqual({ current: 1, total: 2 });
  expect(await control((controller) => controller.searchSource('find me', 'previous'))).toEqual({ current: 2, total: 2 });
  expect(await control((controller) => controller.searchSource('x'))).toEqual({ current: 1, total: 2000 });
  expect(await control((controller) => controller.searchSource(''))).toEqual({ current: 0, total: 0 });

  await control((controller) => controller.revealSourceRange(10, 4));
  expect(await control((controller) => controller.getSourceSelection())).toEqual({ start: 10, end: 10 });
  await control((controller) => controller.revealSourceRange(-5));
  expect(await control((controller) => controller.getSourceSelection())).toEqual({ start: 0, end: 0 });

  // The second heading of the scan: the fenced "# not a heading" does not count.
  await control((controller) => controller.navigateToHeading(1));
  const text = await markdown();
  expect(await control((controller) => controller.getSourceSelection())).toEqual({ start: text.indexOf('## Second'), end: text.indexOf('## Second') });

  await page.keyboard.type('Z');
  // The typed text reaches the shell once typing pauses, without anyone asking for it.
  await expect.poll(async () => (await shell()).text).toContain('Z## Second');
  await page.keyboard.type('Y');
  await control((controller) => controller.setSourceMode(false));
  // A key typed just before switching back is in the shell's text and in the visual editor.
  expect((await shell()).text).toContain('ZY## Second');
  await activeEditor();
  expect(await markdown()).toContain('ZY## Second');
});

test('reading mode with a pending visual change: the change reaches the shell, the locked reader shows it', async () => {
  await open('Start here\n');
  await clickAtEnd('#editor .brin-reader p');
  await page.keyboard.type(' now');
  await activeEditor();
  await page.keyboard.type(' later');
  await control((controller) => controller.setReadingMode(true));
  expect((await shell()).text).toBe('Start here now later\n');
  expect(await page.locator('#editor .brin-reader p').textContent()).toBe('Start here now later');
  expect(await page.locator('#editor').getAttribute('class')).toContain('brin-reader-locked');
  await page.locator('#editor .brin-reader p').click();
  await page.keyboard.type('q');
  await pageIdle(page);
  expect(await control((controller) => controller.isActivated)).toBe(false);
  expect(await control((controller) => controller.requestEditing(null))).toBeNull();
});
