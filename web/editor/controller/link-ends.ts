// Text typed right after a link is text after it, not more of the link: a
// word typed after an autolink or a reference link reads back from the file
// as text after the link, so the view shows it so. A bare address is the
// exception: the file reads text typed against it with no space as more of
// the address (`https://example.org/docs`), but not a "." that ends it, so
// the view gives its link the address the file will read, and the address
// is written bare, as the file has it. Nor does typed
// text take the link text's own emphasis: in `[*bar*](/url)` the
// emphasis ends within the link, so a letter typed after it is plain, while
// emphasis the whole link stands in (`*see [bar](/url)*`) goes on.
import { parserCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import { linkSchema } from '@milkdown/kit/preset/commonmark';
import { Mark, type Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { ReplaceStep } from '@milkdown/kit/prose/transform';
import { $prose, $remark } from '@milkdown/kit/utils';
import type { LinkData, Nodes, Root, RootContent } from 'mdast';
import type { Handle } from 'mdast-util-to-markdown';

declare module 'mdast' {
  interface LinkData {
    /** Whether the link is an address written bare, in neither brackets nor angle brackets. */
    bare?: boolean;
  }
}

function recordBareLinks(text: string, node: Root | RootContent): void {
  if (node.type === 'link') {
    const offset = node.position?.start.offset;
    if (offset === undefined || (text[offset] !== '[' && text[offset] !== '<')) node.data = { ...node.data, bare: true };
  }
  if ('children' in node) for (const child of node.children) recordBareLinks(text, child);
}

/** Records on each link of the syntax tree whether its text writes it as a bare address. */
const remarkBareLinks = $remark('brinBareLinks', () => () => (tree, file) => recordBareLinks(String(file.value), tree as Root));

const links = linkSchema.extendSchema((previous) => (ctx) => {
  const base = previous(ctx);
  return {
    ...base,
    inclusive: false,
    attrs: { ...base.attrs, bare: { default: false } },
    parseMarkdown: {
      match: base.parseMarkdown.match,
      runner: (state, node, type) => {
        state.openMark(type, { href: node.url as string, title: node.title as string, bare: (node.data as LinkData | undefined)?.bare === true });
        state.next(node.children);
        state.closeMark(type);
      },
    },
    toMarkdown: {
      match: base.toMarkdown.match,
      runner: (state, mark) => {
        state.withMark(mark, 'link', undefined, { title: mark.attrs.title, url: mark.attrs.href, ...(mark.attrs.bare === true ? { data: { bare: true } } : {}) });
      },
    },
  };
});

/** The text of `node` where it is a bare address that its text alone writes, else null. */
function bareAddressText(node: Nodes): string | null {
  if (node.type !== 'link' || node.data?.bare !== true || node.title || node.children.length !== 1) return null;
  const [child] = node.children;
  if (child.type !== 'text') return null;
  return [child.value, `http://${child.value}`, `mailto:${child.value}`].includes(node.url) ? child.value : null;
}

/**
 * Writes a bare address bare, as the file has it, rather than in angle
 * brackets: text typed against it is then written where it reads as more
 * of the address, also after a "." that ended it.
 */
export function bareAddressWriting(usual: Handle): Handle {
  return (node, parent, state, info) => bareAddressText(node as Nodes) ?? usual(node, parent, state, info);
}

/** The range of text `tr` put in with nothing replaced, in one step; null for any other change. */
function insertedText(tr: Transaction): { from: number; to: number } | null {
  const [step] = tr.steps;
  if (tr.steps.length !== 1 || !(step instanceof ReplaceStep)) return null;
  const { from, to, slice } = step as unknown as { from: number; to: number; slice: ReplaceStep['slice'] };
  let text = slice.openStart === 0 && slice.openEnd === 0 && slice.size > 0;
  slice.content.forEach((node) => (text &&= node.isText));
  return from === to && text ? { from, to: from + slice.size } : null;
}

/** The marks to take off the text from `from` to `to` that follows a link: those of the link's text the text before the link lacks. */
function linkOwnMarks(state: EditorState, from: number, to: number): readonly Mark[] {
  const $from = state.doc.resolve(from);
  const before = $from.nodeBefore;
  const link = before?.marks.find((mark) => mark.type.name === 'link');
  if (!before || !link || $from.textOffset !== 0) return [];
  let index = $from.index() - 1;
  while (index >= 0 && link.isInSet($from.parent.child(index).marks)) index -= 1;
  const outside = index >= 0 ? $from.parent.child(index).marks : Mark.none;
  const typed = new Set<Mark>();
  state.doc.nodesBetween(from, to, (node) => node.marks.forEach((mark) => typed.add(mark)));
  // Text typed within the link's text is not after it.
  if (typed.has(link)) return [];
  return [...typed].filter((mark) => mark.isInSet(before.marks) && !mark.isInSet(outside));
}

const isLink = (mark: Mark) => mark.type.name === 'link';
const otherMarks = (node: Node) => node.marks.filter((mark) => !isLink(mark));

/**
 * The bare address whose text, or the text typed against it with no white
 * space between, holds position `at` of `doc`: where its link starts and
 * where the run of text that goes on from it without white space and in its
 * other marks ends; null when `at` is in no such run.
 */
function bareAddressAt(doc: Node, at: number): { link: Mark; start: number; end: number } | null {
  const $at = doc.resolve(at);
  const parent = $at.parent;
  const children: { node: Node; start: number }[] = [];
  parent.forEach((node, offset) => children.push({ node, start: $at.start() + offset }));
  let index = children.findIndex(({ node, start }) => start < at && at <= start + node.nodeSize);
  if (index < 0) return null;
  for (; index >= 0; index -= 1) {
    const { node, start } = children[index];
    const link = node.marks.find(isLink);
    if (link) {
      if (link.attrs.bare !== true) return null;
      break;
    }
    if (!node.isText || /\s/.test(node.text!.slice(0, at - start))) return null;
  }
  if (index < 0) return null;
  const { node: first } = children[index];
  const link = first.marks.find(isLink)!;
  let low = index;
  while (low > 0 && link.isInSet(children[low - 1].node.marks)) low -= 1;
  let end = children[index].start;
  for (let next = low; next < children.length; next += 1) {
    const { node, start } = children[next];
    const inLink = link.isInSet(node.marks);
    if (!inLink && (!node.isText || node.marks.some(isLink) || !Mark.sameSet(otherMarks(node), otherMarks(first)))) break;
    const space = inLink ? -1 : node.text!.search(/\s/);
    end = space < 0 ? start + node.nodeSize : start + space;
    if (space >= 0) break;
  }
  return { link, start: children[low].start, end };
}

/**
 * Gives the link of the bare address that text put in at `from` meets the
 * extent and address the file reads there: the address with the text
 * typed against it, up to what ends it (a "." before white space).
 */
function joinBareAddress(ctx: Ctx, tr: Transaction, from: number): void {
  const address = bareAddressAt(tr.doc, from);
  if (!address) return;
  const { link, start, end } = address;
  const read = ctx.get(parserCtx)(tr.doc.textBetween(start, end)).firstChild?.firstChild;
  const readLink = read?.marks.find(isLink);
  if (!read?.isText || !readLink) return;
  const joined = link.type.create({ ...link.attrs, href: readLink.attrs.href });
  const joinedEnd = Math.min(end, start + read.nodeSize);
  let same = true;
  tr.doc.nodesBetween(start, end, (node, pos) => {
    if (node.isText) same &&= pos < joinedEnd ? joined.isInSet(node.marks) && pos + node.nodeSize <= joinedEnd : !node.marks.some(isLink);
  });
  if (!same) tr.removeMark(start, end, link.type).addMark(start, joinedEnd, joined);
}

const typedAfterLinks = $prose(
  (ctx) =>
    new Plugin({
      key: new PluginKey('brinTypedAfterLinks'),
      appendTransaction(transactions, _old, state) {
        const tr = state.tr;
        transactions.forEach((transaction, index) => {
          const inserted = insertedText(transaction);
          if (!inserted) return;
          const later = transactions.slice(index + 1);
          const from = later.reduce((at, next) => next.mapping.map(at, 1), inserted.from);
          const to = later.reduce((at, next) => next.mapping.map(at, -1), inserted.to);
          if (from >= to) return;
          for (const mark of linkOwnMarks(state, from, to)) tr.removeMark(from, to, mark);
          joinBareAddress(ctx, tr, from);
        });
        return tr.docChanged ? tr : null;
      },
    }),
);

export const linkEnds = [remarkBareLinks, ...links, typedAfterLinks].flat();
