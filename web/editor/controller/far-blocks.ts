// Top-level blocks far from view are left undrawn. Such a block stays in the
// page, text and all, so positions, selections and find work on it as on any
// other, but it is not displayed: each block of a run of undrawn blocks is
// marked hidden, and one stand-in, as tall as the run was when last drawn,
// takes its place. A block is drawn again when it comes near the visible
// part, when the selection reaches it, when an edit changes it, or when the
// page asks to show something in it. The engine then lays out, paints and
// reads for text input only the blocks near the view, which on a long
// document is most of what a keystroke cost.
//
// Sizes are kept per block node: a node an edit changed is a new node, so it
// is drawn until it is measured again. The runs and their stand-ins are
// worked out from the document (a walk over the top-level blocks) when blocks
// are drawn or left undrawn, or when an edit or the selection may change the
// runs; typing in a drawn block only moves them along. The marks change only
// when the runs do. (A style rule picking the
// blocks between a stand-in and the run's end by sibling selectors would
// spare the marks, but the engines match such rules in time growing with the
// square of the number of blocks: seconds per change at 1 MB.)
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet, type EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { REVEAL_EVENT, UNDRAWN_ATTRIBUTE } from '../../core/reveal';
import { steppedSpan } from './changed-blocks';
import { nearWatcherOf, type Box, type NearLook } from './near-watcher';
import { readPageFirst } from './page-first';

/** Drawn blocks beyond this many heights of the visible part, above it or below it, are left undrawn. */
const KEEP_SCREENS = 3;
/** How long the editor's width and the page's style must hold before blocks are measured and left undrawn again. */
const SETTLE_MS = 300;

const STAND_IN_CLASS = 'brin-far-stand-in';
const RUN_END_CLASS = 'brin-far-end';
const PAGING_KEYS: ReadonlySet<string> = new Set(['PageDown', 'PageUp', 'ArrowDown', 'ArrowUp']);
const runClass = (index: number) => `brin-far-run-${index}`;

/** A block's drawn size, in pixels. */
interface Measure {
  height: number;
  marginTop: number;
  marginBottom: number;
}

/** Undrawn block nodes, with their sizes when last drawn. */
type Far = ReadonlyMap<Node, Measure>;

interface FarMeta {
  /** Blocks to draw. */
  draw?: readonly Node[];
  /** Blocks to leave undrawn, with their drawn sizes. */
  hide?: readonly (readonly [Node, Measure])[];
  /** Draws every block. */
  drawAll?: boolean;
}

/** Consecutive undrawn top-level blocks. */
interface Run {
  /** Index of the first block and one past the last. */
  from: number;
  to: number;
  /** Where the first block starts and the last ends. */
  start: number;
  end: number;
  /** The stand-in's size: the blocks' heights with the margins between them as drawn, and the outer margins. */
  size: Measure;
}

interface Layout {
  runs: readonly Run[];
  /** Where the kept blocks (`keptBlocks`) the runs were worked out with start, in order. */
  kept: readonly number[];
  decorations: DecorationSet;
}

/** The undrawn blocks and the runs they make in the document. */
interface FarState {
  far: Far;
  layout: Layout;
}

const farKey = new PluginKey<FarState>('brinFarBlocks');
/** Blocks drawn because something scrolls to them or presses them: left drawn until they have come near the view. */
const awaited = new WeakSet<Node>();
const NO_FAR: Far = new Map();
const NO_LAYOUT: Layout = { runs: [], kept: [], decorations: DecorationSet.empty };

const farOf = (state: EditorState): Far => farKey.getState(state)?.far ?? NO_FAR;
const layoutOf = (state: EditorState): Layout => farKey.getState(state)?.layout ?? NO_LAYOUT;

/** Adjacent vertical margins collapse to the larger (the page's margins are never negative). */
const gap = (above: Measure, below: Measure) => Math.max(above.marginBottom, below.marginTop);

/** Start positions of the top-level blocks at or around `position`. */
function blocksAround(doc: Node, position: number): number[] {
  const $position = doc.resolve(position);
  if ($position.depth > 0) return [$position.before(1)];
  const starts: number[] = [];
  if ($position.nodeBefore) starts.push(position - $position.nodeBefore.nodeSize);
  if ($position.nodeAfter) starts.push(position);
  return starts;
}

