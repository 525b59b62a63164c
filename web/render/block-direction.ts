// Each block of text takes its direction from its own text: a paragraph in
// Arabic or Hebrew runs right to left beside left-to-right ones, its full
// stop at its left end, as the reader, exports and slides show it.
import type { MarkdownIt, StateCore } from 'markdown-it';

// The blocks that hold text of their own; a list item holds it when its
// paragraph is not drawn (a tight list).
const TEXT_BLOCKS = new Set(['paragraph_open', 'heading_open', 'list_item_open', 'blockquote_open', 'th_open', 'td_open']);

function markDirection(state: StateCore): void {
  for (const token of state.tokens) if (TEXT_BLOCKS.has(token.type) && token.attrGet('dir') === null) token.attrSet('dir', 'auto');
}

/** Writes `dir="auto"` on every paragraph, heading, list item, quote and table cell. */
export function installBlockDirection(md: MarkdownIt): void {
  md.core.ruler.push('brindlemar_block_direction', markDirection);
}
