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

/** The text saved, the notices so far, the changes written so far and the document the view shows. */
interface FixtureState {
  saved: string;
  flashes: number;
  writes: number;
  shown: string;
}

/** What a pass asks the page, each question one round trip. */
interface CorpusWindow {
  typedCorpus: {
    /** Opens `text` in the editor, answers the state, then focuses the editor with the caret at its start. */
    openForTyping(text: string): Promise<FixtureState>;
    state(): FixtureState;
    /** Waits up to `limit` ms for a change written or refused with a notice after `before`; at once where the view's document is as it was. */
    written(before: FixtureState, limit: number): Promise<void>;
    /** Whether `text`, opened in the editor, is the document the view shows now (see shownDocument). */
    reopensAsShown(text: string, asFileReadsIt: boolean): Promise<boolean>;
  };
}

/** Puts the pass's questions into the page as `typedCorpus` (it runs in the page). */
const addCorpusQuestions = () => {
  const fixture = (window as unknown as FixtureWindow).editorFixture;
  let writes = 0;
  fixture.onChange(() => (writes += 1));
  interface ShownJSON {
    type: string;
    text?: string;
    content?: ShownJSON[];
  }
  const editor = () => document.querySelector<HTMLElement>('#editor .ProseMirror')!;
  const shownJSON = () => (editor() as unknown as { pmViewDesc: { node: { toJSON(): ShownJSON } } }).pmViewDesc.node.toJSON();
  const state = (): FixtureState => ({ saved: fixture.controller.getMarkdown(), flashes: fixture.shell.flashes.length, writes, shown: JSON.stringify(shownJSON()) });
  /**
   * The editor's document, without the empty paragraphs it keeps after a
   * closing block; with `asFileReadsIt`, also without the white space at the
   * end of a paragraph's or a heading's text, which Markdown reads as nothing.
   */
  const shownDocument = (asFileReadsIt: boolean) => {
    const json = shownJSON();
    const trim = (node: ShownJSON) => {
      node.content?.forEach(trim);
      const last = node.content?.at(-1);
      if (!asFileReadsIt || (node.type !== 'paragraph' && node.type !== 'heading') || last?.type !== 'text') return;
      last.text = last.text!.replace(/[ \t]+$/, '');
      if (last.text === '') node.content!.pop();
      if (node.content!.length === 0) delete node.content;
    };
    trim(json);
    const content = [...(json.content ?? [])];
    while (content.length > 0 && content[content.length - 1].type === 'paragraph' && !content[content.length - 1].content) content.pop();
    return JSON.stringify(content);
  };
  const nextFrame = () => new Promise(requestAnimationFrame);
  const open = async (text: string) => {
    await fixture.open(text);
    await fixture.controller.requestEditing(null);
    while (!document.querySelector('#editor .ProseMirror[contenteditable="true"]')) await nextFrame();
  };
  const questions: CorpusWindow['typedCorpus'] = {
    async openForTyping(text) {
      await open(text);
      const before = state();
      // The caret goes to the start, as the editor shows it, where focusing it alone
      // places none (a document that begins with a code block).
      editor().focus();
      const selection = getSelection()!;
      if (!selection.focusNode || !editor().contains(selection.focusNode)) selection.collapse(editor(), 0);
      return before;
    },
    state,
    async written(before, limit) {
      const end = performance.now() + limit;
      const done = () => writes > before.writes || fixture.shell.flashes.length > before.flashes || JSON.stringify(shownJSON()) === before.shown;
      while (!done() && performance.now() < end) await nextFrame();
    },
    async reopensAsShown(text, asFileReadsIt) {
      const shown = shownDocument(asFileReadsIt);
      await open(text);
      return shownDocument(false) === shown;
    },
  };
  Object.assign(window, { typedCorpus: questions });
};

const typedCorpus = (page: Page) => ({
  openForTyping: (text: string) => page.evaluate((value) => (window as unknown as CorpusWindow).typedCorpus.openForTyping(value), text),
  state: () => page.evaluate(() => (window as unknown as CorpusWindow).typedCorpus.state()),
  written: (before: FixtureState) => page.evaluate(([value, limit]) => (window as unknown as CorpusWindow).typedCorpus.written(value, limit), [before, PAUSE_LIMIT_MS] as const),
  reopensAsShown: (text: string, asFileReadsIt: boolean) =>
    page.evaluate(([value, trimEnds]) => (window as unknown as CorpusWindow).typedCorpus.reopensAsShown(value, trimEnds), [text, asFileReadsIt] as const),
});

type Outcome = 'kept' | 'refused' | 'damaged';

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
 * Types the pass's steps at the end of `markdown`. Each step is written as
 * text put in at one place, every byte of the example kept, or refused with
 * the notice, the text then as the step before left it; what the file
 * holds at the end reopens as the document the view shows.
 */
async function typeAtEnd(page: Page, markdown: string, pass: Pass): Promise<{ outcome: Outcome; saved: string }> {
  const corpus = typedCorpus(page);
  let before = await corpus.openForTyping(markdown);
  await page.keyboard.press('Control+End');
  let refused = false;
  for (const [index, step] of pass.steps.entries()) {
    await step(page);
    if (index < pass.steps.length - 1) await corpus.written(before);
    const state = await corpus.state();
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
  if (!(await corpus.reopensAsShown(saved, refused))) return { outcome: 'damaged', saved };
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
          // One load per page: it carries its share of a few hundred documents, and a reload takes seconds on a busy machine.
          const page = await openEditorPage(context, site.origin, errors);
          await page.evaluate(addCorpusQuestions);
          for (const example of share) {
            const { outcome, saved } = await typeAtEnd(page, example.markdown, pass);
            outcomes[outcome].push(example.number);
            if (outcome === 'damaged') damage.push(`example ${example.number}: ${JSON.stringify(example.markdown)} saved ${JSON.stringify(saved)}`);
          }
          await page.close();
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
