// Each block of text takes its direction from its own text, as in the reader
// and exports: a paragraph in Arabic or Hebrew runs right to left, its full
// stop at its left end, beside left-to-right ones.
import type { Ctx } from '@milkdown/kit/ctx';
import { blockquoteAttr, headingAttr, listItemAttr, paragraphAttr } from '@milkdown/kit/preset/commonmark';

const auto = () => ({ dir: 'auto' });

/** Editor setting: paragraphs, headings, list items and quotes are drawn with `dir="auto"`. */
export function blockDirection(ctx: Ctx): void {
  for (const attributes of [paragraphAttr, headingAttr, listItemAttr, blockquoteAttr]) ctx.set(attributes.key, auto);
}
