// What the reader hands over for one user action, which events count as an
// attempt to edit, and what each attempt asks the editor to do.
import type { CaretTarget } from './caret-target';
import { deadKeyText } from './dead-keys';

export interface EditIntent {
  type: string;
  key: string | null;
  data: string | null;
  inputType: string | null;
  isComposing: boolean;
  /** A primary-button press on a task list item's checkbox (a press on its text only places the caret). */
  taskListItem: boolean;
  clientX: number | null;
  clientY: number | null;
  /** The text of the nearest enclosing block, white space collapsed, at most 120 characters. */
  context: string;
  /** Where a press in the reader points in the document; null for other events or a press outside the text. */
  caret?: CaretTarget | null;
  /** The key's physical code and modifiers, for key presses (shortcuts typed while the editor loads are replayed as keys). */
  code?: string | null;
  ctrlKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
  metaKey?: boolean;
  /** When the user acted, in milliseconds since the epoch (the clock the editor's undo history reads). */
  time?: number;
}

export type ClassifiedIntent =
  | { type: 'toggle-task'; context: string }
  | { type: 'insert-paragraph' }
  | { type: 'insert-text'; text: string }
  | { type: 'delete-forward' }
  | { type: 'delete-backward' }
  | { type: 'shortcut' }
  | { type: 'move-caret'; key: string; extend: boolean; far: boolean }
  | { type: 'focus' };

const CONTEXT_LENGTH = 120;
const CONTEXT_BLOCKS = 'p, h1, h2, h3, h4, h5, h6, li, pre, blockquote, td, th';
const NAVIGATION_KEYS = new Set(['Tab', 'Escape', 'PageUp', 'PageDown']);
/** Keys that move the caret in the editor; in the reader they scroll, unless a press has started the hand-over. */
export const CARET_KEYS = new Set(['Home', 'End', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
/** Keys that start a dead-key or input-method composition. */
export const COMPOSING_KEYS = new Set(['Dead', 'Process', 'Unidentified']);

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

const elementOf = (target: EventTarget | null): Element | null =>
  target instanceof Element ? target : target instanceof Node ? target.parentElement : null;

const isPointer = (event: Event): event is MouseEvent => event.type === 'pointerdown' || event.type === 'mousedown';

/** Whether `event`, arriving at the reader, is an attempt to edit. */
export function isEditIntentEvent(event: Event, busy: boolean): boolean {
  if (event.defaultPrevented || event.type === 'focusin') return false;
  const target = elementOf(event.target);
  // A press on link text edits it like any text (Ctrl+click follows the link); keys on a focused link follow it.
  if (target?.closest(isPointer(event) ? 'button, summary' : 'a, button, summary')) return false;
  if (target?.closest('input, label, select, textarea') && !target.closest('.task-list-item')) return false;
  if (target?.matches('[data-brin-scroll-region]')) return false;
  if (isPointer(event)) return event.button === 0 && !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
  if (event.type === 'keydown') return isEditKey(event as KeyboardEvent, busy);
  if (event.type === 'beforeinput' || event.type === 'input') {
    return /^(insert|delete|history)/.test((event as InputEvent).inputType ?? '');
  }
  return true;
}

/** Whether a key press, wherever it was typed, is an attempt to edit (text, Enter, Backspace, Delete, or a caret key once `busy`). */
export function isEditKey(key: KeyboardEvent, busy: boolean): boolean {
  if (key.metaKey || COMPOSING_KEYS.has(key.key)) return false;
  // After a press the caret keys belong to the caret the press placed (End, then typing, adds to the line's end).
  if (CARET_KEYS.has(key.key)) return busy && !key.altKey;
  if ((key.ctrlKey || key.altKey) && key.key.length !== 1) return false;
  if (key.ctrlKey && !key.altKey) return false;
  if (!key.ctrlKey && !key.altKey) {
    if (NAVIGATION_KEYS.has(key.key)) return false;
    if (key.key === ' ' && !busy) return false;
  }
  return true;
}

/** The edit intent of a reader event; a key that composed with a dead key before it is the text they made. */
export function buildEditIntent(event: Event): EditIntent {
  const target = elementOf(event.target);
  const pointer = isPointer(event) ? event : null;
  const composed = deadKeyText(event);
  const keyboard = event.type === 'keydown' && composed === null ? (event as KeyboardEvent) : null;
  const input = event.type === 'beforeinput' || event.type === 'input' ? (event as InputEvent) : null;
  const block = target?.closest(CONTEXT_BLOCKS);
  return {
    type: composed === null ? event.type : 'beforeinput',
    key: keyboard?.key ?? null,
    data: composed ?? input?.data ?? null,
    inputType: composed === null ? (input?.inputType ?? null) : 'insertText',
    isComposing: Boolean(keyboard?.isComposing || input?.isComposing),
    taskListItem: Boolean(pointer && pointer.button === 0 && target?.matches('input[type="checkbox"]') && target.closest('.task-list-item')),
    clientX: pointer ? pointer.clientX : null,
    clientY: pointer ? pointer.clientY : null,
    context: block ? collapse(block.textContent ?? '').slice(0, CONTEXT_LENGTH) : '',
    time: performance.timeOrigin + event.timeStamp,
    ...(keyboard
      ? { code: keyboard.code, ctrlKey: keyboard.ctrlKey, altKey: keyboard.altKey, shiftKey: keyboard.shiftKey, metaKey: keyboard.metaKey }
      : {}),
  };
}

/** Whether a key press is a shortcut (Ctrl without AltGr, or Meta) rather than typed text. */
export const isShortcutKey = (event: Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'metaKey'>): boolean => (event.ctrlKey && !event.altKey) || event.metaKey;

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'AltGraph', 'Meta', 'OS']);

