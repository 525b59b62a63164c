// Keys typed while no view can take them (the editor switching views, a new
// document being made, a press on its way): they are held in order, by the
// same rules as the reader's hand-over, for the editor to replay once it has
// the focus.
import { createCaptureField } from '../reader/capture-field';
import { COMPOSING_KEYS, buildEditIntent, changesText, isEditIntentEvent, isEditKey, isUntakenShortcut, type EditIntent } from '../reader/edit-intent';

export interface KeyHold {
  /** Whether a key held changes the text once replayed: the document then has unsaved changes. */
  readonly holdsEdits: boolean;
  /** Stops holding and answers the keys held, in the order typed. */
  release(): EditIntent[];
}

/** The held form of text a dead key or an input method composed. */
const composedIntent = (text: string, event: Event): EditIntent => ({
  type: 'beforeinput',
  key: null,
  data: text,
  inputType: 'insertCompositionText',
  isComposing: false,
  taskListItem: false,
  clientX: null,
  clientY: null,
  context: '',
  time: performance.timeOrigin + event.timeStamp,
});

/** What a hold for a press on its way learns of it from the window. */
export interface PressOnItsWay {
  /** The element under the press. */
  readonly pressed: Element | null;
}

/** Whether typed text goes into `element` itself (a field of the page). */
const takesText = (element: Element): boolean => element.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])') !== null;

/**
 * Holds the keys typed on the page or in `roots` (the views' roots) until
 * released; `onHeld` hears of each. For a press on its way into the text, the focus leaves
 * the page, the view or the control that has it (the sidebar's entry of the
 * note just opened) for an off-screen field until then: the keys typed after
 * the press are the text's, and the engine composes only where text can be
 * typed, while a view would compose at the caret the press is about to move.
 * Only a field of the page outside the views keeps the focus and what is
 * typed into it. What a dead key or an input method composes in the
 * off-screen field is held in turn with the keys.
 */
export function holdTypedKeys(roots: readonly HTMLElement[], onHeld?: () => void, press: PressOnItsWay | null = null): KeyHold {
  const held: EditIntent[] = [];
  const inViews = (target: EventTarget | null) =>
    target === document.body || target === document.documentElement || (target instanceof Node && roots.some((root) => root.contains(target)));
  const focused = document.activeElement;
  // Only a press into the text takes the focus there: one on a control of a view leaves it where it is.
  const intoText = !!press?.pressed && inViews(press.pressed) && !press.pressed.closest('button, input, select, textarea, [contenteditable="false"]');
  const field = intoText && (focused === null || inViews(focused) || !takesText(focused)) ? createCaptureField() : null;
  const concerned = (target: EventTarget | null) => inViews(target) || (field !== null && target === field);
  // Text, Enter, Backspace, Delete and caret keys; keys that compose are the input method's.
  const onKey = (event: KeyboardEvent) => {
    if (!concerned(event.target)) return;
    // What a key composes is this hold's while it holds for a press: the reader must not start a composition of its own.
    if (press && (event.isComposing || COMPOSING_KEYS.has(event.key))) event.stopPropagation();
    if (event.isComposing) return;
    if (event.target === field ? event.defaultPrevented || !isEditKey(event, true) : !isEditIntentEvent(event, true)) return;
    event.preventDefault();
    event.stopPropagation();
    hold(buildEditIntent(event));
  };
  // Editing shortcuts, once the page's own commands and the focused view have
  // passed them by, ahead of the reader's window listener that would keep them too.
  const onShortcut = (event: KeyboardEvent) => {
    if (!concerned(event.target) || !isUntakenShortcut(event)) return;
    event.preventDefault();
    hold(buildEditIntent(event));
  };
  const hold = (intent: EditIntent) => {
    held.push(intent);
    onHeld?.();
  };
  // The engine ends a composition with its text in the field, then tells of
  // it once more as an input: whichever comes first takes it.
  const takeComposed = (event: Event) => {
    if (!field?.value || (event as InputEvent).isComposing) return;
    hold(composedIntent(field.value, event));
    field.value = '';
  };
  field?.addEventListener('compositionend', takeComposed);
  field?.addEventListener('input', takeComposed);
  field?.focus({ preventScroll: true });
  document.addEventListener('keydown', onKey, true);
  document.addEventListener('keydown', onShortcut);
  return {
    get holdsEdits() {
      return held.some(changesText);
    },
    release() {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('keydown', onShortcut);
      if (field) {
        // Nothing took the focus from the field (the press fell where nothing takes it): it goes back.
        const keptFocus = document.activeElement === field;
        field.remove();
        if (keptFocus && focused instanceof HTMLElement && focused.isConnected) focused.focus({ preventScroll: true });
      }
      return held.splice(0);
    },
  };
}
