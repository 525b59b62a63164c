// A press in the page around the document's text (the space below its last
// line, the margins beside it) puts the caret into the text, as in a text
// area: below the text at its end, above it at its start, beside a line on
// that line. Left to the browser, such a press only took the focus from the
// editor, and the keys typed after it went nowhere.
import { Plugin, PluginKey, Selection, TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';

/** The caret a press at (`x`, `y`) outside the text of `view` points at. */
function caretBeside(view: EditorView, x: number, y: number): Selection {
  const doc = view.state.doc;
  const box = view.dom.getBoundingClientRect();
  if (y >= box.bottom) return Selection.atEnd(doc);
  if (y < box.top) return Selection.atStart(doc);
  const left = Math.min(Math.max(x, box.left + 1), box.right - 1);
  const found = view.posAtCoords({ left, top: y });
  return found ? Selection.near(doc.resolve(found.pos)) : Selection.atEnd(doc);
}

/** Whether the press lands on the blank part of an element around the editor, not on its scroll bar. */
function onBlankAround(view: EditorView, area: HTMLElement, event: MouseEvent): boolean {
  const target = event.target;
  if (!(target instanceof HTMLElement) || target === view.dom || !target.contains(view.dom) || !area.contains(target)) return false;
  const box = target.getBoundingClientRect();
  return event.clientX - box.left - target.clientLeft < target.clientWidth && event.clientY - box.top - target.clientTop < target.clientHeight;
}

/** The plugin; `area` is the document's scrolling area, whose blank parts it answers. */
export function blankPress(area: () => HTMLElement) {
  return $prose(
    () =>
      new Plugin({
        key: new PluginKey('brinBlankPress'),
        view(view) {
          const press = (event: MouseEvent) => {
            if (event.button !== 0 || !view.editable || view.dom.getClientRects().length === 0) return;
            if (!onBlankAround(view, area(), event)) return;
            event.preventDefault();
            const caret = caretBeside(view, event.clientX, event.clientY);
            const selection = event.shiftKey ? TextSelection.between(view.state.selection.$anchor, caret.$head) : caret;
            view.dispatch(view.state.tr.setSelection(selection));
            view.focus();
          };
          const root = view.dom.ownerDocument;
          root.addEventListener('mousedown', press);
          return { destroy: () => root.removeEventListener('mousedown', press) };
        },
      }),
  );
}
