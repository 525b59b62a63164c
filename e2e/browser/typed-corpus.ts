// Typing with real keys at the end of every CommonMark example in the editor
// test page, as writers type: Ctrl+End, then a pass's steps (one letter; a
// space, a pause until the text is written, then a word; one letter
// pasted), one test file per pass so the passes run side by side. Each
// example ends kept (the saved text is the example with text inserted at
// one place, holding the letter or its character reference, and reopened
// it is the document the view showed), refused (the guard's notice, the
// text as the step before left it) or damaged (anything else). Nothing may
// be damaged; what the guard refuses is printed, and some rightly (a letter
// after an unclosed fence would be read into it).
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { openEditorPage, openFixtureSite, type FixtureSite } from './harness';

interface SpecExample {
  markdown: string;
  number: number;
}
const examples = (createRequire(import.meta.url)('commonmark-spec') as { tests: SpecExample[] }).tests;

export const TYPED = 'Z';
// Examples typed per page load, so one page does not carry thousands of documents.
const PER_PAGE = 60;
// Pages typed into side by side in each pass.
const PAGES = 2;

interface FixtureWindow {
  editorFixture: {
    shell: { text: string; flashes: string[] };
    controller: { getMarkdown(): string; requestEditing(intent: null): Promise<unknown> };
    open(text: string): Promise<void>;
    onChange(listener: (text: string) => void): void;
  };
}

/** Opens `text` in the editor and answers the JSON of the document the editor shows, with no empty paragraphs at its end. */
async function openInEditor(page: Page, text: string): Promise<string> {
  await page.evaluate(async (value) => {
    const fixture = (window as unknown as FixtureWindow).editorFixture;
    await fixture.open(value);
    await fixture.controller.requestEditing(null);
  }, text);
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]');
  return shownDocument(page);
}

/**
 * The editor's document, without the empty paragraphs it keeps after a
 * closing block; with `asFileReadsIt`, also without the white space at the
 * end of a paragraph's or a heading's text, which Markdown reads as nothing.
 */
const shownDocument = (page: Page, asFileReadsIt = false) =>
  page.evaluate((trimEnds) => {
    interface ShownJSON {
      type: string;
      text?: string;
      content?: ShownJSON[];
    }
    const view = (document.querySelector('#editor .ProseMirror') as unknown as { pmViewDesc: { node: { toJSON(): ShownJSON } } }).pmViewDesc;
    const json = view.node.toJSON();
    const trim = (node: ShownJSON) => {
      node.content?.forEach(trim);
      const last = node.content?.at(-1);
      if (!trimEnds || (node.type !== 'paragraph' && node.type !== 'heading') || last?.type !== 'text') return;
      last.text = last.text!.replace(/[ \t]+$/, '');
      if (last.text === '') node.content!.pop();
      if (node.content!.length === 0) delete node.content;
    };
    trim(json);
    const content = [...(json.content ?? [])];
    while (content.length > 0 && content[content.length - 1].type === 'paragraph' && !content[content.length - 1].content) content.pop();
    return JSON.stringify(content);
  }, asFileReadsIt);

type Outcome = 'kept' | 'refused' | 'damaged';

/** The text saved, the notices so far, the changes written so far and the document the view shows. */
const fixtureState = (page: Page) =>
  page.evaluate(() => {
    const fixture = (window as unknown as FixtureWindow).editorFixture;
    const counted = window as unknown as { writes?: number };
    if (counted.writes === undefined) {
      counted.writes = 0;
      fixture.onChange(() => (counted.writes! += 1));
    }
    const view = (document.querySelector('#editor .ProseMirror') as unknown as { pmViewDesc: { node: { toJSON(): unknown } } }).pmViewDesc;
    return { saved: fixture.controller.getMarkdown(), flashes: fixture.shell.flashes.length, writes: counted.writes, shown: JSON.stringify(view.node.toJSON()) };
  });
type FixtureState = Awaited<ReturnType<typeof fixtureState>>;

export interface Pass {
  name: string;
  /** Puts text holding the letter once at the caret, a step at a time: each step but the last is written before the next. */
  steps: ((page: Page) => Promise<void>)[];
}

/** Pastes `text` as plain text at the caret, as the browser does. */
export const paste = (page: Page, text: string) =>
  page.evaluate((letter) => {
    const data = new DataTransfer();
    data.setData('text/plain', letter);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    document.querySelector('#editor .ProseMirror')!.dispatchEvent(event);
  }, text);

// How long a pause waits for its change to be written, at most: a change
// that writes the text as it was reports no new text.
const PAUSE_LIMIT_MS = 10_000;

/**
 * Waits for the pause after a step to write its change: until a change is
 * written or refused with a notice after `before`, or at once where the
 * step left the view's document as it was (a key that put nothing in).
 */
