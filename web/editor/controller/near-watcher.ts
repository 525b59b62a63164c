// Which top-level blocks of the visual editor are near the visible part of
// the scroll area. It looks when the page scrolls or resizes, or when asked
// (a view was drawn), never on a keystroke, and finds the near blocks by
// halving over the top-level blocks: a few layout reads, whatever the
// document's length.
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorState } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterNextFrame } from '../../core/idle-moment';
import { readPageFirst } from './page-first';

/** How many heights of the visible part, above it and below it, count as near. */
const NEAR_SCREENS = 1;
/**
 * How long a look waits where frames do not come (a hidden page). On a busy
 * page frames can come further apart than a tenth of a second: a shorter wait
 * ran the look before the frame it was meant to follow.
 */
const LOOK_WAIT_MS = 1000;

/** What one look found. */
export interface NearLook {
  readonly view: EditorView;
  /** The visible part of the scroll area, in viewport coordinates. */
  readonly visibleTop: number;
  readonly visibleBottom: number;
  /** What scrolls the document: the scroll area, or the page. */
  readonly scroller: Element;
  /** Where blocks count as near, in viewport coordinates. */
  readonly nearTop: number;
  readonly nearBottom: number;
  /** Where each top-level block starts, in document order. */
  readonly starts: readonly number[];
  /** The first and the last near block (`last` < `first` when none is near). */
  readonly first: number;
  readonly last: number;
  /** Where a top-level block is, drawn or not (null when it cannot be told). */
  box(index: number): Box | null;
  /** The element of a drawn top-level block; null while it is undrawn. */
  element(index: number): HTMLElement | null;
}

/** Top and bottom of a block's border box, in viewport coordinates. */
export interface Box {
  top: number;
  bottom: number;
}

/** Where the top-level block starting at `start` is while undrawn; null while it is drawn. */
export type UndrawnBox = (view: EditorView, start: number) => Box | null;

/** Where each top-level block of `doc` starts; kept per document. */
const startsOf = (() => {
  const known = new WeakMap<Node, number[]>();
  return (doc: Node) => {
    let starts = known.get(doc);
    if (!starts) {
      const found: number[] = [];
      doc.forEach((_node, offset) => found.push(offset));
      starts = found;
      known.set(doc, starts);
    }
    return starts;
  };
})();

/** Elements the editor draws between top-level blocks: the stand-ins of undrawn runs, their ends, the gap cursor. */
const BETWEEN_BLOCKS = '.brin-far-stand-in, .brin-far-end, .ProseMirror-gapcursor';

/**
 * The elements of the top-level blocks of `view` as it is drawn now, by
 * index; null when the view holds elements it cannot tell from blocks.
 * Finding one block's element by its position walks the blocks before it:
 * for every block of a long document, that walk was quadratic.
 */
const blockElementsOf = (() => {
  const known = new WeakMap<EditorView, { state: EditorState; elements: Element[] | null }>();
  return (view: EditorView) => {
    let drawn = known.get(view);
    // Any change of state may draw blocks anew, the document unchanged (a node view made live).
    if (drawn?.state !== view.state) {
      const elements = [...view.dom.children].filter((child) => !child.matches(BETWEEN_BLOCKS));
      drawn = { state: view.state, elements: elements.length === view.state.doc.childCount ? elements : null };
      known.set(view, drawn);
    }
    return drawn.elements;
  };
})();

export class NearWatcher {
  private readonly listeners: ((look: NearLook) => void)[] = [];
  private waiting = false;
  private postponed = false;
  private listening = false;
  // Counts the postponements: a look asked for before the last one is dropped.
  private postponements = 0;
  // In a task after the next frame, as the page has just laid it out.
  readonly schedule = () => {
    if (!this.listening || this.waiting) return;
    this.waiting = true;
    const postponements = this.postponements;
    afterNextFrame(() => {
      if (postponements !== this.postponements) return;
      this.waiting = false;
      if (this.postponed) {
        this.postponed = false;
        this.schedule();
      } else if (this.listening) this.look();
    }, LOOK_WAIT_MS);
  };
  private readonly resizes: ResizeObserver | null;
  /** Set by whoever leaves blocks undrawn. */
  undrawnBox: UndrawnBox = () => null;

