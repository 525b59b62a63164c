// Typing with real keys at the end of every CommonMark example in the editor
// test page, in two passes: Ctrl+End, then one letter typed, or one letter
// pasted. Each example ends kept (the saved text is the example with text
// inserted at one place, holding the letter or its character reference, and
// reopened it is the document the view showed), refused (the guard's notice,
// the text as it was) or damaged (anything else). Nothing may be damaged;
// what the guard refuses is printed, and some rightly (a letter after an
// unclosed fence would be read into it).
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

const TYPED = 'Z';
// Examples typed per page load, so one page does not carry thousands of documents.
const PER_PAGE = 60;
// Pages typed into side by side in each pass.
const PAGES = 2;

interface FixtureWindow {
  editorFixture: {
    shell: { flashes: string[] };
    controller: { getMarkdown(): string; requestEditing(intent: null): Promise<unknown> };
    open(text: string): Promise<void>;
  };
}

let site: FixtureSite;
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'));
}, 240_000);

afterAll(async () => {
  await site?.close();
});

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

/** The editor's document, without the empty paragraphs it keeps after a closing block. */
const shownDocument = (page: Page) =>
  page.evaluate(() => {
    interface ShownNode {
      toJSON(): { type: string; content?: unknown[] };
    }
    const view = (document.querySelector('#editor .ProseMirror') as unknown as { pmViewDesc: { node: ShownNode } }).pmViewDesc;
    const json = view.node.toJSON();
    const content = [...(json.content ?? [])] as { type: string; content?: unknown[] }[];
    while (content.length > 0 && content[content.length - 1].type === 'paragraph' && !content[content.length - 1].content) content.pop();
    return JSON.stringify(content);
  });

type Outcome = 'kept' | 'refused' | 'damaged';

const fixtureState = (page: Page) =>
  page.evaluate(() => {
    const fixture = (window as unknown as FixtureWindow).editorFixture;
    return { saved: fixture.controller.getMarkdown(), flashes: fixture.shell.flashes.length };
  });

interface Pass {
  name: string;
  /** Puts text holding the letter once at the caret. */
  type(page: Page): Promise<void>;
}

const PASSES: Pass[] = [
  { name: 'one letter typed', type: (page) => page.keyboard.type(TYPED) },
  {
    name: 'one letter pasted',
    type: (page) =>
      page.evaluate((letter) => {
        const data = new DataTransfer();
        data.setData('text/plain', letter);
        const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
        document.querySelector('#editor .ProseMirror')!.dispatchEvent(paste);
      }, TYPED),
  },
];

async function typeAtEnd(page: Page, markdown: string, pass: Pass): Promise<{ outcome: Outcome; saved: string }> {
  await openInEditor(page, markdown);
  const { flashes } = await fixtureState(page);
  // The caret goes to the start, as the editor shows it, where focusing it alone
  // places none (a document that begins with a code block).
  await page.evaluate(() => {
    const editor = document.querySelector<HTMLElement>('#editor .ProseMirror')!;
    editor.focus();
    const selection = getSelection()!;
    if (!selection.focusNode || !editor.contains(selection.focusNode)) selection.collapse(editor, 0);
  });
  await page.keyboard.press('Control+End');
  await pass.type(page);
  const shown = await shownDocument(page);
  const state = await fixtureState(page);
  const { saved } = state;
  if (state.flashes > flashes) return { outcome: saved === markdown ? 'refused' : 'damaged', saved };
  if (!insertsInto(markdown, saved) || letters(saved) !== letters(markdown) + 1) return { outcome: 'damaged', saved };
  return { outcome: (await openInEditor(page, saved)) === shown ? 'kept' : 'damaged', saved };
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

test.each(PASSES.map((pass) => [pass.name, pass] as const))(
  '%s at the end of every CommonMark example: saved where the view shows it, every other byte kept, or refused with the notice',
  async (_, pass) => {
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
        `(${outcomes.refused.join(', ')}), ${outcomes.damaged.length} damaged (${outcomes.damaged.join(', ')})`,
    );
    expect(damage).toEqual([]);
    // A few documents cannot hold the text where the view shows it (after an unclosed fence, inside a bare address): at most 2 %.
    expect(outcomes.refused.length).toBeLessThanOrEqual(Math.floor(examples.length * 0.02));
    expect(errors).toEqual([]);
  },
  1_200_000,
);
