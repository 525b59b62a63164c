import { afterEach, expect, test, vi } from 'vitest';
import { history, undo } from '@milkdown/kit/prose/history';
import { Schema } from '@milkdown/kit/prose/model';
import { EditorState, TextSelection } from '@milkdown/kit/prose/state';
import { EditorView } from '@milkdown/kit/prose/view';
import type { EditIntent } from '../reader/edit-intent';
import { replayIntoView } from './intent-replay';

const schema = new Schema({
  nodes: { doc: { content: 'paragraph+' }, paragraph: { content: 'text*', toDOM: () => ['p', 0] }, text: {} },
});

function typed(key: string, time: number): EditIntent {
  return { type: 'keydown', key, data: null, inputType: null, isComposing: false, taskListItem: false, clientX: null, clientY: null, context: '', time };
}

afterEach(() => vi.restoreAllMocks());

test('keys typed together are undone together, however long the editor took to replay them', () => {
  const doc = schema.node('doc', null, [schema.node('paragraph', null, [schema.text('Some words')])]);
  const state = EditorState.create({ doc, plugins: [history()] });
  const view = new EditorView(document.createElement('div'), { state: state.apply(state.tr.setSelection(TextSelection.atEnd(doc))) });
  // Each key reaches the editor a second after the one before it, on a busy machine.
  let now = Date.now();
  vi.spyOn(Date, 'now').mockImplementation(() => (now += 1_000));
  const typedAt = now - 60_000;
  [...' more'].forEach((key, index) => replayIntoView(view, null, typed(key, typedAt + index * 30)));
  expect(view.state.doc.textContent).toBe('Some words more');

  undo(view.state, view.dispatch);
  expect(view.state.doc.textContent).toBe('Some words');
  view.destroy();
});
