// Replays what the user did in the reader into the visual editor, in order:
// the caret goes to the clicked text, found through the source line of its
// block (never through a screen position, the two views lay text out on their
// own), typed text goes through the editor's own text-input handling (input
// rules included) and keys through its key map, so each acts as if typed.
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import { deleteSelection, splitBlock } from '@milkdown/kit/prose/commands';
import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { classifyEditIntent, type EditIntent } from '../reader/edit-intent';
import type { CaretTarget } from '../reader/caret-target';
import { resolveSourceRange } from '../reader/source-range';

/** Where each top-level block of a loaded body starts in it (null for blocks the parser made up). */
export interface BlockStarts {
  body: string;
  starts: readonly (number | null)[];
}

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

export interface Textblock {
  node: ProseNode;
  pos: number;
}

/** The text blocks of `node`, which sits at `pos`: itself when it is one, else those inside it in order. */
export function textblocksOf(node: ProseNode, pos: number): Textblock[] {
  if (node.isTextblock) return [{ node, pos }];
  const found: Textblock[] = [];
  node.descendants((child, offset) => {
    if (!child.isTextblock) return true;
    found.push({ node: child, pos: pos + 1 + offset });
    return false;
  });
  return found;
}

/** The top-level block whose source starts at or before `offset`, by its index. */
function blockAtOffset(starts: readonly (number | null)[], offset: number): number {
  let found = 0;
  for (let index = 0; index < starts.length; index += 1) {
    const start = starts[index];
    if (start === null) continue;
    if (start > offset) break;
    found = index;
  }
  return found;
}

/** The document position `offset` characters into a text block (a hard break or an inline image counts as one). */
export function positionInTextblock({ node, pos }: Textblock, offset: number): number {
  let remaining = offset;
  let position = pos + 1;
  for (let index = 0; index < node.childCount; index += 1) {
    const child = node.child(index);
    const length = child.isText ? child.text!.length : 1;
    if (remaining <= length) return position + (child.isText ? remaining : remaining > 0 ? child.nodeSize : 0);
    remaining -= length;
    position += child.nodeSize;
  }
  return position;
}

/** The top-level block of a non-empty `doc` that shows body offset `offset`, and its position. */
export function topLevelBlockAt(doc: ProseNode, blocks: BlockStarts, offset: number): { index: number; pos: number } {
  // Plugins may add blocks after the parsed ones (a trailing paragraph); one in between breaks the index.
  const aligned = blocks.starts.length <= doc.childCount;
  let index = aligned ? blockAtOffset(blocks.starts, offset) : Math.round((offset / Math.max(1, blocks.body.length)) * (doc.childCount - 1));
  index = Math.min(index, doc.childCount - 1);
  let pos = 0;
  for (let at = 0; at < index; at += 1) pos += doc.child(at).nodeSize;
  return { index, pos };
}

/** The text block a caret target names: by its source line, checked against its text. */
function findTextblock(doc: ProseNode, blocks: BlockStarts, target: CaretTarget): Textblock | null {
  if (doc.childCount === 0) return null;
  const offset = resolveSourceRange(blocks.body, { line: target.line + 1 }).start;
  const { index, pos } = topLevelBlockAt(doc, blocks, offset);
  const inBlock = textblocksOf(doc.child(index), pos);
  const chosen = inBlock[Math.min(target.textblock, inBlock.length - 1)] ?? null;
  if (!target.text || (chosen && collapse(chosen.node.textContent).slice(0, target.text.length) === target.text)) return chosen;
  return nearestWithText(doc, index, target.text) ?? chosen;
}

/** The text block with `text` in the top-level block nearest to `index`, if any. */
function nearestWithText(doc: ProseNode, index: number, text: string): Textblock | null {
  let best: Textblock | null = null;
  let bestDistance = Infinity;
  let pos = 0;
  for (let at = 0; at < doc.childCount; at += 1) {
    const child = doc.child(at);
    const distance = Math.abs(at - index);
    if (distance < bestDistance) {
      const match = textblocksOf(child, pos).find((block) => collapse(block.node.textContent).slice(0, text.length) === text);
      if (match) {
        best = match;
        bestDistance = distance;
      }
    }
    pos += child.nodeSize;
  }
  return best;
}

/** Puts the caret at a caret target; answers the text block's position, or null when the document has no such place. */
export function placeCaret(view: EditorView, blocks: BlockStarts, target: CaretTarget): number | null {
  const found = findTextblock(view.state.doc, blocks, target);
  if (!found) return null;
  const position = Math.min(positionInTextblock(found, target.offset), found.pos + found.node.nodeSize - 1);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, position)));
  return found.pos;
}

function insertTyped(view: EditorView, text: string): void {
  const { from, to } = view.state.selection;
  const typed = () => view.state.tr.insertText(text, from, to);
  if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, text, typed))) view.dispatch(typed().scrollIntoView());
}

function pressKey(view: EditorView, init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  return !!view.someProp('handleKeyDown', (handle) => handle(view, event));
}

