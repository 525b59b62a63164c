// Keys typed while no view can take them (the editor switching views, a new
// document being made): they are held in order, by the same rules as the
// reader's hand-over, for the editor to replay once it has the focus.
import { buildEditIntent, changesText, isEditIntentEvent, isUntakenShortcut, type EditIntent } from '../reader/edit-intent';

export interface KeyHold {
  /** Whether a key held changes the text once replayed: the document then has unsaved changes. */
  readonly holdsEdits: boolean;
  /** Stops holding and answers the keys held, in the order typed. */
  release(): EditIntent[];
}

/** Holds the keys typed on the page or in `roots` (the views' roots) until released; `onHeld` hears of each. */
export function holdTypedKeys(roots: readonly HTMLElement[], onHeld?: () => void): KeyHold {
  const held: EditIntent[] = [];
  const concerned = (target: EventTarget | null) =>
    target === document.body || target === document.documentElement || (target instanceof Node && roots.some((root) => root.contains(target)));
  // Text, Enter, Backspace, Delete and caret keys.
  const onKey = (event: KeyboardEvent) => {
    if (!concerned(event.target) || !isEditIntentEvent(event, true)) return;
    event.preventDefault();
    event.stopPropagation();
    hold(event);
  };
  // Editing shortcuts, once the page's own commands and the focused view have
  // passed them by, ahead of the reader's window listener that would keep them too.
  const onShortcut = (event: KeyboardEvent) => {
    if (!concerned(event.target) || !isUntakenShortcut(event)) return;
    event.preventDefault();
    hold(event);
  };
  const hold = (event: KeyboardEvent) => {
    held.push(buildEditIntent(event));
    onHeld?.();
  };
  document.addEventListener('keydown', onKey, true);
  document.addEventListener('keydown', onShortcut);
  return {
    get holdsEdits() {
      return held.some(changesText);
    },
    release() {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('keydown', onShortcut);
      return held.splice(0);
    },
  };
}
