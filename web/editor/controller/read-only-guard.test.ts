// @vitest-environment jsdom
import { toggleMark } from '@milkdown/kit/prose/commands';
import { history, undo } from '@milkdown/kit/prose/history';
import { Schema } from '@milkdown/kit/prose/model';
import { EditorState, Plugin, TextSelection, type Command } from '@milkdown/kit/prose/state';
import { EditorView } from '@milkdown/kit/prose/view';
import { afterEach, describe, expect, test } from 'vitest';
import { readOnlyGuard } from './read-only-guard';

const schema = new Schema({
  nodes: { doc: { content: 'paragraph+' }, paragraph: { content: 'text*', toDOM: () => ['p', 0] }, text: {} },
  marks: { strong: { toDOM: () => ['strong', 0] } },
});

// A paste handler of its own, as the editor's picture paste has: such handlers run even in a view that is not editable.
const pasteHandler = new Plugin({
  props: {
    handlePaste(view, event) {
      view.dispatch(view.state.tr.insertText(event.clipboardData?.getData('text/plain') ?? 'pasted'));
      return true;
    },
  },
});

let view: EditorView | null = null;
afterEach(() => view?.destroy());

/** A view of "Plan for the week" whose guard holds it read-only once `hold` is called; the last word was typed before. */
function setUp() {
  let reason: string | null = null;
  const refused: string[] = [];
  const doc = schema.node('doc', null, [schema.node('paragraph', null, [schema.text('Plan for the')])]);
  const state = EditorState.create({ doc, plugins: [history(), pasteHandler, readOnlyGuard(() => reason, (key) => refused.push(key))] });
  const made = new EditorView(document.body.appendChild(document.createElement('div')), { state, editable: () => reason === null });
  view = made;
  made.dispatch(made.state.tr.insertText(' week', made.state.doc.content.size - 1));
  const text = () => made.state.doc.textContent;
  const run = (command: Command) => command(made.state, made.dispatch, made);
  const select = (from: number, to: number) => made.dispatch(made.state.tr.setSelection(TextSelection.create(made.state.doc, from, to)));
  return { view: made, refused, text, run, select, hold: (key: string | null) => (reason = key) };
}

describe('a visual document held read-only', () => {
  const paste = (view: EditorView) => {
    const event = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(event, 'clipboardData', { value: { getData: () => ' MONTH', types: ['text/plain'], files: [] } });
    view.dom.dispatchEvent(event);
  };
  test.each<[string, (fixture: ReturnType<typeof setUp>) => void]>([
    ['typing', ({ view }) => view.dispatch(view.state.tr.insertText('x'))],
    ['a formatting command', ({ run, select }) => (select(1, 5), run(toggleMark(schema.marks.strong!)))],
    ['a paste handled by a plugin', ({ view }) => paste(view)],
    ['undo', ({ run }) => run(undo)],
    ['a picture dropped (a change from a drop)', ({ view }) => view.dispatch(view.state.tr.insertText('[picture]').setMeta('uiEvent', 'drop'))],
  ])('refuses %s and names the reason once', (_, act) => {
    const fixture = setUp();
    fixture.hold('collaboration.youCanCommentButNotEdit');
    act(fixture);
    expect([fixture.text(), fixture.view.state.doc.rangeHasMark(0, fixture.view.state.doc.content.size, schema.marks.strong!), fixture.refused]).toEqual(['Plan for the week', false, ['collaboration.youCanCommentButNotEdit']]);
  });

  test('takes the program’s own changes (kept out of the undo history), and every change once it may be edited again', () => {
    const { view, refused, text, run, hold } = setUp();
    hold('collaboration.youCanViewButNotEdit');
    view.dispatch(view.state.tr.insertText(' OWN', view.state.doc.content.size - 1).setMeta('addToHistory', false));
    expect([text(), refused]).toEqual(['Plan for the week OWN', []]);
    hold(null);
    run(undo);
    expect([text(), refused]).toEqual(['Plan for the OWN', []]);
  });
});