// How far each caret key moves, as the engine moves the caret for it: [direction, step, step with Ctrl].
const CARET_MOVES: Record<string, ['forward' | 'backward', string, string]> = {
  ArrowLeft: ['backward', 'character', 'word'],
  ArrowRight: ['forward', 'character', 'word'],
  ArrowUp: ['backward', 'line', 'paragraph'],
  ArrowDown: ['forward', 'line', 'paragraph'],
  Home: ['backward', 'lineboundary', 'documentboundary'],
  End: ['forward', 'lineboundary', 'documentboundary'],
};

/**
 * Moves the caret as the key would: the editor's key map first (it moves
 * around blocks it draws itself), else the engine's own caret movement over
 * the laid-out text (End goes to the end of the visual line), which the
 * editor then takes as its selection.
 */
function moveCaret(view: EditorView, move: { key: string; extend: boolean; far: boolean }): void {
  if (pressKey(view, { key: move.key, code: move.key, shiftKey: move.extend, ctrlKey: move.far })) return;
  const [direction, step, farStep] = CARET_MOVES[move.key]!;
  const selection = view.dom.ownerDocument.getSelection();
  if (!selection?.modify) return;
  selection.modify(move.extend ? 'extend' : 'move', direction, move.far ? farStep : step);
  const { focusNode, focusOffset } = selection;
  if (!focusNode || !view.dom.contains(focusNode)) return;
  const head = view.posAtDOM(focusNode, focusOffset);
  const anchor = move.extend ? view.state.selection.anchor : head;
  view.dispatch(view.state.tr.setSelection(TextSelection.between(view.state.doc.resolve(anchor), view.state.doc.resolve(head))).scrollIntoView());
}

/**
 * Deletes as the key would: the editor's key map first (it joins blocks at
 * their edges), else the selection, or the character the engine steps over
 * from the caret (the key map leaves that to the engine's own editing).
 */
function deleteKey(view: EditorView, key: 'Backspace' | 'Delete'): void {
  if (pressKey(view, { key, code: key })) return;
  if (view.state.selection.empty) moveCaret(view, { key: key === 'Backspace' ? 'ArrowLeft' : 'ArrowRight', extend: true, far: false });
  deleteSelection(view.state, view.dispatch);
}

/** Ticks or unticks the task item around `position`; answers false when there is none. */
function toggleTask(view: EditorView, position: number): boolean {
  const $position = view.state.doc.resolve(position);
  for (let depth = $position.depth; depth > 0; depth -= 1) {
    const node = $position.node(depth);
    if (node.type.name === 'list_item' && node.attrs.checked != null) {
      view.dispatch(view.state.tr.setNodeMarkup($position.before(depth), undefined, { ...node.attrs, checked: !node.attrs.checked }));
      return true;
    }
  }
  return false;
}

/**
 * Runs `act` with every transaction it makes dated `time`: the undo history
 * then groups replayed keys by when they were typed, not by when the editor
 * got to them (keys typed together are undone together however long the
 * editor took to load).
 */
function datedAt<T>(view: EditorView, time: number | undefined, act: () => T): T {
  if (time === undefined) return act();
  const dispatch = view.dispatch;
  view.dispatch = (transaction) => dispatch(transaction.setTime(time));
  try {
    return act();
  } finally {
    view.dispatch = dispatch;
  }
}

/**
 * Replays one reader action into `view`, which must be editable. A press
 * places the caret (and ticks a task box it was on); text, Enter, Backspace,
 * Delete and shortcuts act where the caret is, and caret keys move it. Answers the position of the
 * text block a press landed in, or null.
 */
export function replayIntoView(view: EditorView, blocks: BlockStarts | null, intent: EditIntent | null): number | null {
  if (!view.hasFocus()) view.focus();
  if (!intent) return null;
  return datedAt(view, intent.time, () => replayAction(view, blocks, intent));
}

function replayAction(view: EditorView, blocks: BlockStarts | null, intent: EditIntent): number | null {
  const landed = intent.caret && blocks ? placeCaret(view, blocks, intent.caret) : null;
  const action = classifyEditIntent(intent);
  switch (action.type) {
    case 'insert-text':
      insertTyped(view, action.text);
      break;
    case 'insert-paragraph':
      if (!pressKey(view, { key: 'Enter', code: 'Enter' })) splitBlock(view.state, view.dispatch);
      break;
    case 'delete-backward':
      deleteKey(view, 'Backspace');
      break;
    case 'delete-forward':
      deleteKey(view, 'Delete');
      break;
    case 'shortcut':
      pressKey(view, {
        key: intent.key ?? '',
        code: intent.code ?? '',
        ctrlKey: !!intent.ctrlKey,
        altKey: !!intent.altKey,
        shiftKey: !!intent.shiftKey,
        metaKey: !!intent.metaKey,
      });
      break;
    case 'move-caret':
      moveCaret(view, action);
      break;
    case 'toggle-task':
      if (landed !== null) toggleTask(view, view.state.selection.from);
      break;
    case 'focus':
      break;
  }
  return landed;
}
