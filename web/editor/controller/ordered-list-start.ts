// "1. " or "1) " typed at the start of a paragraph begins a numbered list
// written with the delimiter typed. The editor library's rule knew only
// "1. ", so "1) " stayed text and was written "1\)". The new item joins the
// list right before it only where it continues that list: the next number
// with the same delimiter (another delimiter starts another list).
import { orderedListSchema } from '@milkdown/kit/preset/commonmark';
import { wrappingInputRule } from '@milkdown/kit/prose/inputrules';
import { $inputRule } from '@milkdown/kit/utils';

export const orderedListStart = $inputRule((ctx) =>
  wrappingInputRule(
    /^\s*(\d{1,9})([.)])\s$/,
    orderedListSchema.type(ctx),
    (match) => ({ order: Number(match[1]), marker: match[2] }),
    (match, list) => list.childCount + list.attrs.order === Number(match[1]) && list.attrs.marker === match[2],
  ),
);
