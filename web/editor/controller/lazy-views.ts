// Costly node views of the editor library (tables, list items) are drawn at
// first as the schema's plain elements, which edit like any other text; a
// node gets its full view once it comes within a screen of the visible part
// of the page. A long document then opens without building thousands of
// views that nobody looks at, and the page stays small enough to lay out
// quickly on every keystroke.
import { EditorStateReady, editorViewTimerCtx, nodeViewCtx } from '@milkdown/kit/core';
import { DOMSerializer, type Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from '@milkdown/kit/prose/view';
import { $prose, addTimer } from '@milkdown/kit/utils';

/** Node types whose full view is made only when the node comes near. */
// Image blocks keep their own view from the start: it shows a local picture
// only once the program has read its file.
export const LAZY_NODE_TYPES: ReadonlySet<string> = new Set(['table', 'list_item', 'code_block']);

/** How many heights of the visible part of the scroll area, above it and below it, count as near. */
const NEAR_SCREENS = 1;

const liveKey = new PluginKey<DecorationSet>('brinLiveViews');
const LIVE = 'brinLive';

const isLive = (decorations: readonly Decoration[]) => decorations.some((decoration) => (decoration.spec as Record<string, unknown>)[LIVE] === true);

/**
 * One watcher per editor view, over its plain views, reporting those that
 * came near. It looks when the page scrolls or resizes and when plain views
 * are drawn, never on a keystroke: it finds the top-level blocks near the
 * visible part by halving (a few layout reads, whatever the document's
 * length) and looks only inside those.
 */
class NearWatcher {
  private readonly views = new Map<Element, PlainView>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  // After the frame that showed the change, as the page has just laid it out.
  private readonly schedule = () => {
    this.timer ??= setTimeout(() => {
      this.timer = null;
      this.look();
    }, 0);
  };
  private readonly resizes: ResizeObserver | null;

  constructor(
    private readonly view: EditorView,
    private readonly scrollRoot: Element | null,
    private readonly onNear: (positions: number[]) => void,
  ) {
    // The document moved into the page, shown, or grown by an edit.
    this.resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(this.schedule);
  }

  watch(plain: PlainView): void {
    if (this.views.size === 0) this.listen(true);
    this.views.set(plain.dom, plain);
    this.schedule();
  }

  forget(plain: PlainView): void {
    this.views.delete(plain.dom);
    // Once no plain view is left (all drawn in full, or the editor torn down) nothing is watched.
    if (this.views.size === 0) this.listen(false);
  }

  private listen(on: boolean): void {
    const target = this.scrollRoot ?? window;
    if (on) {
      target.addEventListener('scroll', this.schedule, { passive: true });
      if (!this.scrollRoot) window.addEventListener('resize', this.schedule);
      this.resizes?.observe(this.view.dom);
      if (this.scrollRoot) this.resizes?.observe(this.scrollRoot);
      return;
    }
    target.removeEventListener('scroll', this.schedule);
    window.removeEventListener('resize', this.schedule);
    this.resizes?.disconnect();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private look(): void {
    const root = this.view.dom;
    if (this.views.size === 0 || this.view.isDestroyed || !root.isConnected) return;
    const area = this.scrollRoot?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
    const height = area.bottom - area.top;
    // An editor not laid out (hidden, or away from the page) has nothing near.
    if (height <= 0 || root.getBoundingClientRect().height === 0) return;
    const top = area.top - NEAR_SCREENS * height;
    const bottom = area.bottom + NEAR_SCREENS * height;
    const blocks = root.children;
    let low = 0;
    let high = blocks.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (blocks[middle].getBoundingClientRect().bottom < top) low = middle + 1;
      else high = middle;
    }
    const near = (element: Element) => {
      const box = element.getBoundingClientRect();
      return box.bottom >= top && box.top <= bottom;
    };
    const positions: number[] = [];
    const add = (plain: PlainView | undefined) => {
      const position = plain?.getPos();
      if (position !== undefined) positions.push(position);
    };
    for (let index = low; index < blocks.length; index += 1) {
      const block = blocks[index];
      const box = block.getBoundingClientRect();
      if (box.top > bottom) break;
      add(this.views.get(block));
      // A block taller than the near part (a very long list) is looked into item by item.
      const tall = box.bottom - box.top > bottom - top;
      for (const element of block.querySelectorAll(PLAIN_SELECTOR)) {
        if (!tall || near(element)) add(this.views.get(element));
      }
    }
    if (positions.length > 0) this.onNear(positions);
  }
}

/** Marks the outer element of a plain view. */
const PLAIN_ATTRIBUTE = 'data-brin-plain';
const PLAIN_SELECTOR = `[${PLAIN_ATTRIBUTE}]`;

/** A node drawn by its schema's `toDOM`, waiting to come near. */
class PlainView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM?: HTMLElement;

  constructor(
    private node: Node,
    /** Where the node is now. */
    readonly getPos: () => number | undefined,
    private readonly watcher: NearWatcher,
  ) {
    const toDOM = node.type.spec.toDOM;
    const rendered = toDOM ? DOMSerializer.renderSpec(document, toDOM(node)) : { dom: document.createElement('div') };
    this.dom = rendered.dom as HTMLElement;
    this.contentDOM = (rendered.contentDOM as HTMLElement | undefined) ?? undefined;
    this.dom.setAttribute(PLAIN_ATTRIBUTE, '');
    watcher.watch(this);
  }

  update(node: Node, decorations: readonly Decoration[]): boolean {
    // A node that came near, or whose attributes changed, is drawn anew.
    if (isLive(decorations) || !node.sameMarkup(this.node)) return false;
    this.node = node;
    return true;
  }

  destroy(): void {
    this.watcher.forget(this);
  }
}