async function written(page: Page, before: FixtureState): Promise<void> {
  await page
    .waitForFunction(
      ({ writes, flashes, shown }) => {
        const fixture = (window as unknown as FixtureWindow).editorFixture;
        const view = (document.querySelector('#editor .ProseMirror') as unknown as { pmViewDesc: { node: { toJSON(): unknown } } }).pmViewDesc;
        const counted = window as unknown as { writes: number };
        return counted.writes > writes || fixture.shell.flashes.length > flashes || JSON.stringify(view.node.toJSON()) === shown;
      },
      before,
      { timeout: PAUSE_LIMIT_MS },
    )
    .catch(() => undefined);
}

/**
 * Types the pass's steps at the end of `markdown`. Each step is written as
 * text put in at one place, every byte of the example kept, or refused with
 * the notice, the text then as the step before left it; what the file
 * holds at the end reopens as the document the view shows.
 */
async function typeAtEnd(page: Page, markdown: string, pass: Pass): Promise<{ outcome: Outcome; saved: string }> {
  await openInEditor(page, markdown);
  let before = await fixtureState(page);
  // The caret goes to the start, as the editor shows it, where focusing it alone
  // places none (a document that begins with a code block).
  await page.evaluate(() => {
    const editor = document.querySelector<HTMLElement>('#editor .ProseMirror')!;
    editor.focus();
    const selection = getSelection()!;
    if (!selection.focusNode || !editor.contains(selection.focusNode)) selection.collapse(editor, 0);
  });
  await page.keyboard.press('Control+End');
  let refused = false;
  for (const [index, step] of pass.steps.entries()) {
    await step(page);
    if (index < pass.steps.length - 1) await written(page, before);
    const state = await fixtureState(page);
    if (state.flashes > before.flashes) {
      if (state.saved !== before.saved) return { outcome: 'damaged', saved: state.saved };
      refused = true;
      break;
    }
    if (!insertsInto(markdown, state.saved)) return { outcome: 'damaged', saved: state.saved };
    before = state;
  }
  const { saved } = before;
  if (refused && saved === markdown) return { outcome: 'refused', saved };
  if (!refused && letters(saved) !== letters(markdown) + 1) return { outcome: 'damaged', saved };
  // A refused step leaves what the step before wrote, which may end a
  // paragraph with the space it typed: the file holds it there (it was put
  // in at one place), and reads it as nothing.
  const shown = await shownDocument(page, refused);
  if ((await openInEditor(page, saved)) !== shown) return { outcome: 'damaged', saved };
  return { outcome: refused ? 'refused' : 'kept', saved };
}

// Where the letter typed as such would join the text before it into other
// Markdown (`*foo**` would no longer be emphasis), it is saved as its
// character reference, which reads back as the letter.
const letters = (text: string) => text.replaceAll(`&#x${TYPED.codePointAt(0)!.toString(16).toUpperCase()};`, TYPED).split(TYPED).length - 1;

/** Whether `after` is `before` with text put in at one place, every byte of `before` kept. */
function insertsInto(before: string, after: string): boolean {
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix += 1;
  return after.endsWith(before.slice(prefix)) && after.length >= before.length;
}

/** Types `pass` at the end of every example, in pages side by side, and checks the outcomes. */
export function typeIntoEveryExample(pass: Pass): void {
  let site: FixtureSite;
  const errors: string[] = [];

  beforeAll(async () => {
    site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
  }, 240_000);

  afterAll(async () => {
    await site?.close();
  });

  test(
    `${pass.name} at the end of every CommonMark example: saved where the view shows it, every other byte kept, or refused with the notice`,
    async () => {
      const started = performance.now();
      const outcomes: Record<Outcome, number[]> = { kept: [], refused: [], damaged: [] };
      const damage: string[] = [];
      const shares = Array.from({ length: PAGES }, (_, page) => examples.filter((__, index) => index % PAGES === page));
      const context = await site.browser.newContext({ viewport: { width: 900, height: 700 } });
      await Promise.all(
        shares.map(async (share) => {
          let page: Page | null = null;
          for (const [index, example] of share.entries()) {
            if (index % PER_PAGE === 0) {
              await page?.close();
              page = await openEditorPage(context, site.origin, errors);
            }
            const { outcome, saved } = await typeAtEnd(page!, example.markdown, pass);
            outcomes[outcome].push(example.number);
            if (outcome === 'damaged') damage.push(`example ${example.number}: ${JSON.stringify(example.markdown)} saved ${JSON.stringify(saved)}`);
          }
          await page?.close();
        }),
      );
      await context.close();
      for (const list of Object.values(outcomes)) list.sort((a, b) => a - b);
      console.log(
        `${pass.name} at the end of ${examples.length} examples: ${outcomes.kept.length} kept, ${outcomes.refused.length} refused ` +
          `(${outcomes.refused.join(', ')}), ${outcomes.damaged.length} damaged (${outcomes.damaged.join(', ')}), ` +
          `in ${Math.round((performance.now() - started) / 1000)} s`,
      );
      expect(damage).toEqual([]);
      // A few documents cannot hold the text where the view shows it (after an unclosed fence, inside a bare address): at most 2 %.
      expect(outcomes.refused.length).toBeLessThanOrEqual(Math.floor(examples.length * 0.02));
      expect(errors).toEqual([]);
    },
    1_200_000,
  );
}
