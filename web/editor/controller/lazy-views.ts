// Costly node views of the editor library (tables, list items, code) are
// drawn at first as the schema's plain elements, which edit like any other
// text; a node gets its full view once it comes within a screen of the
// visible part of the page (near-watcher.ts). A long document then opens
// without building thousands of views that nobody looks at. Top-level
// blocks further off are not drawn at all (far-blocks.ts).
import { EditorStateReady, editorViewTimerCtx, nodeViewCtx } from '@milkdown/kit/core';
import { DOMSerializer, type Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from '@milkdown/kit/prose/view';
import { $prose, addTimer } from '@milkdown/kit/utils';
import { nearWatcherOf, type NearLook, type NearWatcher } from './near-watcher';

/** Node types whose full view is made only when the node comes near. */
// Image blocks keep their own view from the start: it shows a local picture
// only once the program has read its file.
export const LAZY_NODE_TYPES: ReadonlySet<string> = new Set(['table', 'list_item', 'code_block']);

const liveKey = new PluginKey<DecorationSet>('brinLiveViews');
const LIVE = 'brinLive';

const isLive = (decorations: readonly Decoration[]) => decorations.some((decoration) => (decoration.spec as Record<string, unknown>)[LIVE] === true);

/** Where the plain views inside the near top-level blocks of `look` are. */
function nearPlainViews(look: NearLook, views: ReadonlyMap<Element, PlainView>): number[] {
  const positions: number[] = [];
  const add = (plain: PlainView | undefined) => {
    const position = plain?.getPos();
    if (position !== undefined) positions.push(position);
  };
  const near = (element: Element) => {
    const box = element.getBoundingClientRect();
    return box.bottom >= look.nearTop && box.top <= look.nearBottom;
  };
  for (let index = look.first; index <= look.last; index += 1) {
    const block = look.element(index);
    if (!block) continue;
    add(views.get(block));
    // A block taller than the near part (a very long list) is looked into item by item.
    const box = block.getBoundingClientRect();
    const tall = box.bottom - box.top > look.nearBottom - look.nearTop;
    for (const element of block.querySelectorAll(PLAIN_SELECTOR)) {
      if (!tall || near(element)) add(views.get(element));
    }
  }
  return positions;
}

/** The document and selection of the moment full views were drawn. */
export interface DrawnAt {
  doc: Node;
  anchor: number;
  head: number;
}

/**
 * Whether `tr` is a list item's full view putting back the selection of the
 * moment it was drawn (`drawn`) after keys or a caret move made that
 * selection stale. The view puts back the same numbers, which the document
 * now resolves to its nearest text: after "[ ] " turned an item into a task
 * item, that was the paragraph after the list.
 */
export function isStaleRestore(drawn: DrawnAt, tr: Transaction, state: EditorState): boolean {
  if (tr.docChanged || !tr.selectionSet) return false;
  const { doc, selection } = state;
  if (doc === drawn.doc && selection.anchor === drawn.anchor && selection.head === drawn.head) return false;
  const size = doc.content.size;
  if (drawn.anchor > size || drawn.head > size) return false;
  return tr.selection.eq(TextSelection.between(doc.resolve(drawn.anchor), doc.resolve(drawn.head)));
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
    private readonly plain: Map<Element, PlainView>,
    watcher: NearWatcher,
  ) {
    const toDOM = node.type.spec.toDOM;
    const rendered = toDOM ? DOMSerializer.renderSpec(document, toDOM(node)) : { dom: document.createElement('div') };
    this.dom = rendered.dom as HTMLElement;
    this.contentDOM = (rendered.contentDOM as HTMLElement | undefined) ?? undefined;
    this.dom.setAttribute(PLAIN_ATTRIBUTE, '');
    plain.set(this.dom, this);
    watcher.schedule();
  }

  update(node: Node, decorations: readonly Decoration[]): boolean {
    // A node that came near, or whose attributes changed, is drawn anew.
    if (isLive(decorations) || !node.sameMarkup(this.node)) return false;
    this.node = node;
    return true;
  }

  destroy(): void {
    this.plain.delete(this.dom);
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
  let drawnAt: DrawnAt | null = null;

  /** Gives the nodes at `positions` their full views, in one transaction that leaves the document and the undo history alone. */
  const makeLive = (view: EditorView, positions: number[]) => {
    if (view.isDestroyed || positions.length === 0) return;
    const { doc, selection } = view.state;
    const drawn = { doc, anchor: selection.anchor, head: selection.head };
    drawnAt = drawn;
    view.dispatch(view.state.tr.setMeta(liveKey, positions).setMeta('addToHistory', false));
    // Frame callbacks run in the order asked for: the views drawn above asked first.
    requestAnimationFrame(() => {
      if (drawnAt === drawn) drawnAt = null;
    });
  };

  /** The plain views of each editor view, by outer element; looked into after each look of its watcher. */
  const plainViews = new WeakMap<EditorView, Map<Element, PlainView>>();
  const plainViewsOf = (view: EditorView) => {
    let plain = plainViews.get(view);
    if (!plain) {
      const views = new Map<Element, PlainView>();
      plain = views;
      plainViews.set(view, views);
      nearWatcherOf(view, scrollRoot).onLook((look) => {
        if (views.size > 0) makeLive(view, nearPlainViews(look, views));
      });
    }
    return plain;
  };
  const deferred =
    (full: NodeViewConstructor): NodeViewConstructor =>
    (node, view, getPos, decorations, innerDecorations) =>
      isLive(decorations)
        ? full(node, view, getPos, decorations, innerDecorations)
        : new PlainView(node, getPos, plainViewsOf(view), nearWatcherOf(view, scrollRoot));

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
        filterTransaction: (tr, state) => drawnAt === null || !isStaleRestore(drawnAt, tr, state),
        // Each plain view stops being watched when it is destroyed: plugin
        // views are made anew when the editor is given a new state (a loaded
        // document), after the document's views were drawn.
        props: { decorations: (state) => liveKey.getState(state) },
      }),
  );
  return [wrapViews, liveNodes];
}
