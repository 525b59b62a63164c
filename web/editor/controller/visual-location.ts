// A place of the source shown in the visual editor: the caret goes to the text
// block that shows the source line, and a range of found text is selected
// there. The line's top-level block is found through where the parser says the
// blocks start; inside it, the text block is the one that shows the text.
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { positionInTextblock, textblocksOf, topLevelBlockAt, type BlockStarts, type Textblock } from './intent-replay';

/** How much of a line's text is compared with the text blocks. */
const COMPARED_CHARS = 24;

/** A text block's text as positions count it: an inline node that is not text (a break, an image) is one character. */
function flatText(node: ProseNode): string {
  let text = '';
  node.forEach((child) => {
    text += child.isText ? child.text! : '\ufffc';
  });
  return text;
}

// The marks that open a line of Markdown (quote, list item, task box, heading), and the signs around inline text.
const LINE_OPENING = /^\s*(?:>\s?)*(?:[-*+]\s+|\d{1,9}[.)]\s+)?(?:\[[ xX]\]\s+)?(?:#{1,6}\s+)?/;
const plain = (text: string) =>
  text
    .replace(/\]\([^)]*\)/g, '')
    .replace(/[*_`~[\]|\\<>]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();

/** The text block of `candidates` that shows `line` (a source line): its text begins the line's text, or the line's begins its. */
function showingLine(candidates: Textblock[], line: string): Textblock | undefined {
  const wanted = plain(line.replace(LINE_OPENING, '')).slice(0, COMPARED_CHARS);
  if (!wanted) return undefined;
  return candidates.find((block) => {
    const shown = plain(block.node.textContent).slice(0, COMPARED_CHARS);
    return shown !== '' && (shown.startsWith(wanted) || wanted.startsWith(shown));
  });
}

/**
 * How far into `shown`, a text block's text, the source text `written` reaches:
 * characters of the source the block does not show (emphasis signs, a link's
 * address) are passed over.
 */
function shownReach(shown: string, written: string): number {
  let reach = 0;
  for (let at = 0; at < written.length && reach < shown.length; at += 1) if (written[at] === shown[reach]) reach += 1;
  return reach;
}

/**
 * Puts the caret at body offset `start` of the visual document, selecting the
 * text from `start` to `end` when that text shows in the block (a found word);
 * a caret in the middle of a line goes as far into the text that shows it.
 * Answers the position of the text block chosen, or null when the document is empty.
 */
export function selectSourceLocation(view: EditorView, blocks: BlockStarts, start: number, end: number): number | null {
  const { doc } = view.state;
  if (doc.childCount === 0) return null;
  const { body } = blocks;
  const { index, pos } = topLevelBlockAt(doc, blocks, start);
  const candidates = textblocksOf(doc.child(index), pos);
  if (candidates.length === 0) {
    view.dispatch(view.state.tr.setSelection(TextSelection.near(doc.resolve(pos))));
    return pos;
  }
  const lineStart = body.lastIndexOf('\n', start - 1) + 1;
  const lineEnd = body.indexOf('\n', start) < 0 ? body.length : body.indexOf('\n', start);
  const found = end > start ? body.slice(start, end).toLowerCase() : '';
  const holding = found ? candidates.find((block) => flatText(block.node).toLowerCase().includes(found)) : undefined;
  const showing = showingLine(candidates, body.slice(lineStart, lineEnd));
  const chosen = holding ?? showing ?? candidates[0]!;
  // A caret inside the line that the block shows stays as far into its text.
  const at =
    found && chosen === holding
      ? flatText(chosen.node).toLowerCase().indexOf(found)
      : chosen === showing
        ? shownReach(flatText(chosen.node), body.slice(lineStart, start).replace(LINE_OPENING, ''))
        : 0;
  const from = positionInTextblock(chosen, at);
  const to = found && chosen === holding ? positionInTextblock(chosen, at + found.length) : from;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, from, to)));
  return chosen.pos;
}
