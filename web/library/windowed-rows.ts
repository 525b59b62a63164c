// Draws a long list of the sidebar's tree a block of rows at a time: only the
// blocks near the scrolled view are in the page, and two spacers stand for
// the others, so a folder of many thousand files costs a few dozen rows.

/** Rows drawn and dropped together. */
export const BLOCK_ROWS = 40;
/** A list this long or shorter is drawn whole. */
export const WHOLE_LIST_ROWS = 2 * BLOCK_ROWS;
/** How far beyond each edge of the view rows are drawn, in pixels. */
const MARGIN = 400;
/** A row's height until one is measured. */
const ROW_HEIGHT = 28;

/**
 * The first and last block (inclusive) that meet the span [top, bottom) of
 * the list, given each block's height; the nearest block when none does.
 */
export function blocksInView(heights: readonly number[], top: number, bottom: number): [number, number] {
  let first = -1;
  let last = -1;
  let y = 0;
  for (let block = 0; block < heights.length && y < bottom; block += 1) {
    const end = y + heights[block];
    if (end > top) {
      if (first < 0) first = block;
      last = block;
    }
    y = end;
  }
  if (first >= 0) return [first, last];
  const nearest = y <= top ? heights.length - 1 : 0;
  return [nearest, nearest];
}

/** A list's rows, drawn on demand. */
export interface Rows {
  /** The row of entry `index`, scrolling it into the drawn part first; null for an entry without a row. */
  itemAt(index: number): HTMLLIElement | null;
}

type DrawItem = (index: number) => HTMLLIElement | null;

const listsOf = new WeakMap<HTMLElement, Set<WindowedList>>();
const framePending = new WeakSet<HTMLElement>();

/** Brings every windowed list shown in `scroller` up to its view at the next frame. */
export function refreshRows(scroller: HTMLElement): void {
  if (framePending.has(scroller)) return;
  framePending.add(scroller);
  requestAnimationFrame(() => {
    framePending.delete(scroller);
    const lists = listsOf.get(scroller);
    for (const list of lists ?? []) {
      if (list.element.isConnected) list.update();
      else lists?.delete(list);
    }
  });
}

function watch(scroller: HTMLElement, list: WindowedList): void {
  let lists = listsOf.get(scroller);
  if (!lists) {
    const created = new Set<WindowedList>();
    lists = created;
    listsOf.set(scroller, created);
    scroller.addEventListener('scroll', () => refreshRows(scroller), { passive: true });
    window.addEventListener('resize', () => refreshRows(scroller));
  }
  lists.add(list);
}

class WindowedList {
  private readonly heights: number[];
  private readonly drawn = new Map<number, HTMLLIElement[]>();
  private first = 0;
  private last = -1;
  private rowHeight = ROW_HEIGHT;
  private readonly before = spacer();
  private readonly after = spacer();

  constructor(
    readonly element: HTMLUListElement,
    private readonly count: number,
    private readonly drawItem: DrawItem,
    private readonly scroller: HTMLElement,
  ) {
    this.heights = Array.from({ length: Math.ceil(count / BLOCK_ROWS) }, (_, block) => this.rowsIn(block) * ROW_HEIGHT);
    element.append(this.before, this.after);
    this.show(0, 0);
  }

  private rowsIn(block: number): number {
    return Math.min(BLOCK_ROWS, this.count - block * BLOCK_ROWS);
  }

  private offsetOf(block: number): number {
    let y = 0;
    for (let index = 0; index < block; index += 1) y += this.heights[index];
    return y;
  }

  /** Keeps the drawn blocks' real heights, and guesses the others' from them. */
  private measure(): void {
    for (const [block, items] of this.drawn) {
      const height = items.reduce((sum, item) => sum + item.getBoundingClientRect().height, 0);
      if (height <= 0) continue;
      this.heights[block] = height;
      if (block < this.heights.length - 1) this.rowHeight = height / BLOCK_ROWS;
    }
  }

  private drawBlock(block: number): HTMLLIElement[] {
    const items: HTMLLIElement[] = [];
    for (let index = block * BLOCK_ROWS; index < block * BLOCK_ROWS + this.rowsIn(block); index += 1) {
      const item = this.drawItem(index);
      if (item) items.push(item);
    }
    this.drawn.set(block, items);
    return items;
  }

  /** Draws blocks first..last, keeping the rows of those already drawn in place (and the focus in them). */
  private show(first: number, last: number): void {
    for (const [block, items] of this.drawn) {
      if (block >= first && block <= last) continue;
      for (const item of items) item.remove();
      this.drawn.delete(block);
    }
    const kept = this.drawn.size > 0;
    for (let block = kept ? Math.max(this.first, first) - 1 : -1; block >= first; block -= 1) this.before.after(...this.drawBlock(block));
    for (let block = kept ? Math.min(this.last, last) + 1 : first; block <= last; block += 1) this.after.before(...this.drawBlock(block));
    this.first = first;
    this.last = last;
    for (let block = 0; block < this.heights.length; block += 1) {
      if (!this.drawn.has(block)) this.heights[block] = this.rowsIn(block) * this.rowHeight;
    }
    this.before.style.height = `${this.offsetOf(first)}px`;
    this.after.style.height = `${this.offsetOf(this.heights.length) - this.offsetOf(last + 1)}px`;
  }

  /** The part of the list in the scroller's view, plus the margin, relative to the list's top. */
  private span(): [number, number] {
    const view = this.scroller.getBoundingClientRect();
    const top = this.element.getBoundingClientRect().top;
    return [view.top - top - MARGIN, view.bottom - top + MARGIN];
  }

  update(): void {
    if (this.element.closest('[hidden]')) return;
    this.measure();
    const [first, last] = blocksInView(this.heights, ...this.span());
    this.show(first, last);
  }

  itemAt(index: number): HTMLLIElement | null {
    const block = Math.floor(index / BLOCK_ROWS);
    if (block < 0 || block >= this.heights.length) return null;
    if (!this.drawn.has(block)) {
      this.measure();
      this.scroller.scrollTop += this.element.getBoundingClientRect().top + this.offsetOf(block) - this.scroller.getBoundingClientRect().top;
      const [first, last] = blocksInView(this.heights, ...this.span());
      if (block >= first && block <= last) this.show(first, last);
      else this.show(block, block);
    }
    return this.drawn.get(block)?.find((item) => rowIndex.get(item) === index) ?? null;
  }
}

const rowIndex = new WeakMap<HTMLLIElement, number>();

function spacer(): HTMLLIElement {
  const item = document.createElement('li');
  item.className = 'tree-spacer';
  item.setAttribute('aria-hidden', 'true');
  return item;
}

/**
 * Fills `list` with the rows of `count` entries: all of them for a short list
 * or without a scroller, else only those near the scroller's view, following
 * its scrolling.
 */
export function drawRows(list: HTMLUListElement, count: number, drawItem: DrawItem, scroller: HTMLElement | null): Rows {
  const indexed: DrawItem = (index) => {
    const item = drawItem(index);
    if (item) rowIndex.set(item, index);
    return item;
  };
  if (!scroller || count <= WHOLE_LIST_ROWS) {
    const items = Array.from({ length: count }, (_, index) => indexed(index));
    list.append(...items.filter((item) => item !== null));
    return { itemAt: (index) => items[index] ?? null };
  }
  const windowed = new WindowedList(list, count, indexed, scroller);
  watch(scroller, windowed);
  refreshRows(scroller);
  return windowed;
}