/**
 * Blocks drawn whatever their distance: those the selection is in, the
 * first (Ctrl+Home lands there) and the last two (Ctrl+End, and the trailing
 * paragraph the editor keeps).
 */
function keptBlocks(state: EditorState): Set<number> {
  const { doc, selection } = state;
  const kept = new Set([...blocksAround(doc, selection.anchor), ...blocksAround(doc, selection.head)]);
  if (doc.childCount > 0) kept.add(0);
  let end = doc.content.size;
  for (let index = doc.childCount - 1; index >= Math.max(1, doc.childCount - 2); index -= 1) {
    end -= doc.child(index).nodeSize;
    kept.add(end);
  }
  return kept;
}

function standIn(index: number, size: Measure): HTMLElement {
  const element = document.createElement('div');
  element.className = `${STAND_IN_CLASS} ${runClass(index)}`;
  element.style.height = `${size.height}px`;
  element.style.margin = `${size.marginTop}px 0 ${size.marginBottom}px`;
  return element;
}

function runEnd(): HTMLElement {
  const element = document.createElement('div');
  element.className = RUN_END_CLASS;
  element.hidden = true;
  return element;
}

const inOrder = (starts: Iterable<number>) => [...starts].sort((a, b) => a - b);

const samePositions = (one: readonly number[], other: readonly number[]) => one.length === other.length && one.every((position, at) => position === other[at]);

/** The runs of undrawn blocks of `state` when `far` are undrawn, and the stand-ins drawn for them: a walk over the top-level blocks. */
function layoutIn(state: EditorState, far: Far): Layout {
  if (far.size === 0) return NO_LAYOUT;
  const kept = keptBlocks(state);
  const runs: Run[] = [];
  let open: { from: number; start: number; first: Measure; last: Measure; height: number } | null = null;
  const close = (to: number, end: number) => {
    if (!open) return;
    runs.push({ from: open.from, to, start: open.start, end, size: { height: open.height, marginTop: open.first.marginTop, marginBottom: open.last.marginBottom } });
    open = null;
  };
  state.doc.forEach((node, start, index) => {
    const measure = kept.has(start) ? undefined : far.get(node);
    if (!measure) return close(index, start);
    if (open) {
      open.height += gap(open.last, measure) + measure.height;
      open.last = measure;
    } else open = { from: index, start, first: measure, last: measure, height: measure.height };
  });
  close(state.doc.childCount, state.doc.content.size);
  const widgets = runs.flatMap((run, index) => [
    Decoration.widget(run.start, () => standIn(index, run.size), { side: -1, key: `${runClass(index)}:${run.size.height}:${run.size.marginTop}:${run.size.marginBottom}`, ignoreSelection: true }),
    Decoration.widget(run.end, runEnd, { side: -1, key: RUN_END_CLASS, ignoreSelection: true }),
  ]);
  return { runs, kept: inOrder(kept), decorations: widgets.length > 0 ? DecorationSet.create(state.doc, widgets) : DecorationSet.empty };
}

/**
 * `layout` carried through `tr`, which left the undrawn blocks as they were,
 * when its runs stay the same blocks: the same number of top-level blocks,
 * the same kept ones, and every changed block outside the runs and not
 * undrawn. Its stand-ins move with the text. Null when the runs must be
 * worked out again.
 */
function carriedLayout(layout: Layout, far: Far, tr: Transaction, before: EditorState, after: EditorState): Layout | null {
  if (layout.runs.length === 0 && far.size === 0) return layout;
  if (!tr.docChanged) return samePositions(inOrder(keptBlocks(after)), layout.kept) ? layout : null;
  if (before.doc.childCount !== after.doc.childCount) return null;
  const span = steppedSpan([tr]);
  if (!span) return null;
  const { doc } = after;
  const first = doc.resolve(span.from).index(0);
  const last = Math.min(doc.childCount - 1, doc.resolve(span.to).index(0));
  for (let index = first; index <= last; index += 1) if (runOf(layout, index) || far.has(doc.child(index))) return null;
  const kept = inOrder(keptBlocks(after));
  if (!samePositions(kept, inOrder(layout.kept.map((start) => tr.mapping.map(start, -1))))) return null;
  const runs = layout.runs.map((run) => ({ ...run, start: tr.mapping.map(run.start, -1), end: tr.mapping.map(run.end, -1) }));
  return { runs, kept, decorations: layout.decorations.map(tr.mapping, doc) };
}

