// The page-wide find state: the matches of the last search over the open
// document's rendered text, painted with CSS highlights, one of them current.
// The find bar and the replace panel share it; the last one to search owns it.
import { revealElement } from '../../core/reveal';
import { findTextRanges, MATCH_LIMIT } from './text-ranges';

export interface FindPosition {
  current: number;
  total: number;
}

const ALL = 'brindlemar-find';
const ACTIVE = 'brindlemar-find-active';

const state: { ranges: Range[]; current: number } = { ranges: [], current: -1 };

function highlights(): HighlightRegistry | null {
  return typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function' ? CSS.highlights : null;
}

/** The source editor's content while it is shown, else the visual editor's or the reader's page. */
export function findSearchRoot(doc: Document = document): Element | null {
  const source = doc.getElementById('source-editor');
  if (source && !source.hidden) return source.querySelector('.cm-content');
  return doc.querySelector('#editor .ProseMirror');
}

function textNodes(root: Element): Text[] {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

function makeCurrent(index: number): FindPosition {
  state.current = index;
  const range = state.ranges[index];
  highlights()?.set(ACTIVE, new Highlight(range));
  // Matches inside folded callouts are shown by opening them.
  for (let node: Node | null = range.startContainer; node; node = node.parentNode) {
    if (node instanceof HTMLDetailsElement && !node.open) node.open = true;
  }
  const container = range.startContainer;
  const element = container instanceof Element ? container : container.parentElement;
  if (element) revealElement(element, { block: 'center', behavior: 'instant' });
  return { current: index + 1, total: state.ranges.length };
}

/** Forgets the matches and removes both highlights. */
export function clearFindHighlights(): void {
  state.ranges = [];
  state.current = -1;
  highlights()?.delete(ALL);
  highlights()?.delete(ACTIVE);
}

/** Finds `query` (literal, case-insensitive, at most 2,000 matches), marks every match and makes the first current. */
export function highlightMatches(query: string, root: Element | null = findSearchRoot()): FindPosition {
  clearFindHighlights();
  if (!query || !root) return { current: 0, total: 0 };
  const doc = root.ownerDocument;
  state.ranges = findTextRanges(textNodes(root), query, root, MATCH_LIMIT).map((match) => {
    const range = doc.createRange();
    range.setStart(match.startNode, match.startOffset);
    range.setEnd(match.endNode, match.endOffset);
    return range;
  });
  if (!state.ranges.length) return { current: 0, total: 0 };
  highlights()?.set(ALL, new Highlight(...state.ranges));
  return makeCurrent(0);
}

/** The next match, wrapping from the last to the first. */
export function nextMatch(): FindPosition {
  if (!state.ranges.length) return { current: 0, total: 0 };
  return makeCurrent((state.current + 1) % state.ranges.length);
}

/** The previous match, wrapping from the first to the last. */
export function previousMatch(): FindPosition {
  if (!state.ranges.length) return { current: 0, total: 0 };
  return makeCurrent((state.current - 1 + state.ranges.length) % state.ranges.length);
}

/** Adds the highlight styles to the page's head once. */
export function installHighlightStyle(doc: Document = document): void {
  if (doc.getElementById('brindlemar-highlight-style')) return;
  const style = doc.createElement('style');
  style.id = 'brindlemar-highlight-style';
  style.textContent =
    `::highlight(${ALL}) { background: rgba(255,196,0,.35); }\n` +
    `::highlight(${ACTIVE}) { background: rgba(255,152,0,.85); color: #1f2328; }`;
  doc.head.append(style);
}
