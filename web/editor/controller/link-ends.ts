// Text typed right after a link is text after it, not more of the link: a
// "." or a word typed after a bare address, an autolink or a reference link
// reads back from the file as text after the link, so the view shows it so.
import { linkSchema } from '@milkdown/kit/preset/commonmark';

export const linkEnds = linkSchema.extendSchema((previous) => (ctx) => ({ ...previous(ctx), inclusive: false }));
