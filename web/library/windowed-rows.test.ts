import { afterEach, describe, expect, test, vi } from 'vitest';
import { BLOCK_ROWS, blocksInView, drawRows } from './windowed-rows';

describe('blocksInView', () => {
  test.each([
    { name: 'the top of the list', heights: [100, 100, 100, 100], top: -50, bottom: 150, range: [0, 1] },
    { name: 'the middle', heights: [100, 100, 100, 100], top: 150, bottom: 250, range: [1, 2] },
    { name: 'a span ending on a block edge', heights: [100, 100, 100, 100], top: 100, bottom: 200, range: [1, 1] },
    { name: 'blocks of unequal height', heights: [10, 500, 10, 10], top: 400, bottom: 515, range: [1, 2] },
    { name: 'a list below the view', heights: [100, 100], top: -900, bottom: -300, range: [0, 0] },
    { name: 'a list above the view', heights: [100, 100], top: 700, bottom: 900, range: [1, 1] },
  ])('$name', ({ heights, top, bottom, range }) => {
    expect(blocksInView(heights, top, bottom)).toEqual(range);
  });
});

describe('drawRows', () => {
  const ROW = 20;
  const VIEW = { top: 100, height: 600 };

  afterEach(() => {
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  /**
   * A scroller showing a list of `count` rows of 20 px. jsdom lays nothing
   * out: the boxes follow the scroll offset and the rows drawn.
   */
  function mount(count: number) {
    const scroller = document.createElement('div');
    const list = document.createElement('ul');
    scroller.append(list);
    document.body.append(scroller);
    let scrollTop = 0;
    Object.defineProperty(scroller, 'scrollTop', { get: () => scrollTop, set: (value: number) => (scrollTop = Math.max(0, value)) });
    const box = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this === scroller) return box(VIEW.top, VIEW.height);
      if (this === list) return box(VIEW.top - scrollTop, count * ROW);
      return box(0, this.tagName === 'LI' && !this.classList.contains('tree-spacer') ? ROW : 0);
    });
    const rows = drawRows(list, count, (index) => {
      const item = document.createElement('li');
      item.textContent = `row ${index}`;
      return item;
    }, scroller);
    const drawn = () => [...list.children].filter((item) => !item.classList.contains('tree-spacer')).map((item) => item.textContent);
    const scrollTo = async (offset: number) => {
      scroller.scrollTop = offset;
      scroller.dispatchEvent(new Event('scroll'));
      await new Promise((resolve) => requestAnimationFrame(resolve));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    };
    const spacers = () => [...list.querySelectorAll<HTMLElement>('.tree-spacer')].map((item) => parseFloat(item.style.height));
    return { scroller, list, rows, drawn, scrollTo, spacers };
  }

  test('a long list draws the rows in view and a margin, and follows the scrolling to its end', async () => {
    const { drawn, scrollTo, spacers } = mount(20_000);
    await scrollTo(0);
    // 600 px of view and 400 px of margin below: 50 rows, in whole blocks.
    expect(drawn()).toHaveLength(2 * BLOCK_ROWS);
    expect(drawn()[0]).toBe('row 0');
    expect(spacers()[0] + spacers()[1] + drawn().length * ROW).toBe(20_000 * ROW);

    await scrollTo(20_000 * ROW - VIEW.height);
    expect(drawn().at(-1)).toBe('row 19999');
    expect(drawn()).not.toContain('row 0');
    expect(drawn().length).toBeLessThanOrEqual(3 * BLOCK_ROWS);
    expect(spacers()[0] + spacers()[1] + drawn().length * ROW).toBe(20_000 * ROW);
  });

  test('rows that stay in view keep their elements and the focus across a scroll', async () => {
    const { list, drawn, scrollTo } = mount(1_000);
    await scrollTo(0);
    const row = [...list.children].find((item) => item.textContent === 'row 30') as HTMLElement;
    row.tabIndex = 0;
    row.focus();
    await scrollTo(15 * ROW);
    expect(drawn()).toContain('row 30');
    expect(document.activeElement).toBe(row);
  });

  test('itemAt scrolls a row far from the view into it and draws it', async () => {
    const { scroller, rows, drawn, scrollTo } = mount(20_000);
    await scrollTo(0);
    const item = rows.itemAt(15_123);
    expect(item?.textContent).toBe('row 15123');
    expect(item?.isConnected).toBe(true);
    expect(scroller.scrollTop).toBeGreaterThan(14_000 * ROW);
    expect(drawn()).not.toContain('row 0');
    expect(rows.itemAt(20_000)).toBeNull();
  });

  test('a short list is drawn whole, without spacers', () => {
    const { list, drawn } = mount(BLOCK_ROWS);
    expect(drawn()).toHaveLength(BLOCK_ROWS);
    expect(list.querySelector('.tree-spacer')).toBeNull();
  });
});