/** Whether a key press is a shortcut that nothing on the page took (Ctrl+Z, Ctrl+B …): one to keep for the editor. */
export const isUntakenShortcut = (event: KeyboardEvent): boolean => !event.defaultPrevented && isShortcutKey(event) && !MODIFIER_KEYS.has(event.key);

export function classifyEditIntent(intent: EditIntent): ClassifiedIntent {
  if (intent.taskListItem) return { type: 'toggle-task', context: intent.context };
  if (intent.inputType) {
    const inputType = intent.inputType;
    if (inputType === 'insertParagraph' || inputType === 'insertLineBreak') return { type: 'insert-paragraph' };
    if (inputType.startsWith('insert') && intent.data) return { type: 'insert-text', text: intent.data };
    if (inputType.startsWith('delete')) return /forward$/i.test(inputType) ? { type: 'delete-forward' } : { type: 'delete-backward' };
  }
  if (intent.key !== null) {
    if (CARET_KEYS.has(intent.key) && !intent.altKey && !intent.metaKey) {
      return { type: 'move-caret', key: intent.key, extend: !!intent.shiftKey, far: !!intent.ctrlKey };
    }
    if (isShortcutKey({ ctrlKey: !!intent.ctrlKey, altKey: !!intent.altKey, metaKey: !!intent.metaKey })) return { type: 'shortcut' };
    if (intent.key === 'Enter') return { type: 'insert-paragraph' };
    if (intent.key === 'Backspace') return { type: 'delete-backward' };
    if (intent.key === 'Delete') return { type: 'delete-forward' };
    if ([...intent.key].length === 1) return { type: 'insert-text', text: intent.key };
  }
  return { type: 'focus' };
}

/** Whether the attempt changes the text once replayed (a key shortcut may, so it counts). */
export function changesText(intent: EditIntent): boolean {
  const { type } = classifyEditIntent(intent);
  return type !== 'focus' && type !== 'move-caret';
}

/** An editor that can take over what the user did in the reader. */
export interface IntentReplayTarget {
  replayEditIntent(intent: EditIntent | null): void;
}

/**
 * Focuses the editor and replays one edit attempt from the reader into the
 * view it shows (the reader/editor controller's `focusEditor`). Does nothing
 * in reading mode.
 */
export function focusEditor(editor: IntentReplayTarget, intent: EditIntent | null): void {
  editor.replayEditIntent(intent);
}
