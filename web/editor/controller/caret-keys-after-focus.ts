// A caret key pressed just after the editor took the focus moves the caret.
// For a short while after focusing, the editor takes a caret that lands at
// the very start of the document for the browser resetting the selection on
// focus, and puts its own back. After the reader hands over, the editor has
// just been focused: ArrowUp from the second line to an empty first one was
// taken back that way, and the next letter landed where the caret had been.
// A caret key says the caret moves by the user's hand, so it ends that while:
// so do PageUp and PageDown (PageUp near the top goes to the very start).
import { Plugin } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { CARET_KEYS } from '../reader/edit-intent';

const PAGE_KEYS = new Set(['PageUp', 'PageDown']);

/** The part of the view's input state that dates its last focus (not in its public types). */
interface FocusDated {
  input?: { lastFocus?: number };
}

export const caretKeysAfterFocus = $prose(
  () =>
    new Plugin({
      props: {
        handleKeyDown(view: EditorView, event: KeyboardEvent) {
          const input = (view as unknown as FocusDated).input;
          if ((CARET_KEYS.has(event.key) || PAGE_KEYS.has(event.key)) && input && typeof input.lastFocus === 'number') input.lastFocus = 0;
          return false;
        },
      },
    }),
);
