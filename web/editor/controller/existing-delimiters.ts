// A `*` or `_` typed where the editor's emphasis rules would pair it with a
// delimiter that was already in the document (a literal `c\*d` of the file,
// a `2 * 3`) goes in as a plain character: the user typed one character, and
// text they did not touch never turns into emphasis. A delimiter typed since
// the document was loaded pairs as before (`*word*` typed in one go).
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

/** What the editor's emphasis and strong rules match, the opening delimiter last in the text before the match's end. */
const PAIRINGS = [/(?:^|[^*])(\*)[^*]+\*$/, /\b(_)(?![_\s]).*?[^_\s]_$/, /(?<![\w:/])(\*\*|__)[^*_]+?(?:\*\*|__)$/];

interface Typed {
  /** Document ranges of text typed since the load, each [from, to]. */
  ranges: [number, number][];
}

const key = new PluginKey<Typed>('existing-delimiters');

/** The document offset of the opening delimiter the rules would pair `text` with, typed at the end of `before` that starts at `start`. */
export function pairedOpener(before: string, start: number, text: string): number | null {
  const line = before + text;
  for (const pairing of PAIRINGS) {
    const match = pairing.exec(line);
    if (match) return start + match.index + match[0].indexOf(match[1]);
  }
  return null;
}

/** `ranges` in order, those that meet made one. */
function joined(ranges: [number, number][]): [number, number][] {
  const result: [number, number][] = [];
  for (const [from, to] of ranges.sort((a, b) => a[0] - b[0])) {
    const last = result[result.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else result.push([from, to]);
  }
  return result;
}

export const existingDelimiters = $prose(
  () =>
    new Plugin<Typed>({
      key,
      state: {
        init: () => ({ ranges: [] }),
        apply(tr, typed) {
          // Changes kept out of the history (the document built or put back) are no typing.
          if (!tr.docChanged) return typed;
          const ranges = typed.ranges.map(([from, to]): [number, number] => [tr.mapping.map(from, 1), tr.mapping.map(to, -1)]).filter(([from, to]) => to > from);
          if (tr.getMeta('addToHistory') === false) return { ranges };
          tr.steps.forEach((step, index) => {
            const rest = tr.mapping.slice(index + 1);
            step.getMap().forEach((_oldStart, _oldEnd, newStart, newEnd) => {
              if (newEnd > newStart) ranges.push([rest.map(newStart, 1), rest.map(newEnd, -1)]);
            });
          });
          return { ranges: joined(ranges) };
        },
      },
      props: {
        handleTextInput(view, from, to, text) {
          if (text !== '*' && text !== '_') return false;
          const $from = view.state.doc.resolve(from);
          if (!$from.parent.isTextblock || $from.parent.type.spec.code) return false;
          const start = $from.start() + Math.max(0, $from.parentOffset - 500);
          const opener = pairedOpener($from.parent.textBetween(start - $from.start(), $from.parentOffset, undefined, '\ufffc'), start, text);
          if (opener === null) return false;
          const typed = key.getState(view.state)?.ranges ?? [];
          if (typed.some(([typedFrom, typedTo]) => typedFrom <= opener && opener < typedTo)) return false;
          view.dispatch(view.state.tr.insertText(text, from, to));
          return true;
        },
      },
    }),
);
