import { Crepe } from '@milkdown/crepe';
import { editorViewCtx } from '@milkdown/kit/core';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterAll, beforeAll, expect, test, vi } from 'vitest';
import { pacedDocument } from './paced-document';
import { selectSourceLocation } from './visual-location';

const body = [
  '# Garden',
  '',
  'Prune in **March**.',
  '',
  'The old climber needs a trellis.',
  'Mulch after **rain**.',
  '',
  '- beans',
  '- [[Seed list|seeds]] in April',
  '  - nested pots',
  '',
  '| bed | plant |',
  '|---|---|',
  '| north | roses |',
  '',
  '```',
  'code line',
  '```',
  '',
].join('\n');

let editor: Crepe;
let view: EditorView;
let starts: (number | null)[];

beforeAll(async () => {
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  editor = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue: '' });
  const paced = pacedDocument(body, () => Promise.resolve(true), () => false);
  editor.editor.use(paced.plugins);
  await editor.create();
  starts = (await paced.show(editor.editor.ctx))!;
  view = editor.editor.ctx.get(editorViewCtx);
}, 60_000);
afterAll(() => editor.destroy());

/** Where the selection lands: the text of its text block, and the selected text. */
function landing(start: number, end = start): [string, string] {
  selectSourceLocation(view, { body, starts }, start, end);
  const { $from, from, to } = view.state.selection;
  return [$from.parent.textContent, view.state.doc.textBetween(from, to)];
}

const lineStart = (line: string) => body.indexOf(line);

test.each([
  ['a heading', '# Garden', ['Garden', '']],
  ['the second line of a paragraph', 'Mulch after', ['The old climber needs a trellis.\nMulch after rain.', '']],
  ['a list item', '- [[Seed list', ['[[Seed list|seeds]] in April', '']],
  ['a nested list item', '  - nested', ['nested pots', '']],
  ['a table row', '| north', ['north', '']],
  ['a line of code', 'code line', ['code line', '']],
])('the caret goes to the block showing %s', (_name, line, expected) => {
  expect(landing(lineStart(line))).toEqual(expected);
  expect(view.state.selection.$from.parentOffset).toBe(0);
});

test.each([
  ['after emphasis', 'Prune in', 'Prune in **March**.'.length, 'Prune in March.'.length],
  ['after a wiki link in a list item', '- [[Seed list|seeds]] in', '- [[Seed list|seeds]]'.length, '[[Seed list|seeds]]'.length],
  ['in a heading', '# Garden', '# Gar'.length, 3],
])('a caret inside a line keeps its place in the text that shows it: %s', (_name, line, into, expected) => {
  landing(lineStart(line) + into);
  expect(view.state.selection.$from.parentOffset).toBe(expected);
});

test('a found word is selected in its block, whatever its case in the source', () => {
  const at = body.indexOf('trellis');
  expect(landing(at, at + 'trellis'.length)).toEqual(['The old climber needs a trellis.\nMulch after rain.', 'trellis']);
  const rain = body.indexOf('rain');
  expect(landing(rain, rain + 4)[1]).toBe('rain');
});

test('offsets past either end land in the first or last block', () => {
  expect(landing(0)[0]).toBe('Garden');
  expect(landing(body.length)[0]).toBe('code line');
});
