// The reading position carried across a switch between the visual and the
// source surface: a scroll ratio and the text of the block being read.

export interface ReadingAnchor {
  ratio: number;
  text: string;
  /** Where the caret is in the source text: the source selection's head, or the visual caret mapped to the source. */
  position?: number;
}

const ANCHOR_LENGTH = 120;
const ANCHOR_WORDS = 7;
const BLOCK_COMPARE_LENGTH = 48;

/** Markup characters blanked, white space collapsed, trimmed and lower-cased. */
export function normalizeAnchorText(text: string): string {
  return text.replace(/[`*_~#[\]()>|+-]/g, ' ').replace(/\s+/g, ' ').trim().toLowerCase();
}

export const anchorText = (text: string) => normalizeAnchorText(text).slice(0, ANCHOR_LENGTH);

/** Where the anchor's first words occur in the Markdown source; null when empty or not found. */
export function findAnchorInSource(source: string, anchor: string): number | null {
  const words = anchor.split(/\s+/).filter(Boolean).slice(0, ANCHOR_WORDS);
  if (words.length === 0) return null;
  const escaped = words.map((word) => word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  const match = new RegExp(escaped.join('[\\s\\S]{0,12}?'), 'iu').exec(source);
  return match ? match.index : null;
}

/** The first block whose text holds the anchor's beginning, or whose beginning the anchor holds. */
export function findAnchorBlock(blocks: readonly Element[], anchor: string): Element | null {
  if (!anchor) return null;
  const key = anchor.slice(0, BLOCK_COMPARE_LENGTH);
  return (
    blocks.find((block) => {
      const text = normalizeAnchorText(block.textContent ?? '');
      return text !== '' && (text.includes(key) || key.includes(text.slice(0, BLOCK_COMPARE_LENGTH)));
    }) ?? null
  );
}

/** The scroll position of `container` as a share of its scrollable height; 0 when it cannot scroll. */
export function scrollRatio(container: Element): number {
  const scrollable = container.scrollHeight - container.clientHeight;
  return scrollable > 0 ? container.scrollTop / scrollable : 0;
}

export function restoreScrollRatio(container: Element, ratio: number): void {
  requestAnimationFrame(() => {
    const scrollable = Math.max(0, container.scrollHeight - container.clientHeight);
    container.scrollTop = Math.min(scrollable, Math.max(0, ratio * scrollable));
  });
}

/** The child of `root` that holds `node`, or null outside it. */
export function topLevelBlock(root: Element | null, node: Node | null): Element | null {
  let element: Element | null = node instanceof Element ? node : (node?.parentElement ?? null);
  while (element && element.parentElement !== root) element = element.parentElement;
  return root && element ? element : null;
}
