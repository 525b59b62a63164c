// The editor's own transactions, dispatched from an observer or a timer (far
// blocks drawn as the view comes near them), redraw the document and put the
// editor's selection back into the page. A caret the browser had just moved
// (End, Home), whose selection change the editor had not read yet, went back
// where it was, and the next key landed there: "Section 41" and End, then a
// key, gave "SWection 41". Such a transaction first takes in what the page
// holds that the editor has not read: its changes and its selection.
import type { EditorView } from '@milkdown/kit/prose/view';

/** The editor library's watch over its page (not in its public types). */
interface Observed {
  domObserver: { forceFlush(always: boolean): void };
}

/** Brings the editor's state up to the page's text and selection. */
export function readPageFirst(view: EditorView): void {
  (view as unknown as Observed).domObserver.forceFlush(true);
}
