// Whether the blocks an edit changed read back from their Markdown as the
// view shows them. The fidelity guard compares the saved text with the
// view's Markdown, which is right only where that Markdown reads back as the
// view's document: text typed after an HTML block that runs on to the
// document's end (an unclosed `<style>`) shows on a line of its own, yet its
// Markdown reads back as more of the block.
import type { Node } from '@milkdown/kit/prose/model';
import type { DocumentSerializer } from './block-serializer';

/**
 * The inline content of a textblock as compared: each node's type, marks
 * and text, white space at the block's ends left out (the file cannot hold
 * it, and the guard writes it as typed).
 */
function inlines(block: Node): string[] {
  const parts: string[] = [];
  block.forEach((node) => parts.push(`${node.type.name}:${node.marks.map((mark) => mark.type.name).join(',')}:${node.text ?? ''}`));
  const text = (part: string | undefined) => part?.startsWith('text:') === true;
  if (text(parts[0])) parts[0] = parts[0].replace(/^(text:[^:]*:)\s+/, '$1');
  if (text(parts.at(-1))) parts[parts.length - 1] = parts[parts.length - 1].trimEnd();
  return parts.filter((part) => !/^text:[^:]*:$/.test(part));
}

/** Whether `a` and `b` hold the same blocks, inline nodes, marks and text, attributes aside (the parser sets some the view leaves unset). */
function sameShape(a: Node, b: Node): boolean {
  if (a.type !== b.type) return false;
  if (a.isTextblock) return inlines(a).join('\n') === inlines(b).join('\n');
  if (a.childCount !== b.childCount) return false;
  for (let index = 0; index < a.childCount; index += 1) if (!sameShape(a.child(index), b.child(index))) return false;
  return true;
}

const isEmptyParagraph = (node: Node) => node.type.name === 'paragraph' && node.content.size === 0;

/**
 * A check of the top-level blocks of `after` that differ from `before`:
 * written alone (with the document's footnotes, which they may cite) and
 * read back, they must show as they do. Empty paragraphs are left out: the
 * file holds none, and the guard decides how they are written.
 */
export function shownBlocksReadBack(parse: (markdown: string) => Node, serialize: DocumentSerializer) {
  return (before: Node, after: Node): boolean => {
    const start = before.content.findDiffStart(after.content);
    if (start === null) return true;
    const end = before.content.findDiffEnd(after.content)?.b ?? after.content.size;
    const changed: Node[] = [];
    const notes: Node[] = [];
    after.forEach((block, offset) => {
      if (offset + block.nodeSize >= start && offset <= Math.max(start, end)) {
        if (!isEmptyParagraph(block)) changed.push(block);
      } else if (block.type.name === 'footnote_definition') notes.push(block);
    });
    if (changed.length === 0) return true;
    try {
      const read = parse(serialize(after.type.create(after.attrs, [...changed, ...notes])));
      return read.childCount === changed.length + notes.length && changed.every((block, index) => sameShape(block, read.child(index)));
    } catch {
      return false;
    }
  };
}
