// Wide tables and code blocks scroll sideways inside the document column:
// each becomes a region that knows whether it overflows, is announced and
// focusable only then, and tells at which edge more content lies.
import { lookupMessage, onLanguageChange } from '../../i18n';

export interface WideContentRegions {
  /** Schedules a rescan in the next animation frame. */
  refresh(): void;
  /** Stops all watching; regions keep their classes, attributes and wrappers. */
  destroy(): void;
}

type RegionKind = 'table' | 'code';

const COLUMN_REM = 10.5;
const MAX_TABLE_REM = 90;
const NARROW_TABLE_COLUMNS = 4;
const OVERFLOW_SLACK_PX = 2;
const EDGE_SLACK_PX = 1;

/** The minimum width of a table: "100%" below four columns, else 10.5 rem a column up to 90 rem. */
export function tableMinimumWidth(table: HTMLTableElement): string {
  const columns = Math.max(0, ...[...table.rows].map((row) => row.cells.length));
  return columns < NARROW_TABLE_COLUMNS ? '100%' : `${Math.min(MAX_TABLE_REM, columns * COLUMN_REM)}rem`;
}

export function createWideContentRegions(root: Element | null | undefined): WideContentRegions {
  if (!root) throw new TypeError('A wide-content root is required');
  if (typeof MutationObserver === 'undefined' || typeof requestAnimationFrame === 'undefined') {
    return { refresh() {}, destroy() {} };
  }
  const regions = new Map<HTMLElement, () => void>();
  let frame: number | null = null;
  // Overflow depends on widths only: a block growing taller as the user
  // types must not rescan every region.
  const widths = new WeakMap<Element, number>();
  const resizeObserver =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          let widened = false;
          for (const entry of entries) {
            if (widths.get(entry.target) !== entry.contentRect.width) widened = true;
            widths.set(entry.target, entry.contentRect.width);
          }
          if (widened) schedule();
        });
  const onWindowResize = () => schedule();
  if (resizeObserver) resizeObserver.observe(root);
  else window.addEventListener('resize', onWindowResize);
  // Blocks far off screen may skip layout (content-visibility), so a region
  // is measured again whenever it comes into view.
  const visibilityObserver =
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => updateAll(entries.filter((entry) => entry.isIntersecting).map((entry) => entry.target as HTMLElement)));
  // Typing changes the document all the time; only added or removed wide
  // blocks call for a rescan.
  const WIDE_BLOCKS = 'table, pre, .table-wrapper';
  const touchesWideBlock = (node: Node) => node instanceof Element && (node.matches(WIDE_BLOCKS) || node.querySelector(WIDE_BLOCKS) !== null);
  const mutationObserver = new MutationObserver((records) => {
    if (records.some((record) => [...record.addedNodes, ...record.removedNodes].some(touchesWideBlock))) schedule();
  });
  mutationObserver.observe(root, { childList: true, subtree: true });
  const stopLanguage = onLanguageChange(() => schedule());

  function schedule(): void {
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      rescan();
    });
  }

  function makeRegion(element: HTMLElement, kind: RegionKind): void {
    element.classList.add('brin-scroll-region');
    element.setAttribute('data-brin-scroll-region', '');
    element.setAttribute('data-brin-scroll-kind', kind);
    if (regions.has(element)) return;
    const onScroll = () => update(element);
    element.addEventListener('scroll', onScroll, { passive: true });
    resizeObserver?.observe(element);
    visibilityObserver?.observe(element);
    regions.set(element, onScroll);
  }

  function rescan(): void {
    for (const table of root!.querySelectorAll<HTMLTableElement>('.brin-reader table')) {
      if (table.closest('.brin-table-scroll')) continue;
      const wrapper = document.createElement('div');
      wrapper.className = 'brin-table-scroll';
      table.before(wrapper);
      wrapper.append(table);
      wrapper.style.setProperty('--brin-table-min-width', tableMinimumWidth(table));
      makeRegion(wrapper, 'table');
    }
    // The reader writes its tables already wrapped.
    for (const wrapper of root!.querySelectorAll<HTMLElement>('.brin-reader .brin-table-scroll')) {
      const table = wrapper.querySelector('table');
      if (!table || regions.has(wrapper)) continue;
      wrapper.style.setProperty('--brin-table-min-width', tableMinimumWidth(table));
      makeRegion(wrapper, 'table');
    }
    for (const wrapper of root!.querySelectorAll<HTMLElement>('.milkdown-table-block .table-wrapper')) {
      const table = wrapper.querySelector<HTMLTableElement>('table.children');
      if (!table) continue;
      wrapper.classList.add('brin-table-scroll');
      wrapper.style.setProperty('--brin-table-min-width', tableMinimumWidth(table));
      makeRegion(wrapper, 'table');
    }
    for (const pre of root!.querySelectorAll<HTMLElement>('.brin-reader pre')) makeRegion(pre, 'code');
    updateAll([...regions.keys()]);
  }

  function forget(element: HTMLElement): void {
    const onScroll = regions.get(element);
    if (onScroll) element.removeEventListener('scroll', onScroll);
    resizeObserver?.unobserve(element);
    visibilityObserver?.unobserve(element);
    regions.delete(element);
  }

  interface Measure {
    element: HTMLElement;
    overflow: number;
    position: number;
  }

  /** Layout reads only, so that a rescan of many regions lays the page out once. */
  function measure(element: HTMLElement): Measure {
    return { element, overflow: Math.max(0, element.scrollWidth - element.clientWidth), position: Math.max(0, element.scrollLeft) };
  }

  function apply({ element, overflow, position }: Measure): void {
    const overflowing = overflow > OVERFLOW_SLACK_PX;
    element.setAttribute('data-brin-overflowing', String(overflowing));
    if (!overflowing) {
      element.removeAttribute('role');
      element.removeAttribute('aria-label');
      element.removeAttribute('tabindex');
      element.setAttribute('data-brin-scroll-edge', 'none');
      return;
    }
    const kind = element.getAttribute('data-brin-scroll-kind');
    element.setAttribute('role', 'region');
    element.setAttribute('aria-label', lookupMessage(kind === 'table' ? 'compose.wideTable' : 'compose.wideCode'));
    element.tabIndex = 0;
    const edge = position <= EDGE_SLACK_PX ? 'start' : position >= overflow - EDGE_SLACK_PX ? 'end' : 'middle';
    element.setAttribute('data-brin-scroll-edge', edge);
  }

  function updateAll(elements: HTMLElement[]): void {
    const live = elements.filter((element) => {
      if (element.isConnected) return true;
      forget(element);
      return false;
    });
    live.map(measure).forEach(apply);
  }

  const update = (element: HTMLElement) => updateAll([element]);

  schedule();
  return {
    refresh: schedule,
    destroy() {
      stopLanguage();
      for (const element of [...regions.keys()]) forget(element);
      window.removeEventListener('resize', onWindowResize);
      resizeObserver?.disconnect();
      visibilityObserver?.disconnect();
      mutationObserver.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    },
  };
}
