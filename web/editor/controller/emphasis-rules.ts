// "*text*", "_text_", "**text**" and "__text__" typed in a line become
// emphasis only where Markdown reads the typed text so: the first delimiter
// can open emphasis and the one just typed can close it, judged by the
// characters on either side as Markdown judges them. The editor library's
// rules made emphasis of any pair, so "and *not emph * here." showed
// "not emph " in italics and was written "*not emph*  here.", its space
// moved out of the pair; here such text stays as typed. The first delimiter
// must also be one the user put there: a "*" or "_" of the text as it was
// ("c\*d" in the file) is never paired with one typed after it.
import type { Ctx } from '@milkdown/kit/ctx';
import { emphasisSchema, strongSchema } from '@milkdown/kit/preset/commonmark';
import { InputRule } from '@milkdown/kit/prose/inputrules';
import type { MarkType } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { $inputRule, $prose } from '@milkdown/kit/utils';

// A line's start and end count as white space.
const isWhiteSpace = (char: string) => char === '' || /^[\p{Zs}\t\n\f\r]$/u.test(char);
const isPunctuation = (char: string) => /^[\p{P}\p{S}]$/u.test(char);

const leftFlanking = (before: string, after: string) =>
  !isWhiteSpace(after) && (!isPunctuation(after) || isWhiteSpace(before) || isPunctuation(before));
const rightFlanking = (before: string, after: string) =>
  !isWhiteSpace(before) && (!isPunctuation(before) || isWhiteSpace(after) || isPunctuation(after));

/**
 * Whether `inner` between two runs of `delimiter` is emphasis as Markdown
 * reads it, with `before` the character before the first run and `after`
 * the one after the second ('' at the line's start or end).
 */
function delimitsEmphasis(delimiter: '*' | '_', before: string, inner: string, after: string): boolean {
  const chars = Array.from(inner);
  const [first, last] = [chars[0] ?? '', chars.at(-1) ?? ''];
  const opens = leftFlanking(before, first) && (delimiter === '*' || !rightFlanking(before, first) || isPunctuation(before));
  const closes = rightFlanking(last, after) && (delimiter === '*' || !leftFlanking(last, after) || isPunctuation(after));
  return opens && closes;
}

function holdsCode(state: EditorState, from: number, to: number): boolean {
  let found = false;
  if (from < to) {
    state.doc.nodesBetween(from, to, (node) => {
      found ||= node.isInline && node.marks.some((mark) => mark.type.spec.code);
      return !found;
    });
  }
  return found;
}

const typedKey = new PluginKey<readonly number[]>('brinTypedDelimiters');

/** The positions of the delimiters in `tr`'s document that `positions`, those in the document before it, and the user's change `tr` put there. */
function delimitersAfter(tr: Transaction, positions: readonly number[]): readonly number[] {
  if (!tr.docChanged) return positions;
  const kept = positions.flatMap((pos) => {
    const mapped = tr.mapping.mapResult(pos, 1);
    return mapped.deletedAfter ? [] : [mapped.pos];
  });
  // Text loaded or put back outside the history is the text as it was.
  if (tr.getMeta('addToHistory') === false) return kept;
  const added = new Set(kept);
  tr.mapping.maps.forEach((map, index) =>
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const later = tr.mapping.slice(index + 1);
      const [from, to] = [later.map(newStart, -1), later.map(newEnd, 1)];
      if (from < to) {
        tr.doc.nodesBetween(from, to, (node, pos) => {
          const text = node.text ?? '';
          for (let offset = Math.max(0, from - pos); offset < Math.min(text.length, to - pos); offset += 1) {
            if (text[offset] === '*' || text[offset] === '_') added.add(pos + offset);
          }
        });
      }
    }),
  );
  return [...added];
}

/** Where the user put each "*" and "_" of the document while editing it. */
const typedDelimiters = $prose(
  () =>
    new Plugin<readonly number[]>({
      key: typedKey,
      state: { init: () => [], apply: (tr, positions) => delimitersAfter(tr, positions) },
    }),
);

/** The rule that makes `markType` of text between two runs of `run`, once the last character of the second is typed. */
function emphasisRule(run: string, markType: MarkType): InputRule {
  const delimiter = run[0] as '*' | '_';
  const escaped = run.replace(/./g, '\\$&');
  const match = new RegExp(`(?<!\\${delimiter})${escaped}([^\\${delimiter}]+)${escaped}$`);
  return new InputRule(match, (state, found, start, end) => {
    const inner = found[1];
    const innerStart = start + run.length;
    // The closing run's last character is the one being typed, not yet in the document.
    const innerEnd = end - (run.length - 1);
    const $start = state.doc.resolve(start);
    const before = $start.parent.textBetween(Math.max(0, $start.parentOffset - 2), $start.parentOffset, null, '\ufffc');
    const $end = state.doc.resolve(end);
    const after = $end.parent.textBetween($end.parentOffset, Math.min($end.parent.content.size, $end.parentOffset + 2), null, '\ufffc');
    if (!delimitsEmphasis(delimiter, [...before].at(-1) ?? '', inner, [...after][0] ?? '')) return null;
    if (!typedKey.getState(state)?.includes(start)) return null;
    // A delimiter in a code span is part of its code.
    const typedInCode = (state.storedMarks ?? $end.marks()).some((mark) => mark.type.spec.code);
    if (typedInCode || holdsCode(state, start, innerStart) || holdsCode(state, innerEnd, end)) return null;
    const tr = state.tr.delete(innerEnd, end).delete(start, innerStart);
    tr.addMark(start, innerEnd - run.length, markType.create({ marker: delimiter }));
    // Text typed next takes the marks it had before, not the new one.
    return tr.setStoredMarks(state.storedMarks ?? []);
  });
}

const rule = (run: string, markType: (ctx: Ctx) => MarkType) => $inputRule((ctx) => emphasisRule(run, markType(ctx)));

export const emphasisRules = [
  typedDelimiters,
  rule('**', strongSchema.type),
  rule('__', strongSchema.type),
  rule('*', emphasisSchema.type),
  rule('_', emphasisSchema.type),
];