/** The editor library's watch over its page, which would read marks on its blocks as typing. */
interface Watched {
  domObserver: { stopped(change: () => void): void };
}

/**
 * Marks hidden the blocks of each run (none when `runs` is false), those
 * between its stand-in and its end, and unmarks those `marked` that are no
 * longer in a run; returns the marked blocks.
 */
function markRuns(view: EditorView, marked: ReadonlySet<Element>, runs = true): Set<Element> {
  const undrawn = new Set<Element>();
  (view as unknown as Watched).domObserver.stopped(() => {
    for (const standInElement of runs ? view.dom.querySelectorAll(`:scope > .${STAND_IN_CLASS}`) : []) {
      for (let element = standInElement.nextElementSibling; element && !element.classList.contains(RUN_END_CLASS); element = element.nextElementSibling) {
        undrawn.add(element);
        if (!marked.has(element)) element.setAttribute(UNDRAWN_ATTRIBUTE, '');
      }
    }
    for (const element of marked) if (!undrawn.has(element)) element.removeAttribute(UNDRAWN_ATTRIBUTE);
  });
  return undrawn;
}

/** Whether two layouts have the same runs of the same blocks (the blocks' elements stay then). */
const sameRuns = (one: Layout, other: Layout) =>
  one.runs.length === other.runs.length && one.runs.every((run, index) => run.from === other.runs[index].from && run.to === other.runs[index].to);

/** The first run (in document order) whose `end` is past `value`. */
function firstRunPast(layout: Layout, value: number, end: (run: Run) => number): Run | undefined {
  let low = 0;
  let high = layout.runs.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (end(layout.runs[middle]) <= value) low = middle + 1;
    else high = middle;
  }
  return layout.runs[low];
}

/** The run holding top-level block `index`, if it is undrawn. */
function runOf(layout: Layout, index: number): Run | null {
  const run = firstRunPast(layout, index, (each) => each.to);
  return run && run.from <= index ? run : null;
}

/** The run holding the undrawn top-level block that starts at `start`, and the block's index; null when that block is drawn. */
function undrawnAt(layout: Layout, doc: Node, start: number): { run: Run; index: number } | null {
  const run = firstRunPast(layout, start, (each) => each.end);
  if (!run || run.start > start) return null;
  // Counted from the run's first block: resolving the position would walk every block before it.
  for (let index = run.from, at = run.start; index < run.to; at += doc.child(index).nodeSize, index += 1) if (at === start) return { run, index };
  return null;
}

/** Where undrawn block `index` would be: laid out from its run's stand-in with the sizes it had when drawn. */
function undrawnBox(view: EditorView, layout: Layout, run: Run, index: number): Box | null {
  const standInElement = view.dom.querySelector(`:scope > .${runClass(layout.runs.indexOf(run))}`);
  if (!standInElement) return null;
  const far = farOf(view.state);
  let top = standInElement.getBoundingClientRect().top;
  let previous: Measure | null = null;
  for (let at = run.from; at <= index; at += 1) {
    const measure = far.get(view.state.doc.child(at))!;
    if (previous) top += previous.height + gap(previous, measure);
    previous = measure;
    if (at === index) return { top, bottom: top + measure.height };
  }
  return null;
}

/**
 * A length as the engines lay it out: in 64ths of a pixel, the fraction cut
 * off. Margins are read as given (14.45px), heights as laid out; summed over
 * thousands of blocks, the difference would move the blocks below a run.
 */
const laidOut = (pixels: number) => Math.floor(pixels * 64) / 64;

function measureOf(element: HTMLElement): Measure {
  const style = getComputedStyle(element);
  return {
    height: element.getBoundingClientRect().height,
    marginTop: laidOut(parseFloat(style.marginTop) || 0),
    marginBottom: laidOut(parseFloat(style.marginBottom) || 0),
  };
}

/**
 * Draws the undrawn blocks near the view and leaves undrawn, measured, the
 * drawn ones far from it (not while the width or page style is settling,
 * nor the kept blocks); the block first shown in view keeps its place. True
 * when far blocks are left drawn until their heights hold (`seen`).
 */
