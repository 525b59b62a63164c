import { Crepe } from '@milkdown/crepe';
import { editorViewCtx } from '@milkdown/kit/core';
import { remarkPreserveEmptyLinePlugin } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin } from '@milkdown/kit/prose/state';
import { $prose, $remark } from '@milkdown/kit/utils';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { splitFrontMatter } from '../../render/front-matter';
import { sectionCuts } from './markdown-sections';
import { markdownReader, readPieces, syntaxFingerprint } from './markdown-syntax';
import { parsedAheadOf } from './parse-ahead';
import { pacedCreation, pacedDocument } from './paced-document';

const editors: Crepe[] = [];
afterEach(async () => {
  await Promise.all(editors.splice(0).map((editor) => editor.destroy()));
});

/** A section of every kind of block, some holding lines that look like headings. */
const section = (n: number) =>
  [
    `## Section ${n}`,
    `Prose of section ${n} with *emphasis*, **strong**, \`code\`, a [link](https://example.org/${n}), $x^${n}$ and <span>inline html</span>.\nA second line of it.`,
    `- one of ${n}\n- two\n  - nested ${n}\n    1. deep\n    2. deeper\n- [ ] a task\n- [x] done`,
    `${n}. ordered from ${n}\n${n + 1}. next`,
    `| a | b | c |\n| :-- | :-: | --: |\n| ${n} | two |\n| x | y | z | extra |`,
    '```js\nconst value = ' + n + ';\n\n## not a heading in code\n```',
    '~~~\n\n# nor in a tilde fence\n~~~',
    `$$\nx = ${n}\n\n## nor in math\n$$`,
    '<!--\na comment over a blank line\n\n## not a heading in a comment\n-->',
    '<div>\nhtml block\n</div>',
    `> quoted ${n}\n>\n> - a list in a quote`,
    '***',
    `### Subsection ${n}\n\nSetext heading ${n}\n---`,
  ].join('\n\n');

const repeated = (text: string) => Array.from({ length: 300 }, () => text).join('\n\n');

/**
 * An editor made as the application makes it: one with the whole body as its
 * value, or one made empty and given the body parsed in sections, by itself
 * or from the syntax trees the parse worker reads (`taken` counts those used).
 */
async function editorFor(body: string, mode: 'whole' | 'sections' | 'ahead'): Promise<{ doc: Node; starts: (number | null)[] | null; parses: number; pieces: number; taken: number }> {
  const sections = mode !== 'whole';
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  const editor = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue: sections ? '' : body });
  editors.push(editor);
  let starts: (number | null)[] | null = null;
  let parses = 0;
  editor.editor.use(
    $remark('wholeStarts', () => () => (tree: { children: { position?: { start: { offset?: number } } }[] }) => {
      parses += 1;
      if (!sections) starts = tree.children.map((child) => child.position?.start.offset ?? null);
    }),
  );
  let taken = 0;
  const reader = markdownReader();
  // The trees cross to the page as the worker's messages carry them: copied.
  const pieces = readPieces((text) => reader.parse(text), body);
  const read = parsedAheadOf(syntaxFingerprint(reader.data()), structuredClone(pieces));
  const ahead = {
    fingerprint: read.fingerprint,
    take(text: string) {
      const tree = read.take(text);
      if (tree) taken += 1;
      return tree;
    },
  };
  const paced = pacedDocument(body, () => Promise.resolve(true), () => false, Promise.resolve(mode === 'ahead' ? ahead : null));
  if (sections) editor.editor.use(paced.plugins);
  await editor.editor.remove(remarkPreserveEmptyLinePlugin);
  await editor.create();
  if (sections) starts = await paced.show(editor.editor.ctx);
  const doc = editor.editor.ctx.get(editorViewCtx).state.doc;
  // Its document is all that is kept: the next editor is made with this one's memory free.
  editors.splice(editors.indexOf(editor), 1);
  await editor.destroy();
  return { doc, starts, parses, pieces: pieces.length, taken };
}

