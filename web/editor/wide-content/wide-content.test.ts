import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { createWideContentRegions, tableMinimumWidth, type WideContentRegions } from './wide-content';

const frame = () => new Promise((resolve) => setTimeout(resolve, 5));

/** Gives an element a fixed box and content width, as layout would. */
function size(element: Element, box: number, content: number) {
  Object.defineProperty(element, 'clientWidth', { configurable: true, get: () => box });
  Object.defineProperty(element, 'scrollWidth', { configurable: true, get: () => content });
}

function table(columns: number): string {
  const cells = Array.from({ length: columns }, (_, index) => `<td>${index}</td>`).join('');
  return `<table><tr>${cells}</tr><tr><td>x</td></tr></table>`;
}

let root: HTMLElement;
let regions: WideContentRegions | undefined;

beforeEach(() => {
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
  root = document.body.appendChild(document.createElement('div'));
});
afterEach(async () => {
  regions?.destroy();
  root.remove();
  await setInterfaceLanguage('en');
  vi.unstubAllGlobals();
});

test.each([
  [3, '100%'],
  [4, '42rem'],
  [12, '90rem'],
])('a table of %i columns is at least %s wide', (columns, width) => {
  root.innerHTML = table(columns);
  expect(tableMinimumWidth(root.querySelector('table')!)).toBe(width);
});

test('a missing root is refused', () => {
  expect(() => createWideContentRegions(null)).toThrow(new TypeError('A wide-content root is required'));
});

describe('regions', () => {
  test('reader tables are wrapped once; code blocks become code regions', async () => {
    root.innerHTML = `<article class="brin-reader">${table(5)}<pre><code>x</code></pre></article>`;
    regions = createWideContentRegions(root);
    await frame();
    regions.refresh();
    await frame();
    const wrappers = root.querySelectorAll('.brin-table-scroll');
    expect(wrappers).toHaveLength(1);
    expect((wrappers[0] as HTMLElement).style.getPropertyValue('--brin-table-min-width')).toBe('52.5rem');
    expect(wrappers[0].getAttribute('data-brin-scroll-kind')).toBe('table');
    expect(root.querySelector('pre')?.getAttribute('data-brin-scroll-kind')).toBe('code');
  });

  test('the visual editor table wrapper becomes the region itself', async () => {
    root.innerHTML = '<div class="milkdown-table-block"><div class="table-wrapper"><table class="children"><tr><td>a</td></tr></table></div></div>';
    regions = createWideContentRegions(root);
    await frame();
    const wrapper = root.querySelector('.table-wrapper')!;
    expect(wrapper.classList.contains('brin-table-scroll')).toBe(true);
    expect(wrapper.hasAttribute('data-brin-scroll-region')).toBe(true);
  });

  test('overflow sets role, label, tab stop and the edge; 2 px too wide does not count', async () => {
    root.innerHTML = '<article class="brin-reader"><pre>code</pre></article>';
    const pre = root.querySelector('pre')!;
    size(pre, 100, 102);
    regions = createWideContentRegions(root);
    await frame();
    expect([pre.getAttribute('data-brin-overflowing'), pre.getAttribute('role'), pre.getAttribute('tabindex'), pre.getAttribute('data-brin-scroll-edge')]).toEqual(['false', null, null, 'none']);

    size(pre, 100, 300);
    regions.refresh();
    await frame();
    expect(pre.getAttribute('role')).toBe('region');
    expect(pre.getAttribute('aria-label')).toBe('Code block · scroll horizontally to see full lines');
    expect(pre.tabIndex).toBe(0);
    const edges = [];
    for (const left of [0, 100, 199.5]) {
      pre.scrollLeft = left;
      pre.dispatchEvent(new Event('scroll'));
      edges.push(pre.getAttribute('data-brin-scroll-edge'));
    }
    expect(edges).toEqual(['start', 'middle', 'end']);

    await setInterfaceLanguage('fr');
    await frame();
    expect(pre.getAttribute('aria-label')).toBe('Bloc de code · faites défiler horizontalement pour voir les lignes entières');
  });
});
