// Replays a held key into the source view: typed text through the view's
// input handlers (bracket closing included), every other key through its key
// map, so each acts as if typed there; a press in the reader puts the caret
// where it was.
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { splitFrontMatter } from '../../render/front-matter';
import { classifyEditIntent, type EditIntent } from '../reader/edit-intent';
import { sourceOffsetOfPress } from './source-press';

export function replayIntoSource(view: EditorView, intent: EditIntent | null): void {
  if (!view.hasFocus) view.focus();
  if (!intent) return;
  const action = classifyEditIntent(intent);
  if (action.type === 'insert-text') {
    const { from, to } = view.state.selection.main;
    const typed = () => view.state.update(view.state.replaceSelection(action.text), { scrollIntoView: true, userEvent: 'input.type' });
    if (!view.state.facet(EditorView.inputHandler).some((handle) => handle(view, from, to, action.text, typed))) view.dispatch(typed());
    return;
  }
  // A press in the reader puts the caret on the text it was on.
  if (action.type === 'focus' && intent.caret) {
    const text = view.state.doc.toString();
    const at = sourceOffsetOfPress(text, splitFrontMatter(text).frontMatter.length, intent.caret);
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    return;
  }
  if (action.type === 'focus' || action.type === 'toggle-task') return;
  const key = intent.key ?? '';
  const event = new KeyboardEvent('keydown', {
    key,
    code: intent.code ?? key,
    ctrlKey: !!intent.ctrlKey,
    altKey: !!intent.altKey,
    shiftKey: !!intent.shiftKey,
    metaKey: !!intent.metaKey,
    bubbles: true,
    cancelable: true,
  });
  runScopeHandlers(view, event, 'editor');
}
