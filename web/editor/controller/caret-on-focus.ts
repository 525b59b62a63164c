// Focus given back to the editor (a bar, a panel or the palette closing)
// puts the caret where the editor had it before the next key. On focus the
// browser puts the caret at the very start of the document, and the editor
// put its own back only after a timer: on a busy machine the key typed next
// after Escape in the find bar landed at the start of the note. A press
// places the caret itself, so focus that comes with one is left to it.
import { Plugin } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';

export const caretOnFocus = $prose(() => {
  let pressing = false;
  const released = () => {
    pressing = false;
  };
  return new Plugin({
    view(view: EditorView) {
      const doc = view.dom.ownerDocument;
      doc.addEventListener('pointerup', released, true);
      doc.addEventListener('pointercancel', released, true);
      return {
        destroy() {
          doc.removeEventListener('pointerup', released, true);
          doc.removeEventListener('pointercancel', released, true);
        },
      };
    },
    props: {
      handleDOMEvents: {
        pointerdown() {
          pressing = true;
          return false;
        },
        focus(view: EditorView) {
          // The browser moves the caret once the focus handlers have run:
          // the editor's own goes back after that, before any key.
          if (!pressing) queueMicrotask(() => view.hasFocus() && view.focus());
          return false;
        },
      },
    },
  });
});