function drawByDistance(look: NearLook, settling: boolean, seen: WeakMap<Node, number>): boolean {
  const { view, starts } = look;
  const { doc } = view.state;
  const layout = layoutOf(view.state);
  const draw: Node[] = [];
  for (let index = look.first; index <= look.last; index += 1) {
    if (runOf(layout, index)) draw.push(doc.child(index));
    awaited.delete(doc.child(index));
  }
  const hide: [Node, Measure][] = [];
  let unsettled = false;
  if (!settling) {
    const height = look.visibleBottom - look.visibleTop;
    const keepTop = look.visibleTop - KEEP_SCREENS * height;
    const keepBottom = look.visibleBottom + KEEP_SCREENS * height;
    const kept = keptBlocks(view.state);
    const far = farOf(view.state);
    for (let index = 0; index < starts.length; index += 1) {
      if ((index >= look.first && index <= look.last) || kept.has(starts[index]) || far.has(doc.child(index)) || awaited.has(doc.child(index))) continue;
      const element = look.element(index);
      if (!element) continue;
      const box = element.getBoundingClientRect();
      if (box.bottom >= keepTop && box.top <= keepBottom) continue;
      // Views the editor library draws settle a moment after they are made:
      // a block is measured once its height held from one look to the next,
      // give or take the 64th of a pixel by which the engines round some
      // blocks' edges depending on where they lie.
      const node = doc.child(index);
      const before = seen.get(node);
      if (before !== undefined && Math.abs(before - box.height) < 1) hide.push([node, measureOf(element)]);
      else {
        seen.set(node, box.height);
        unsettled = true;
      }
    }
  }
  if (draw.length > 0 || hide.length > 0) keepInPlace(look, () => dispatchFar(view, { draw, hide }));
  return unsettled;
}

function dispatchFar(view: EditorView, meta: FarMeta): void {
  readPageFirst(view);
  view.dispatch(view.state.tr.setMeta(farKey, meta).setMeta('addToHistory', false));
}

/** Runs `change`, then scrolls so that the first block shown in view is where it was. */
function keepInPlace(look: NearLook, change: () => void): void {
  let anchor: { index: number; top: number } | null = null;
  for (let index = look.first; index <= look.last && !anchor; index += 1) {
    const box = look.box(index);
    if (box && box.bottom > look.visibleTop) anchor = { index, top: box.top };
  }
  change();
  if (!anchor || look.view.isDestroyed) return;
  const box = look.box(anchor.index);
  const moved = box ? box.top - anchor.top : 0;
  if (Math.abs(moved) >= 0.5) look.scroller.scrollTop += moved;
}

/** Draws at once the top-level blocks at `target`, or those near `y` in it when it is a stand-in. */
function drawBlocksAt(view: EditorView, target: EventTarget | null, y?: number): void {
  if (!(target instanceof globalThis.Node) || !view.dom.contains(target) || target === view.dom) return;
  const { doc } = view.state;
  const layout = layoutOf(view.state);
  let nodes: Node[];
  if (target instanceof HTMLElement && target.classList.contains(STAND_IN_CLASS)) {
    const run = layout.runs.find((_run, index) => target.classList.contains(runClass(index)));
    if (!run || y === undefined) return;
    nodes = [];
    for (let index = run.from; index < run.to; index += 1) {
      const box = undrawnBox(view, layout, run, index);
      if (box && box.bottom >= y - window.innerHeight && box.top <= y + window.innerHeight) nodes.push(doc.child(index));
    }
  } else {
    nodes = blocksAround(doc, view.posAtDOM(target, 0)).map((start) => doc.nodeAt(start)!);
  }
  for (const node of nodes) awaited.add(node);
  const far = farOf(view.state);
  const draw = nodes.filter((node) => far.has(node));
  if (draw.length > 0) dispatchFar(view, { draw });
}

/**
 * The editor plugin that leaves far top-level blocks undrawn; `scrollRoot`
 * is the scroll area (the window when null).
 */
