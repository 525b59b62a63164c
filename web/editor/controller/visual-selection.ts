// The visual editor's selection as offsets of the Markdown source: the
// selection's ends are marked in a copy of the document, the copy is
// serialized as the editor serializes, and the marks' places in that
// serialization are mapped into the source through the fidelity guard.
import type { EditorState } from '@milkdown/kit/prose/state';
import type { FidelityReconciler } from '../fidelity/fidelity-reconciler';
import type { DocumentSerializer } from './block-serializer';

/** Private-use characters that stand for the selection's ends while it is serialized. */
const START_MARK = '\uE000';
const END_MARK = '\uE001';

/**
 * Where the selection of `state` lies in its serialization; null when it
 * cannot be marked. The start's mark takes the styles of the text after it
 * and the end's those of the text before, so a selected bold word is found
 * within its asterisks.
 */
export function serializedSelection(state: EditorState, serialize: DocumentSerializer): { start: number; end: number } | null {
  const { from, to } = state.selection;
  const { doc, schema } = state;
  const $from = doc.resolve(from);
  const $to = doc.resolve(to);
  const startMarks = $from.nodeAfter?.isText ? $from.nodeAfter.marks : $from.marks();
  const endMarks = $to.nodeBefore?.isText ? $to.nodeBefore.marks : $to.marks();
  let marked: string;
  try {
    marked = serialize(state.tr.insert(to, schema.text(END_MARK, endMarks)).insert(from, schema.text(START_MARK, startMarks)).doc);
  } catch {
    // A selection where no text can stand (between blocks of some kinds).
    return null;
  }
  const start = marked.indexOf(START_MARK);
  const end = marked.indexOf(END_MARK);
  // Text of the user's own that holds a mark character cannot be read this way.
  if (start < 0 || end < start || marked.indexOf(START_MARK, start + 1) >= 0 || marked.indexOf(END_MARK, end + 1) >= 0) return null;
  return { start, end: end - START_MARK.length };
}

/**
 * The selection of `state` as offsets of the source body (UTF-16 units);
 * null when it cannot be found. `reconciler` must have reconciled the
 * document `state` holds.
 */
export function visualSelectionInSource(state: EditorState, serialize: DocumentSerializer, reconciler: FidelityReconciler): { start: number; end: number } | null {
  const selection = serializedSelection(state, serialize);
  if (!selection) return null;
  const start = reconciler.sourceOffsetAt(selection.start, 'start');
  const end = reconciler.sourceOffsetAt(selection.end, 'end');
  if (start === null || end === null) return null;
  return { start: Math.min(start, end), end: Math.max(start, end) };
}