/**
 * The editor plugins that defer the views of `LAZY_NODE_TYPES`: nodes start
 * plain and get their full view once within a screen of what `scrollRoot`
 * (the scroll area; the window when null) shows.
 */
export function lazyNodeViews(scrollRoot: () => Element | null) {
  // A list item's full view puts back, one frame after it is drawn, the
  // selection of that moment. Keys typed or a caret moved within that frame
  // made it stale: it is dropped instead of pulling the caret back.
  let drawnAt: { doc: Node; anchor: number; head: number } | null = null;

  /** Gives the nodes at `positions` their full views, in one transaction that leaves the document and the undo history alone. */
  const makeLive = (view: EditorView, positions: number[]) => {
    if (view.isDestroyed) return;
    const { doc, selection } = view.state;
    const drawn = { doc, anchor: selection.anchor, head: selection.head };
    drawnAt = drawn;
    view.dispatch(view.state.tr.setMeta(liveKey, positions).setMeta('addToHistory', false));
    // Frame callbacks run in the order asked for: the views drawn above asked first.
    requestAnimationFrame(() => {
      if (drawnAt === drawn) drawnAt = null;
    });
  };

  const watchers = new WeakMap<EditorView, NearWatcher>();
  const watcherOf = (view: EditorView) => {
    let watcher = watchers.get(view);
    if (!watcher) {
      watcher = new NearWatcher(view, scrollRoot(), (positions) => makeLive(view, positions));
      watchers.set(view, watcher);
    }
    return watcher;
  };
  const deferred =
    (full: NodeViewConstructor): NodeViewConstructor =>
    (node, view, getPos, decorations, innerDecorations) =>
      isLive(decorations) ? full(node, view, getPos, decorations, innerDecorations) : new PlainView(node, getPos, watcherOf(view));

  // The editor view is made once every view is registered; the deferring
  // wrappers go around them just before.
  const wrapViews = addTimer(async (ctx) => {
    await ctx.wait(EditorStateReady);
    ctx.update(nodeViewCtx, (views) => views.map(([id, view]) => [id, LAZY_NODE_TYPES.has(id) ? deferred(view) : view] as const));
  }, editorViewTimerCtx);

  const liveNodes = $prose(
    () =>
      new Plugin<DecorationSet>({
        key: liveKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const mapped = set.map(tr.mapping, tr.doc);
            const positions = tr.getMeta(liveKey) as number[] | undefined;
            if (!positions) return mapped;
            const added = positions.flatMap((position) => {
              const node = tr.doc.nodeAt(position);
              return node && LAZY_NODE_TYPES.has(node.type.name) ? [Decoration.node(position, position + node.nodeSize, {}, { [LIVE]: true })] : [];
            });
            return mapped.add(tr.doc, added);
          },
        },
        filterTransaction(tr, state) {
          const stale =
            drawnAt !== null &&
            !tr.docChanged &&
            tr.selectionSet &&
            tr.selection.anchor === drawnAt.anchor &&
            tr.selection.head === drawnAt.head &&
            (state.doc !== drawnAt.doc || state.selection.anchor !== drawnAt.anchor || state.selection.head !== drawnAt.head);
          return !stale;
        },
        // Each plain view stops being watched when it is destroyed: plugin
        // views are made anew when the editor is given a new state (a loaded
        // document), after the document's views were drawn.
        props: { decorations: (state) => liveKey.getState(state) },
      }),
  );
  return [wrapViews, liveNodes];
}
