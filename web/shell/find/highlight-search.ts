// The page-wide find state: the matches of the last search over the open
// document's rendered text, painted with CSS highlights, one of them current.
// The find bar and the replace panel share it; the last one to search owns it.
// While a search is shown, any change of the editor area's text (typing, a
// replacement, another document, the other view) searches again, so a mark
// never stays on text that changed; clearing ends the search and its marks.
// Matches in blocks left undrawn count and can be stepped to, but are marked
// only once drawn: thousands of marks over undrawn text held WebKitGTK busy
// for minutes, the page answering nothing.
import { revealElement, UNDRAWN_ATTRIBUTE } from '../../core/reveal';
import { findTextRanges, MATCH_LIMIT } from './text-ranges';

export interface FindPosition {
  current: number;
  total: number;
}

export interface HighlightOptions {
  /** Told the new position each time the search is renewed after a change of the text. */
  renewed?(position: FindPosition): void;
  /** Where to search, asked again at each renewal; by default `findSearchRoot`. */
  root?(): Element | null;
}

const ALL = 'brindlemar-find';
const ACTIVE = 'brindlemar-find-active';
/** Changes closer together than this are searched once. */
const RENEW_DELAY_MS = 60;

const state: {
  query: string;
  ranges: Range[];
  current: number;
  options: HighlightOptions;
  watcher: MutationObserver | null;
  pending: ReturnType<typeof setTimeout> | null;
} = { query: '', ranges: [], current: -1, options: {}, watcher: null, pending: null };

function highlights(): HighlightRegistry | null {
  return typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function' ? CSS.highlights : null;
}

/**
 * Paints the highlight `name` over `ranges` (none removes the marks). Each
 * name keeps one registered highlight whose ranges are changed in place:
 * WebKitGTK repaints ranges added to or removed from a registered highlight,
 * but not those of a highlight deleted from the registry or replaced under
 * its name, whose marks then stayed on the page until something else redrew it.
 */
function mark(name: string, ranges: Range[]): void {
  const registry = highlights();
  if (!registry) return;
  let highlight = registry.get(name);
  if (!highlight) {
    if (!ranges.length) return;
    highlight = new Highlight();
    // The current match paints over the others whichever was registered first.
    if (name === ACTIVE) highlight.priority = 1;
    registry.set(name, highlight);
  }
  highlight.clear();
  for (const range of ranges) highlight.add(range);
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

const drawn = (range: Range) => !range.startContainer.parentElement?.closest(`[${UNDRAWN_ATTRIBUTE}]`);

function markCurrent(index: number): Range {
  state.current = index;
  const range = state.ranges[index];
  mark(ACTIVE, [range]);
  return range;
}

function makeCurrent(index: number): FindPosition {
  const range = markCurrent(index);
  // Matches inside folded callouts are shown by opening them.
  for (let node: Node | null = range.startContainer; node; node = node.parentNode) {
    if (node instanceof HTMLDetailsElement && !node.open) node.open = true;
  }
  const container = range.startContainer;
  const element = container instanceof Element ? container : container.parentElement;
  if (element) revealElement(element, { block: 'center', behavior: 'instant' });
  return { current: index + 1, total: state.ranges.length };
}

function paint(query: string, root: Element | null): void {
  state.ranges = [];
  mark(ALL, []);
  mark(ACTIVE, []);
  if (!query || !root) return;
  const doc = root.ownerDocument;
  state.ranges = findTextRanges(textNodes(root), query, root, MATCH_LIMIT).map((match) => {
    const range = doc.createRange();
    range.setStart(match.startNode, match.startOffset);
    range.setEnd(match.endNode, match.endOffset);
    return range;
  });
  const shown = state.ranges.filter(drawn);
  mark(ALL, shown);
}

/** Searches the changed text again, keeping the current match's number (no scrolling: the user is working there). */
function renew(): void {
  state.pending = null;
  const index = state.current;
  paint(state.query, (state.options.root ?? findSearchRoot)());
  const total = state.ranges.length;
  if (total) markCurrent(Math.min(Math.max(index, 0), total - 1));
  else state.current = -1;
  state.options.renewed?.({ current: total ? state.current + 1 : 0, total });
}

function renewSoon(): void {
  if (state.pending === null) state.pending = setTimeout(renew, RENEW_DELAY_MS);
}

/** A renewal that is due runs now, so a step never walks marks of text that changed. */
function settle(): void {
  const changed = (state.watcher?.takeRecords().length ?? 0) > 0;
  if (state.pending === null && !changed) return;
  if (state.pending !== null) clearTimeout(state.pending);
  renew();
}

function watch(root: Element | null): void {
  const area = root?.ownerDocument.getElementById('editor-wrap') ?? root?.parentElement ?? root;
  if (!area || state.watcher || typeof MutationObserver === 'undefined') return;
  state.watcher = new MutationObserver(renewSoon);
  state.watcher.observe(area, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['hidden', UNDRAWN_ATTRIBUTE] });
}

/** Ends the search: forgets the matches, removes both highlights and stops following the text. */
export function clearFindHighlights(): void {
  state.watcher?.disconnect();
  state.watcher = null;
  if (state.pending !== null) clearTimeout(state.pending);
  state.pending = null;
  state.query = '';
  state.options = {};
  state.current = -1;
  paint('', null);
}

/**
 * Finds `query` (literal, case-insensitive, at most 2,000 matches), marks every
 * match and makes the first current. Until cleared, a change of the text
 * searches again and tells `options.renewed` the new position.
 */
export function highlightMatches(query: string, options: HighlightOptions = {}): FindPosition {
  clearFindHighlights();
  const root = (options.root ?? findSearchRoot)();
  if (!query) return { current: 0, total: 0 };
  state.query = query;
  state.options = options;
  watch(root ?? document.getElementById('editor-wrap'));
  paint(query, root);
  if (!state.ranges.length) return { current: 0, total: 0 };
  return makeCurrent(0);
}

/** The next match, wrapping from the last to the first. */
export function nextMatch(): FindPosition {
  settle();
  if (!state.ranges.length) return { current: 0, total: 0 };
  return makeCurrent((state.current + 1) % state.ranges.length);
}

/** The previous match, wrapping from the first to the last. */
export function previousMatch(): FindPosition {
  settle();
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