export function farBlocks(scrollRoot: () => Element | null) {
  return $prose(() => {
    return new Plugin<FarState>({
      key: farKey,
      state: {
        init: () => ({ far: NO_FAR, layout: NO_LAYOUT }),
        apply(tr, value, before, after) {
          const meta = tr.getMeta(farKey) as FarMeta | undefined;
          if (!meta) {
            const layout = carriedLayout(value.layout, value.far, tr, before, after) ?? layoutIn(after, value.far);
            return layout === value.layout ? value : { far: value.far, layout };
          }
          let far = NO_FAR;
          if (!meta.drawAll) {
            const next = new Map(value.far);
            for (const node of meta.draw ?? []) next.delete(node);
            for (const [node, measure] of meta.hide ?? []) next.set(node, measure);
            far = next;
          }
          return { far, layout: layoutIn(after, far) };
        },
      },
      props: {
        decorations: (state) => layoutOf(state).decorations,
        // Keys that move the caret by lines or pages have the blocks near the view drawn first, however fast they come.
        handleKeyDown(view, event) {
          if (PAGING_KEYS.has(event.key) && farOf(view.state).size > 0) nearWatcherOf(view, scrollRoot).look();
          return false;
        },
        handleDOMEvents: {
          // A press on a stand-in (the page scrolled there a moment ago) draws its blocks first, so the press lands in their text.
          mousedown(view, event) {
            drawBlocksAt(view, event.target, event.clientY);
            return false;
          },
          [REVEAL_EVENT](view, event) {
            drawBlocksAt(view, event.target);
            return false;
          },
        },
      },
      view(view) {
        const watcher = nearWatcherOf(view, scrollRoot);
        let marked: ReadonlySet<Element> = new Set();
        let shown: Layout | null = null;
        const showRuns = (_view: EditorView, previous?: EditorState) => {
          const layout = layoutOf(view.state);
          // An edit outside the runs leaves their blocks' elements as they were.
          if (shown && previous && farOf(previous) === farOf(view.state) && sameRuns(layout, shown)) return;
          shown = layout;
          marked = markRuns(view, marked);
        };
        let settledAt = 0;
        let width: number | null = null;
        const seen = new WeakMap<Node, number>();
        const redraw = () => {
          settledAt = performance.now() + SETTLE_MS;
          setTimeout(watcher.schedule, SETTLE_MS);
          if (view.isDestroyed || farOf(view.state).size === 0) return;
          // The first drawn block in view keeps its place.
          const root = scrollRoot();
          const visibleTop = root?.getBoundingClientRect().top ?? 0;
          const anchor = [...view.dom.children].find((child) => !child.classList.contains(STAND_IN_CLASS) && child.getClientRects().length > 0 && child.getBoundingClientRect().bottom > visibleTop);
          const top = anchor?.getBoundingClientRect().top;
          dispatchFar(view, { drawAll: true });
          const moved = anchor && top !== undefined ? anchor.getBoundingClientRect().top - top : 0;
          if (Math.abs(moved) >= 0.5) (root ?? document.scrollingElement ?? document.documentElement).scrollTop += moved;
        };
        const onLook = (look: NearLook) => {
          // Text laid out at another width has other heights: every block is drawn and measured again.
          const current = view.dom.getBoundingClientRect().width;
          if (width !== null && current !== width) redraw();
          width = current;
          if (drawByDistance(look, performance.now() < settledAt, seen)) watcher.schedule();
        };
        watcher.undrawnBox = (shown, start) => {
          const layout = layoutOf(shown.state);
          const undrawn = undrawnAt(layout, shown.state.doc, start);
          return undrawn ? undrawnBox(shown, layout, undrawn.run, undrawn.index) : null;
        };
        // Blocks are drawn before anything looks into them.
        watcher.onLook(onLook, true);
        // So do new page fonts, sizes and themes.
        const styles = new MutationObserver(redraw);
        styles.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });
        styles.observe(document.body, { attributes: true, attributeFilter: ['style'] });
        document.fonts?.addEventListener('loadingdone', redraw);
        watcher.start();
        showRuns(view);
        return {
          update: showRuns,
          destroy() {
            watcher.stop();
            watcher.offLook(onLook);
            styles.disconnect();
            document.fonts?.removeEventListener('loadingdone', redraw);
            markRuns(view, marked, false);
          },
        };
      },
    });
  });
}
