// What the reader hands over for one user action, which events count as an
// attempt to edit, and how an attempt is replayed into the editor.

export interface EditIntent {
  type: string;
  key: string | null;
  data: string | null;
  inputType: string | null;
  isComposing: boolean;
  /** A primary-button press on a task list item. */
  taskListItem: boolean;
  clientX: number | null;
  clientY: number | null;
  /** The text of the nearest enclosing block, white space collapsed, at most 120 characters. */
  context: string;
  /** The item's position among the reader's task items, added by `withTaskListOrdinal`. */
  taskListOrdinal?: number;
}

export type ClassifiedIntent =
  | { type: 'toggle-task'; context: string }
  | { type: 'insert-paragraph' }
  | { type: 'insert-text'; text: string }
  | { type: 'delete-forward' }
  | { type: 'delete-backward' }
  | { type: 'focus' };

const CONTEXT_LENGTH = 120;
const CONTEXT_BLOCKS = 'p, h1, h2, h3, h4, h5, h6, li, pre, blockquote, td, th';
const NAVIGATION_KEYS = new Set(['Tab', 'Escape', 'PageUp', 'PageDown', 'Home', 'End', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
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
  if (target?.closest('a, button, summary')) return false;
  if (target?.closest('input, label, select, textarea') && !target.closest('.task-list-item')) return false;
  if (target?.matches('[data-brin-scroll-region]')) return false;
  if (isPointer(event)) return event.button === 0 && !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
  if (event.type === 'keydown') {
    const key = event as KeyboardEvent;
    if (key.metaKey || COMPOSING_KEYS.has(key.key)) return false;
    if ((key.ctrlKey || key.altKey) && key.key.length !== 1) return false;
    if (key.ctrlKey && !key.altKey) return false;
    if (!key.ctrlKey && !key.altKey) {
      if (NAVIGATION_KEYS.has(key.key)) return false;
      if (key.key === ' ' && !busy) return false;
    }
    return true;
  }
  if (event.type === 'beforeinput' || event.type === 'input') {
    return /^(insert|delete|history)/.test((event as InputEvent).inputType ?? '');
  }
  return true;
}

/** The edit intent of a reader event. */
export function buildEditIntent(event: Event): EditIntent {
  const target = elementOf(event.target);
  const pointer = isPointer(event) ? event : null;
  const keyboard = event.type === 'keydown' ? (event as KeyboardEvent) : null;
  const input = event.type === 'beforeinput' || event.type === 'input' ? (event as InputEvent) : null;
  const block = target?.closest(CONTEXT_BLOCKS);
  return {
    type: event.type,
    key: keyboard?.key ?? null,
    data: input?.data ?? null,
    inputType: input?.inputType ?? null,
    isComposing: Boolean(keyboard?.isComposing || input?.isComposing),
    taskListItem: Boolean(pointer && pointer.button === 0 && target?.closest('.task-list-item')),
    clientX: pointer ? pointer.clientX : null,
    clientY: pointer ? pointer.clientY : null,
    context: block ? collapse(block.textContent ?? '').slice(0, CONTEXT_LENGTH) : '',
  };
}

export function classifyEditIntent(intent: EditIntent): ClassifiedIntent {
  if (intent.taskListItem) return { type: 'toggle-task', context: intent.context };
  if (intent.inputType) {
    const inputType = intent.inputType;
    if (inputType === 'insertParagraph' || inputType === 'insertLineBreak') return { type: 'insert-paragraph' };
    if (inputType.startsWith('insert') && intent.data) return { type: 'insert-text', text: intent.data };
    if (inputType.startsWith('delete')) return /forward$/i.test(inputType) ? { type: 'delete-forward' } : { type: 'delete-backward' };
  }
  if (intent.key !== null) {
    if (intent.key === 'Enter') return { type: 'insert-paragraph' };
    if (intent.key === 'Backspace') return { type: 'delete-backward' };
    if (intent.key === 'Delete') return { type: 'delete-forward' };
    if ([...intent.key].length === 1) return { type: 'insert-text', text: intent.key };
  }
  return { type: 'focus' };
}

const comparable = (text: string) => collapse(text).toLocaleLowerCase();

/** The task item an intent meant: by ordinal, else the one whose text equals the context, else one containing it. */
export function findTaskListItem(items: readonly Element[], intent: Pick<EditIntent, 'taskListOrdinal'>, context: string): Element | null {
  const ordinal = intent.taskListOrdinal;
  if (typeof ordinal === 'number' && Number.isInteger(ordinal) && ordinal >= 0 && ordinal < items.length) return items[ordinal];
  const wanted = comparable(context);
  return (
    items.find((item) => comparable(item.textContent ?? '') === wanted) ??
    items.find((item) => comparable(item.textContent ?? '').includes(wanted)) ??
    null
  );
}

/** Adds the position of the reader task item under the pointer, so the editor can find the same item. */
export function withTaskListOrdinal(intent: EditIntent, doc: Document = document): EditIntent {
  if (!intent.taskListItem || intent.clientX === null || intent.clientY === null) return intent;
  const item = doc
    .elementsFromPoint(intent.clientX, intent.clientY)
    .map((element) => element.closest('.task-list-item'))
    .find((element): element is Element => element !== null);
  const article = item?.closest('.brin-reader');
  if (!item || !article) return intent;
  return { ...intent, taskListOrdinal: [...article.querySelectorAll('.task-list-item')].indexOf(item) };
}

/**
 * Focuses the visual editor and replays the first edit through the browser's
 * editing commands, so the editor takes it as the user's own input. Does
 * nothing without an editable visual editor (source or reading mode).
 *
 * The visual editor draws task items with its own list-item view, which has
 * no `.task-list-item` checkbox, so a first click on a reader checkbox only
 * focuses the editor.
 */
export function focusEditor(_editor: unknown, intent: EditIntent | null): void {
  const root = document.querySelector<HTMLElement>('#editor .ProseMirror[contenteditable="true"]');
  if (!root) return;
  root.focus({ preventScroll: true });
  const action: ClassifiedIntent = intent ? classifyEditIntent(intent) : { type: 'focus' };
  switch (action.type) {
    case 'insert-text':
      document.execCommand('insertText', false, action.text);
      return;
    case 'insert-paragraph':
      document.execCommand('insertParagraph');
      return;
    case 'delete-backward':
      document.execCommand('delete');
      return;
    case 'delete-forward':
      document.execCommand('forwardDelete');
      return;
    case 'toggle-task': {
      const item = findTaskListItem([...root.querySelectorAll('.task-list-item')], intent!, action.context);
      item?.querySelector<HTMLInputElement>('input[type="checkbox"]')?.click();
      return;
    }
    case 'focus':
      if (intent && intent.clientX !== null && intent.clientY !== null) placeCaretAt(root, intent.clientX, intent.clientY);
  }
}

function placeCaretAt(root: HTMLElement, x: number, y: number): void {
  const doc = document as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  let range: Range | null = null;
  const position = doc.caretPositionFromPoint?.(x, y);
  if (position) {
    range = document.createRange();
    range.setStart(position.offsetNode, position.offset);
  } else {
    range = doc.caretRangeFromPoint?.(x, y) ?? null;
  }
  if (!range || !root.contains(range.startContainer)) return;
  range.collapse(true);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}
