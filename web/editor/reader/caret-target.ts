// Where a click in the reader points, in terms the visual editor shares with
// the reader: the body line on which the clicked top-level block starts, which
// text block inside it (paragraph, heading, list item, table cell, code) and
// how many characters into that text block. Screen positions are not used:
// the two views lay text out independently.
import { CONTINUED_ATTRIBUTE, SOURCE_LINE_ATTRIBUTE, WRITTEN_ATTRIBUTE } from './reader-markdown';

export interface CaretTarget {
  /** The line of the document body (front matter left out, counted from 0) where the clicked top-level block starts (for a footnote in the list at the end, its definition). */
  line: number;
  /** The clicked text block's position among the text blocks of that top-level block. */
  textblock: number;
  /** Characters of the text block before the click, as the editor holds them (leading white space not counted; a formula or footnote reference counts as one, a wiki link as written). */
  offset: number;
  /** The text block's text as the editor holds it, without its formulas and footnote references, white space collapsed, at most 120 characters: a check that the editor found the same block. */
  text: string;
  /** The top of the top-level block in the viewport at the click, so the editor can keep it in place. */
  top: number;
}

const TEXTBLOCK_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, pre > code, th, td, li';
const TEXT_LENGTH = 120;

/** Paragraphs, headings, cells, code and list items that hold their text directly (a loose item's paragraphs are its text blocks). */
function isTextblock(element: Element): boolean {
  if (!element.matches(TEXTBLOCK_SELECTOR) || element.matches(CONTINUED_TITLE_SELECTOR)) return false;
  if (element.localName === 'li') return ![...element.children].some((child) => child.localName === 'p');
  return true;
}

const elementOf = (node: Node): Element | null => (node instanceof Element ? node : node.parentElement);

function ownerTextblock(node: Node, block: Element): Element | null {
  for (let element = elementOf(node); element && block.contains(element); element = element.parentElement) {
    if (isTextblock(element)) return element;
  }
  return null;
}

/** An inline formula or a footnote reference: the editor holds it as one atom without text of its own. */
const ATOM_SELECTOR = '[data-type="math_inline"], sup.footnote-ref';
/** What an atom counts as in the text before a point: one character, as in the editor. */
const ATOM_MARK = '\uFFFC';
/** A footnote's link back to its reference: the reader's own, the editor has no text for it. */
const READER_ONLY_SELECTOR = 'a.footnote-backref';
/** A wiki link or a callout's title: the editor shows the text as written (brackets and target, the marker line). */
const WRITTEN_SELECTOR = `[${WRITTEN_ATTRIBUTE}]`;
/** A callout's title that the editor holds as the first line of the paragraph after it. */
const CONTINUED_TITLE_SELECTOR = `[${CONTINUED_ATTRIBUTE}]`;

/** An element whose text the editor holds otherwise than the reader shows it, and that text. */
interface StandIn {
  element: Element;
  text: string;
}

function standInOf(node: Node): StandIn | null {
  const element = elementOf(node)?.closest(`${ATOM_SELECTOR}, ${READER_ONLY_SELECTOR}, ${WRITTEN_SELECTOR}`);
  if (!element) return null;
  if (element.matches(READER_ONLY_SELECTOR)) return { element, text: '' };
  return { element, text: element.matches(ATOM_SELECTOR) ? ATOM_MARK : element.getAttribute(WRITTEN_ATTRIBUTE)! };
}

/**
 * The editor's text of a stand-in before a point inside it: none for an
 * atom (the point lies before it), else up to the same place in the
 * label as written; a label the text does not hold puts the point after
 * the opening "[[" or the marker.
 */
function standInBefore({ element, text }: StandIn, node: Node, offset: number): string {
  if (element.matches(`${ATOM_SELECTOR}, ${READER_ONLY_SELECTOR}`)) return '';
  const shown = element.ownerDocument.createRange();
  shown.selectNodeContents(element);
  shown.setEnd(node, offset);
  const label = text.lastIndexOf(element.textContent ?? '');
  if (label < 0) return element.matches('.callout-title') ? text : text.slice(0, 2);
  return text.slice(0, label + shown.toString().length);
}

/** The marker line that the editor holds at the start of `textblock` (a callout's title, its line break included), or nothing. */
function leadingTitle(textblock: Element): string {
  const title = textblock.previousElementSibling;
  return title?.matches(CONTINUED_TITLE_SELECTOR) ? `${title.getAttribute(WRITTEN_ATTRIBUTE)}\n` : '';
}

/**
 * The text block's own text before the point (`node`, `offset`), as the
 * editor holds it, without text of text blocks nested in it.
 */
function textBefore(textblock: Element, node: Node, offset: number): string {
  const caret = textblock.ownerDocument.createRange();
  caret.setStart(node, offset);
  const walker = textblock.ownerDocument.createTreeWalker(textblock, NodeFilter.SHOW_TEXT);
  let before = '';
  let counted: Element | null = null;
  for (let text = walker.nextNode() as Text | null; text; text = walker.nextNode() as Text | null) {
    if (ownerTextblock(text, textblock) !== textblock) continue;
    const standIn = standInOf(text);
    if (standIn?.element.contains(node)) return before + standInBefore(standIn, node, offset);
    if (text === node) return before + text.data.slice(0, offset);
    if (caret.comparePoint(text, 0) > 0) break;
    if (!standIn) before += text.data;
    else if (standIn.element !== counted) {
      before += standIn.text;
      counted = standIn.element;
    }
  }
  return before;
}

