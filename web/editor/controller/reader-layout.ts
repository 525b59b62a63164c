// Where the reader showed each top-level block of the editor's document: the
// editor, taking the reader's place, starts with the blocks far from view
// undrawn at the sizes the reader laid them out at (far-blocks.ts), so the
// page never lays out the whole document for it. A reader block is found by
// the body line it starts on, which the reader marks on each of its blocks.
import { SOURCE_LINE_ATTRIBUTE } from '../reader/reader-markdown';
import { measureOf, type ShownBlock } from './far-blocks';
import type { BlockStarts } from './intent-replay';

/** The body line of each offset of `starts` (ascending but for nulls), counted from 0. */
function linesOf(body: string, starts: readonly (number | null)[]): (number | null)[] {
  let line = 0;
  let scanned = 0;
  return starts.map((start) => {
    if (start === null || start < scanned) return null;
    for (let at = body.indexOf('\n', scanned); at >= 0 && at < start; at = body.indexOf('\n', at + 1)) line += 1;
    scanned = start;
    return line;
  });
}

/**
 * Where the reader `reader` shows the top-level blocks that start at
 * `blocks`, by the index of each block; null for a block it shows under no
 * line of its own. Boxes are read as the reader is laid out now.
 */
export function readerLayout(reader: Element, blocks: BlockStarts): (index: number) => ShownBlock | null {
  const byLine = new Map<number, Element>();
  // A block the reader wrapped (a wide table in its scrolling region) carries its line inside the wrapper.
  for (const element of reader.children) {
    const marked = element.hasAttribute(SOURCE_LINE_ATTRIBUTE) ? element : element.querySelector(`[${SOURCE_LINE_ATTRIBUTE}]`);
    const line = Number(marked?.getAttribute(SOURCE_LINE_ATTRIBUTE));
    if (marked && Number.isInteger(line) && !byLine.has(line)) byLine.set(line, element);
  }
  const lines = linesOf(blocks.body, blocks.starts);
  return (index) => {
    const line = lines[index];
    const element = line === null || line === undefined ? undefined : byLine.get(line);
    if (!element) return null;
    const { top, bottom } = element.getBoundingClientRect();
    return { top, bottom, size: measureOf(element) };
  };
}
