// The empty paragraphs no Markdown can hold: Enter makes one, and once text
// is typed the view drops those the caret is not in (empty-paragraphs.ts).
// Until then the file is written without them, inside a quote or a list item
// as between top-level blocks: written as blank lines of the quote, they
// read back as nothing, and the fidelity guard refused the text at the pause
// after Enter and undid the Enter.
import { Fragment, Slice, type Node } from '@milkdown/kit/prose/model';

/** Whether each block looked into holds an empty paragraph: a block unchanged since (the same node) is not looked into again on the next key. */
const holdsEmpty = new WeakMap<Node, boolean>();

function holdsEmptyParagraph(block: Node): boolean {
  let found = holdsEmpty.get(block);
  if (found === undefined) {
    let empty = false;
    block.descendants((node) => {
      if (node.type.name === 'paragraph') empty ||= node.content.size === 0;
      return !empty && !node.isTextblock;
    });
    holdsEmpty.set(block, (found = empty));
  }
  return found;
}

/**
 * Where the empty paragraphs inside `root` that go are (positions in its
 * content), last first: all but the one at `caret` and the document's
 * closing one, as long as each container stays whole without them (else the
 * first of its own stays).
 */
export function emptyParagraphsGoing(root: Node, caret: number): number[] {
  const going: number[] = [];
  const isDocument = root.type === root.type.schema.topNodeType;
  const visit = (container: Node, start: number) => {
    const found: { index: number; pos: number }[] = [];
    container.forEach((child, offset, index) => {
      const pos = start + offset;
      if (child.type.name === 'paragraph') {
        const closing = isDocument && container === root && index === root.childCount - 1;
        if (child.content.size === 0 && pos !== caret && !closing) found.push({ index, pos });
      } else if (!child.isTextblock && !child.isLeaf && holdsEmptyParagraph(child)) visit(child, pos + 1);
    });
    const kept = () => {
      const left: Node[] = [];
      container.forEach((child, _, index) => {
        if (!found.some((paragraph) => paragraph.index === index)) left.push(child);
      });
      return Fragment.fromArray(left);
    };
    while (found.length > 0 && !container.type.validContent(kept())) found.shift();
    going.push(...found.map((paragraph) => paragraph.pos));
  };
  visit(root, 0);
  return going.sort((a, b) => b - a);
}

/** The block written for each block of the view: an unchanged block (the same node) keeps its own, and so the text written for it. */
const writtenOf = new WeakMap<Node, Node>();

/** The top-level `block` as the file holds it: without the empty paragraphs inside it that go (itself when none do). */
export function writtenBlock(block: Node): Node {
  if (block.isTextblock || block.isLeaf || !holdsEmptyParagraph(block)) return block;
  let written = writtenOf.get(block);
  if (!written) {
    written = block;
    for (const at of emptyParagraphsGoing(block, -1)) written = written.replace(at, at + 2, Slice.empty);
    writtenOf.set(block, written);
  }
  return written;
}