describe('a body parsed in sections', () => {
  test.each([
    ['a long document of every kind of block', 6, `---\ntitle: Sections\ntags: [a, b]\n---\n# Title\n\nOpening words.\n\n${Array.from({ length: 30 }, (_, n) => section(n)).join('\n\n')}\n`],
    [
      // The scan takes the fence in the list item for open, so the real fence
      // after it for its close: the piece cut inside that fence is parsed again.
      'a fence the scan misreads',
      3,
      `# Start\n\n- item\n\n  \`\`\`\n  open in the item\n\n${repeated('## A heading\n\nwords')}\n\n\`\`\`\n${repeated('## inside the fence\n\ncode')}\n\`\`\`\n\n## After\n\nend\n`,
    ],
  ])('%s: the same document and block starts as a parse of the whole', async (_name, parses, text) => {
    const { body } = splitFrontMatter(text);
    const whole = await editorFor(body, 'whole');
    const sectioned = await editorFor(body, 'sections');
    const readAhead = await editorFor(body, 'ahead');
    // The empty value the editor is made with, then the pieces (and a piece parsed again).
    expect(sectioned.parses).toBeGreaterThanOrEqual(parses);
    // Every piece the document is made of came from the worker's trees: its syntax is the editor's.
    expect(readAhead.taken).toBe(readAhead.pieces);
    // Documents of different editors: their node types differ, their forms must not.
    for (const made of [sectioned, readAhead]) {
      expect(made.doc.toJSON()).toEqual(whole.doc.toJSON());
      expect(made.starts).toEqual(whole.starts);
    }
    // A limit for a hung test: three editors draw the long body, each in long
    // synchronous steps, which on a machine busy with other suites took three minutes.
  }, 600_000);
});

test('an editor made at a pace waits for it before each stage, then draws a long body with its plugin views made only twice', async () => {
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  const held: (() => void)[] = [];
  const pace = () => new Promise<boolean>((go) => held.push(() => go(true)));
  const body = Array.from({ length: 20 }, (_, n) => section(n)).join('\n\n');
  const editor = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue: '' });
  editors.push(editor);
  let views = 0;
  const paced = pacedDocument(body, () => Promise.resolve(true), () => false);
  editor.editor
    .use(paced.plugins)
    .use(pacedCreation(pace))
    .use($prose(() => new Plugin({ view: () => ((views += 1), {}) })));
  let made = false;
  const creating = editor.create().then(() => (made = true));
  let stages = 0;
  for (;;) {
    await vi.waitFor(() => expect(made || held.length > 0).toBe(true));
    if (made) break;
    expect(held).toHaveLength(1);
    held.shift()!();
    stages += 1;
  }
  await creating;
  expect(stages).toBe(4);
  const starts = await paced.show(editor.editor.ctx);
  expect(starts!.length).toBeGreaterThan(200);
  // Once for the empty editor and once for the whole document: the steps between keep them.
  expect(views).toBe(2);
  expect(editor.editor.ctx.get(editorViewCtx).state.doc.childCount).toBe(starts!.length);
}, 60_000);

describe('where a body may be cut', () => {
  const filler = 'words '.repeat(10);
  test.each([
    ['headings after blank lines', `# A\n\n${filler}\n\n## B\n\n${filler}\n\n### C\n${filler}`, ['## B', '### C']],
    ['not a heading right after text', `${filler}\n## B\n\n${filler}`, []],
    ['not inside a backtick fence', `${filler}\n\n\`\`\`\n\n## B\n\`\`\`\n\n## C\n`, ['## C']],
    ['not inside a fence that a shorter one leaves open', `${filler}\n\n\`\`\`\`\n\n## B\n\`\`\`\n\n## C\n`, []],
    ['backticks in the info string open no fence', `${filler}\n\n\`\`\`a\`b\n\n## B\n`, ['## B']],
    ['not inside a longer tilde fence', `${filler}\n\n~~~~\n~~~\n\n## B\n~~~~\n\n## C\n`, ['## C']],
    ['not inside math', `${filler}\n\n$$\n\n## B\n$$\n\n## C\n`, ['## C']],
    ['not inside a comment', `${filler}\n\n<!-- a\n\n## B\n-->\n\n## C\n`, ['## C']],
    ['after a comment closed on its line', `${filler}\n\n<!-- a -->\n\n## B\n`, ['## B']],
    ['not inside pre', `${filler}\n\n<pre>\n\n## B\n</pre>\n\n## C\n`, ['## C']],
    ['nowhere with a definition', `${filler}\n\n## B\n\n[a]: /x\n`, []],
    ['not an indented heading', `${filler}\n\n  ## B\n`, []],
    ['not a hashtag', `${filler}\n\n#tag\n`, []],
  ])('%s', (_name, body, expected) => {
    const cuts = sectionCuts(body, 1).slice(1);
    expect(cuts.map((cut) => body.slice(cut).split('\n')[0])).toEqual(expected);
  });

  test('pieces hold at least the given length', () => {
    const body = Array.from({ length: 50 }, (_, n) => `## H${n}\n\n${'x'.repeat(30)}\n`).join('\n');
    const cuts = sectionCuts(body, 100);
    expect(cuts.length).toBeGreaterThan(10);
    for (let index = 1; index < cuts.length; index += 1) expect(cuts[index] - cuts[index - 1]).toBeGreaterThanOrEqual(100);
  });
});
