// Whether a Markdown text reads as blocks of the view's own document, white
// space included where the view shows it. The parser drops the white space
// at the end of a paragraph or a heading, which the view keeps as typed:
// there it must stand at the end of that block's own text in the Markdown
// (a space typed after a link in a paragraph goes on the paragraph's line,
// not on the line of a definition after it, which reads the same).
import { parserCtx, remarkCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import { Fragment, Mark, type Node } from '@milkdown/kit/prose/model';

const inCode = (text: Node) => text.marks.some((mark) => mark.type.spec.code === true);
const isTitle = (node: Node) => node.type.name === 'paragraph' || node.type.name === 'heading';

/**
 * Whether `block` is a paragraph that shows nothing: empty, or white space
 * alone, which Markdown holds as a blank line (the editor keeps an empty
 * one after a closing block, where a space may be typed before the text).
 */
const isBlank = (block: Node) =>
  block.type.name === 'paragraph' && (block.childCount === 0 || (block.childCount === 1 && block.firstChild!.isText && /^[ \t]+$/.test(block.textContent)));

/**
 * The white space at the end of a paragraph's or heading's text: that of its
 * last texts, not in code, after its last inline node of another kind (a
 * picture or inline HTML, which shows no text of its own).
 */
function trailingSpace(block: Node): string {
  let space = '';
  for (let index = block.childCount - 1; index >= 0; index -= 1) {
    const child = block.child(index);
    if (!child.isText || inCode(child)) break;
    const end = /[ \t]*$/.exec(child.text!)![0];
    space = end + space;
    if (end.length < child.text!.length) break;
  }
  return space;
}

/**
 * `block` as Markdown can hold it: without the white space that ends its
 * text and every line in it, and with a task item that has no text yet as
 * its box typed as text, which is what it reads as until text follows.
 */
function asMarkdownHoldsIt(block: Node): Node {
  if (block.type.name === 'list_item' && block.attrs.checked !== null && block.childCount === 1 && block.firstChild!.content.size === 0) {
    const { schema } = block.type;
    const box = schema.nodes.paragraph.create(null, schema.text(block.attrs.checked ? '[x]' : '[ ]'));
    return block.type.create({ ...block.attrs, checked: null }, box);
  }
  if (block.isTextblock) {
    if (!isTitle(block)) return block;
    const children: Node[] = [];
    block.forEach((child) => children.push(child.isText && !inCode(child) ? child.type.schema.text(child.text!.replace(/[ \t]+(?=\n)/g, ''), child.marks) : child));
    let trimmed = block.copy(Fragment.fromArray(children));
    while (trimmed.lastChild?.isText && !inCode(trimmed.lastChild) && /[ \t]$/.test(trimmed.lastChild.text!)) trimmed = trimmed.cut(0, trimmed.content.size - 1);
    return trimmed;
  }
  if (block.childCount === 0) return block;
  const children: Node[] = [];
  block.forEach((child) => children.push(asMarkdownHoldsIt(child)));
  return block.copy(Fragment.fromArray(children));
}

/**
 * Attributes the view keeps for itself (a heading's anchor, an item's
 * label, a list's marker and whether it came from the file, whether a link
 * was a bare address) or that the view shows nothing of (an item's own
 * looseness, which its list's shows): the Markdown is read without them.
 */
const DERIVED_ATTRIBUTES: Readonly<Record<string, readonly string[]>> = {
  heading: ['id'],
  bullet_list: ['marker', 'written'],
  ordered_list: ['marker', 'written'],
  list_item: ['label', 'listType', 'spread'],
  link: ['bare'],
};

/** Whether `shown` and `read`, a node or mark of one type, have the same attributes, the derived ones aside. */
function sameAttributes(shown: Node | Mark, read: Node | Mark): boolean {
  const derived = DERIVED_ATTRIBUTES[shown.type.name] ?? [];
  const attributes = Object.keys(shown.attrs).filter((name) => !derived.includes(name));
  return attributes.every((name) => JSON.stringify(shown.attrs[name]) === JSON.stringify(read.attrs[name]));
}

const sameMarks = (shown: readonly Mark[], read: readonly Mark[]) =>
  shown.length === read.length && shown.every((mark, index) => mark.type === read[index].type && sameAttributes(mark, read[index]));

/** Whether the view's `shown` and the parser's `read` are the same node, its derived attributes aside. */
function sameNode(shown: Node, read: Node): boolean {
  if (shown.type !== read.type || !sameMarks(shown.marks, read.marks) || shown.childCount !== read.childCount) return false;
  if (shown.isText) return shown.text === read.text;
  if (!sameAttributes(shown, read)) return false;
  for (let index = 0; index < shown.childCount; index += 1) if (!sameNode(shown.child(index), read.child(index))) return false;
  return true;
}

function titlesIn(blocks: readonly Node[]): Node[] {
  const titles: Node[] = [];
  for (const block of blocks) {
    if (isTitle(block)) titles.push(block);
    block.descendants((node) => {
      if (isTitle(node)) titles.push(node);
      return !node.isTextblock;
    });
  }
  return titles;
}

interface MarkdownNode {
  type: string;
  depth?: number;
  children?: MarkdownNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

/** The text of each paragraph and heading in `markdown`, in order, without a setext underline. */
function titleTexts(ctx: Ctx, markdown: string): string[] {
  const remark = ctx.get(remarkCtx);
  const tree = remark.runSync(remark.parse(markdown), markdown) as MarkdownNode;
  const texts: string[] = [];
  const walk = (node: MarkdownNode) => {
    if (node.type === 'paragraph' || node.type === 'heading') {
      const text = markdown.slice(node.position?.start.offset ?? 0, node.position?.end.offset ?? 0);
      const setext = node.type === 'heading' && text.includes('\n');
      if (setext) texts.push(text.slice(0, text.lastIndexOf('\n')));
      // An ATX heading's text ends before its closing sequence, with the white space before that.
      else texts.push(node.type === 'heading' ? text.replace(/(^|[ \t])#+[ \t]*$/, '$1') : text);
      return;
    }
    node.children?.forEach(walk);
  };
  walk(tree);
  return texts;
}

/**
 * Whether `markdown` reads as `blocks`, in order, white space at a
 * paragraph's or heading's end included; a text the parser fails on reads
 * as no document.
 */
export function readsAsBlocks(ctx: Ctx, markdown: string, blocks: readonly Node[]): boolean {
  try {
    const read = ctx.get(parserCtx)(markdown).content.content.filter((block) => !isBlank(block));
    const shown = blocks.filter((block) => !isBlank(block));
    if (read.length !== shown.length || !shown.every((block, index) => sameNode(asMarkdownHoldsIt(block), read[index]))) return false;
    const titles = titlesIn(shown);
    if (titles.every((title) => trailingSpace(title) === '')) return true;
    const texts = titleTexts(ctx, markdown);
    return texts.length === titles.length && titles.every((title, index) => texts[index].endsWith(trailingSpace(title)));
  } catch {
    return false;
  }
}