  constructor(
    private readonly view: EditorView,
    private readonly scrollRoot: Element | null,
  ) {
    // The document moved into the page, shown, or grown by an edit.
    this.resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(this.schedule);
  }

  /**
   * Looks after the frame after the next one, and not before: the editor just
   * put into the page lays itself out in the next frame, where the keys held
   * meanwhile are put in, and drawing the near blocks first kept them from
   * showing. A look asked for earlier (while the editor was made off the
   * page) is dropped: its wait, ending in that first frame, took the frame
   * of delay away.
   */
  postpone(): void {
    this.postponements += 1;
    this.waiting = false;
    this.postponed = true;
    this.schedule();
  }

  /** Calls `listener` after each look, in the order listeners were added; `first` puts it before the others. */
  onLook(listener: (look: NearLook) => void, first = false): void {
    if (first) this.listeners.unshift(listener);
    else this.listeners.push(listener);
  }

  offLook(listener: (look: NearLook) => void): void {
    const index = this.listeners.indexOf(listener);
    if (index >= 0) this.listeners.splice(index, 1);
  }

  start(): void {
    if (this.listening) return;
    this.listening = true;
    const target = this.scrollRoot ?? window;
    target.addEventListener('scroll', this.schedule, { passive: true });
    if (!this.scrollRoot) window.addEventListener('resize', this.schedule);
    this.resizes?.observe(this.view.dom);
    if (this.scrollRoot) this.resizes?.observe(this.scrollRoot);
    this.schedule();
  }

  stop(): void {
    if (!this.listening) return;
    this.listening = false;
    (this.scrollRoot ?? window).removeEventListener('scroll', this.schedule);
    window.removeEventListener('resize', this.schedule);
    this.resizes?.disconnect();
  }

  /** Looks now; false when the editor is not laid out (hidden, torn down or away from the page). */
  look(): boolean {
    const { view } = this;
    const root = view.dom;
    if (view.isDestroyed || !root.isConnected) return false;
    const area = this.scrollRoot?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
    const height = area.bottom - area.top;
    if (height <= 0 || root.getBoundingClientRect().height === 0) return false;
    // What the listeners dispatch then starts from the page as it is.
    readPageFirst(view);
    const starts = startsOf(view.state.doc);
    const element = (index: number) => {
      if (index < 0 || index >= starts.length || this.undrawnBox(view, starts[index])) return null;
      const dom = blockElementsOf(view)?.[index] ?? view.nodeDOM(starts[index]);
      return dom instanceof HTMLElement ? dom : null;
    };
    const box = (index: number): Box | null => {
      if (index < 0 || index >= starts.length) return null;
      return this.undrawnBox(view, starts[index]) ?? element(index)?.getBoundingClientRect() ?? null;
    };
    const nearTop = area.top - NEAR_SCREENS * height;
    const nearBottom = area.bottom + NEAR_SCREENS * height;
    let low = 0;
    let high = starts.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      const bottom = box(middle)?.bottom ?? Infinity;
      if (bottom < nearTop) low = middle + 1;
      else high = middle;
    }
    let last = low - 1;
    while (last + 1 < starts.length && (box(last + 1)?.top ?? -Infinity) <= nearBottom) last += 1;
    const scroller = this.scrollRoot ?? document.scrollingElement ?? document.documentElement;
    const look: NearLook = { view, scroller, visibleTop: area.top, visibleBottom: area.bottom, nearTop, nearBottom, starts, first: low, last, box, element };
    for (const listener of this.listeners) {
      if (view.isDestroyed) break;
      listener(look);
    }
    return true;
  }
}

const watchers = new WeakMap<EditorView, NearWatcher>();

/** The one watcher of `view`, made on first use. */
export function nearWatcherOf(view: EditorView, scrollRoot: () => Element | null): NearWatcher {
  let watcher = watchers.get(view);
  if (!watcher) {
    watcher = new NearWatcher(view, scrollRoot());
    watchers.set(view, watcher);
  }
  return watcher;
}