function caretAtPoint(doc: Document, x: number, y: number): { node: Node; offset: number } | null {
  const finder = doc as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  const position = finder.caretPositionFromPoint?.(x, y);
  if (position) return { node: position.offsetNode, offset: position.offset };
  const range = finder.caretRangeFromPoint?.(x, y);
  return range ? { node: range.startContainer, offset: range.startOffset } : null;
}

/**
 * The caret target of a press at (`x`, `y`) on `target` inside the reader's
 * `article`; null when the press is on no block of the document (the page's
 * margin, an inline footnote's text in the list).
 */
export function readerCaretTarget(article: Element, target: EventTarget | null, x: number, y: number): CaretTarget | null {
  const hit = caretAtPoint(article.ownerDocument, x, y);
  const fallback = target instanceof Node && article.contains(target) ? { node: target, offset: 0 } : null;
  // The text nearest the press, unless the press was on a block of its own
  // (a checkbox or a picture finds no text there): a press in the space
  // between blocks goes to the text beside it.
  const pressedText = fallback !== null && blockHoldsText(fallback.node);
  const point = hit && article.contains(hit.node) && (!pressedText || sameBlock(hit.node, fallback.node)) ? hit : fallback;
  if (!point) return null;
  const pressed = blockOf(point.node) ?? blockAfterBoundary(point);
  if (!pressed || !article.contains(pressed)) return null;
  // A rule has no text: the caret goes to the start of the text after it (else before it).
  const block = holdsText(pressed) ? pressed : (blockBesideWithText(pressed) ?? pressed);
  const line = Number(block.getAttribute(SOURCE_LINE_ATTRIBUTE));
  const top = block.getBoundingClientRect().top;
  const title = block === pressed ? (elementOf(point.node)?.closest(CONTINUED_TITLE_SELECTOR) ?? null) : null;
  const owner = block === pressed ? (title?.nextElementSibling ?? ownerTextblock(point.node, block)) : null;
  const textblocks = [block, ...block.querySelectorAll(TEXTBLOCK_SELECTOR)].filter(isTextblock);
  if (!owner) return { line, textblock: 0, offset: 0, text: collapsedText(textblocks[0]), top };
  const before = title ? standInBefore({ element: title, text: title.getAttribute(WRITTEN_ATTRIBUTE)! }, point.node, point.offset) : leadingTitle(owner) + textBefore(owner, point.node, point.offset);
  const offset = before.replace(/^\s+/, '').length;
  return { line, textblock: Math.max(0, textblocks.indexOf(owner)), offset, text: collapsedText(owner), top };
}

const blockOf = (node: Node) => elementOf(node)?.closest(`[${SOURCE_LINE_ATTRIBUTE}]`) ?? null;

/** Whether the caret found at the point lies in the block that was pressed (a press on a checkbox or an image finds no text). */
function sameBlock(found: Node, pressed: Node): boolean {
  return blockOf(found) === blockOf(pressed);
}

const holdsText = (block: Element) => [block, ...block.querySelectorAll(TEXTBLOCK_SELECTOR)].some(isTextblock);

/** Whether `node` lies in a block that holds text (not in the space between blocks, nor on a rule). */
function blockHoldsText(node: Node): boolean {
  const block = blockOf(node);
  return !!block && holdsText(block);
}

const isBlock = (node: Node | null): node is Element => node instanceof Element && node.hasAttribute(SOURCE_LINE_ATTRIBUTE);

/** The block right after a point between blocks (the engine answers a press on a rule so). */
function blockAfterBoundary({ node, offset }: { node: Node; offset: number }): Element | null {
  for (let next: Node | null = node.childNodes[offset] ?? null; next; next = next.nextSibling) if (isBlock(next)) return next;
  return null;
}

/** The nearest block holding text after `block`, else before it. */
function blockBesideWithText(block: Element): Element | null {
  for (let next = block.nextElementSibling; next; next = next.nextElementSibling) if (isBlock(next) && holdsText(next)) return next;
  for (let previous = block.previousElementSibling; previous; previous = previous.previousElementSibling) if (isBlock(previous) && holdsText(previous)) return previous;
  return null;
}

/** The text block's text as the editor holds it. */
function collapsedText(element: Element | undefined): string {
  if (!element) return '';
  let shown = element;
  if (element.matches(WRITTEN_SELECTOR)) {
    shown = element.cloneNode() as Element;
    shown.textContent = element.getAttribute(WRITTEN_ATTRIBUTE);
  } else if (element.querySelector(`${ATOM_SELECTOR}, ${READER_ONLY_SELECTOR}, ${WRITTEN_SELECTOR}`)) {
    shown = element.cloneNode(true) as Element;
    for (const atom of shown.querySelectorAll(`${ATOM_SELECTOR}, ${READER_ONLY_SELECTOR}`)) atom.remove();
    for (const link of shown.querySelectorAll(WRITTEN_SELECTOR)) link.textContent = link.getAttribute(WRITTEN_ATTRIBUTE);
  }
  return (leadingTitle(element) + (shown.textContent ?? '')).replace(/\s+/g, ' ').trim().slice(0, TEXT_LENGTH);
}
