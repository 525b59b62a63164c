import type { Crepe } from '@milkdown/crepe';
import { emphasisStarInputRule, emphasisUnderscoreInputRule, strongInputRule } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterAll, afterEach, beforeAll, expect, test, vi } from 'vitest';
import { createTestEditor } from './editor-fixture';
import { emphasisRules } from './emphasis-rules';

let crepe: Crepe | null = null;
let view: EditorView;
beforeAll(async () => {
  const made = await createTestEditor((editor) => editor.editor.use(emphasisRules).remove([emphasisStarInputRule, emphasisUnderscoreInputRule, strongInputRule]), 'x');
  ({ crepe, view } = made);
});
afterEach(() => vi.unstubAllGlobals());
// The editor's tooltips update after a pause: ended with the editor, before the page goes.
afterAll(() => crepe?.destroy());

/** Puts a paragraph of `nodes` in place of the document with the caret `caret` characters into it; loaded as a document is, or as typed. */
function paragraphOf(nodes: Node[], caret: number, asTyped: boolean) {
  const paragraph = view.state.schema.nodes.paragraph.create(null, nodes);
  const tr = view.state.tr.replaceWith(0, view.state.doc.content.size, paragraph).setMeta('addToHistory', asTyped);
  view.dispatch(tr.setSelection(TextSelection.create(tr.doc, 1 + caret)));
}

/** Types `keys` one at a time at the caret through the editor's text input handling, input rules included. */
function type(keys: string) {
  for (const key of keys) {
    const { from, to } = view.state.selection;
    const insert = () => view.state.tr.insertText(key, from, to);
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, key, insert))) view.dispatch(insert());
  }
}

/** The paragraph with each marked run in its mark's tag. */
function shown(): string {
  let html = '';
  view.state.doc.firstChild!.forEach((node) => {
    const tags = node.marks.map((mark) => (mark.type.name === 'strong' ? 'b' : mark.type.name === 'emphasis' ? 'i' : mark.type.name));
    html += tags.map((tag) => `<${tag}>`).join('') + node.text + tags.reverse().map((tag) => `</${tag}>`).join('');
  });
  return html;
}

/** Types `keys` into a paragraph holding `rest`, at its start. */
function typed(keys: string, rest = ''): string {
  paragraphOf(rest ? [view.state.schema.text(rest)] : [], 0, true);
  type(keys);
  return shown();
}

test.each([
  // Emphasis as Markdown reads it.
  ['a *b c*', '', 'a <i>b c</i>'],
  ['a _b c_', '', 'a <i>b c</i>'],
  ['a **b c**', '', 'a <b>b c</b>'],
  ['a __b c__', '', 'a <b>b c</b>'],
  ['*b*', '', '<i>b</i>'],
  ['x*b*', 'y', 'x<i>b</i>y'],
  ['("*b*"', '', '("<i>b</i>"'],
  ['*b*', '.', '<i>b</i>.'],
  ['*日本*', '', '<i>日本</i>'],
  // A closing delimiter after white space, an opening one before it: text as typed.
  ['and *not emph *', ' here.', 'and *not emph * here.'],
  ['and * not emph*', '', 'and * not emph*'],
  ['a **b **', '', 'a **b **'],
  ['a __ b__', '', 'a __ b__'],
  // "_" inside a word is no delimiter, "*" is.
  ['snake_case_', 'x', 'snake_case_x'],
  ['a _b_', 'c', 'a _b_c'],
  ['x_b_', '', 'x_b_'],
  ['x*b*', 'c', 'x<i>b</i>c'],
  // Punctuation beside a delimiter only counts with white space or punctuation beyond it.
  ['a*"b"*', 'c', 'a*"b"*c'],
  ['a *"b"*', ' c', 'a <i>"b"</i> c'],
  // White space and punctuation beyond ASCII.
  ['*b\u00a0*', '', '*b\u00a0*'],
  ['「*b*', '」', '「<i>b</i>」'],
  ['a_「b」_', 'c', 'a_「b」_c'],
])('typing %j before %j shows %j', (keys, rest, shown) => {
  expect(typed(keys, rest)).toBe(shown);
});

test('a delimiter typed pairs only with one the user put there, not one of the text as loaded', () => {
  expect(typed('c*d here. p*')).toBe('c<i>d here. p</i>');
  paragraphOf([view.state.schema.text('c*d here. ')], 10, false);
  type('p*');
  expect(shown()).toBe('c*d here. p*');
});

test('emphasis typed around a code span takes the span in', () => {
  const { schema } = view.state;
  paragraphOf([schema.text('a *'), schema.text('b', [schema.marks.inlineCode.create()])], 4, true);
  type('*');
  expect(shown()).toBe('a <i><inlineCode>b</inlineCode></i>');
});
