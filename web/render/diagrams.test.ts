import { beforeEach, describe, expect, test, vi } from 'vitest';
import { renderPendingMermaidBlocks } from './diagram-fence';
import { diagramErrorMessage } from './diagram-render';
import { hydrateMermaid, renderMermaidCodePreview, renderMermaidInHtml } from './mermaid-hydrate';
import { renderMermaidInMarkdown } from './mermaid-markdown';
import { renderArticle } from './article';
import { setInterfaceLanguage } from '../i18n';

// jsdom cannot lay out SVG, so the diagram library is replaced by a fake
// that answers fixed markup; real rendering is checked in the browser suite.
const mermaid = vi.hoisted(() => {
  let active = 0;
  const state = { maxActive: 0 };
  return {
    state,
    initialize: vi.fn(),
    render: vi.fn(async (_id: string, source: string) => {
      active += 1;
      state.maxActive = Math.max(state.maxActive, active);
      await new Promise((done) => setTimeout(done, 1));
      active -= 1;
      if (source.includes('bad')) throw new Error('Error: Parse error on line 1:\nbad\n^\nmermaid version 11.17.2');
      if (source.includes('nosvg')) return { svg: '<p>nothing</p>' };
      return { svg: '<svg viewBox="0 0 100.2 50" width="100" style="max-width: 100px;"><g></g></svg>' };
    }),
  };
});
vi.mock('mermaid', () => ({ default: { initialize: mermaid.initialize, render: mermaid.render } }));

function page(markdown: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = renderArticle(markdown);
  return root;
}

beforeEach(() => {
  mermaid.render.mockClear();
});

describe('pending placeholders', () => {
  test('without placeholders the loader is never asked', async () => {
    expect(await renderPendingMermaidBlocks(page('no diagrams'), undefined)).toEqual([]);
  });

  test.each([
    [undefined, 'A Mermaid render-hook loader is required.'],
    [async () => 'not a function', 'The Mermaid render-hook loader must resolve to a function.'],
  ])('a bad loader is refused', async (loader, message) => {
    await expect(renderPendingMermaidBlocks(page('```mermaid\nA\n```'), loader)).rejects.toThrow(message);
  });

  test('each block in order gets the hook; a failing one is marked and recorded', async () => {
    const root = page('```mermaid\nfirst\n```\n\n```mermaid\nsecond\n```\n\n```mermaid\nthird\n```');
    const seen: string[] = [];
    const records = await renderPendingMermaidBlocks(root, () => async ({ id, source, output }: { id: string; source: string; output: HTMLElement }) => {
      seen.push(`${source.trim()}@${output.id === id}`);
      if (source.startsWith('second')) throw new Error('no good');
    });
    expect(seen).toEqual(['first@true', 'second@true', 'third@true']);
    expect(records.map(({ status, error }) => [status, error])).toEqual([
      ['rendered', null],
      ['error', 'no good'],
      ['rendered', null],
    ]);
    expect([...root.querySelectorAll('figure')].map((figure) => figure.getAttribute('data-brindlemar-mermaid'))).toEqual(['rendered', 'error', 'rendered']);
  });
});

describe('hydration', () => {
  test('renders diagrams into the page and shows failures beside their source', async () => {
    const root = page('```mermaid\ngraph TD; A-->B\n```\n\n```mermaid\nbad\n```');
    const records = await hydrateMermaid(root);
    expect(records.map((record) => record.status)).toEqual(['rendered', 'error']);
    expect(mermaid.initialize).toHaveBeenCalledTimes(1);
    expect(mermaid.initialize).toHaveBeenCalledWith(expect.objectContaining({
      startOnLoad: false, securityLevel: 'strict', suppressErrorRendering: true, theme: 'base', fontFamily: 'inherit', maxTextSize: 100000,
    }));

    const [good, bad] = root.querySelectorAll('figure');
    const rendered = good.querySelector<HTMLElement>('.mermaid-output > div.mermaid-rendered')!;
    expect(rendered.style.getPropertyValue('--mermaid-canvas-width')).toBe('101px');
    expect([rendered.dataset.mermaidWidth, rendered.tabIndex, rendered.getAttribute('role')]).toEqual(['101', 0, 'region']);
    const svg = rendered.querySelector('svg')!;
    expect([svg.getAttribute('role'), svg.getAttribute('aria-label'), svg.getAttribute('width'), svg.style.maxWidth, svg.style.height])
      .toEqual(['img', 'Diagram', null, '', 'auto']);
    expect(good.querySelector('.mermaid-status')?.textContent).toBe('Diagram');

    const error = bad.querySelector('.mermaid-output > .mermaid-error[role="alert"]')!;
    expect(error.querySelector('strong')?.textContent).toBe('Diagram could not be rendered');
    expect(error.querySelector('span')?.textContent).toBe('Parse error on line 1:\nbad\n^');
    expect(bad.querySelector('.mermaid-status')?.textContent).toBe('Diagram source');
  });

  test('renders run one at a time', async () => {
    mermaid.state.maxActive = 0;
    const roots = [page('```mermaid\nA\n```\n\n```mermaid\nB\n```'), page('```mermaid\nC\n```')];
    await Promise.all(roots.map(hydrateMermaid));
    expect(mermaid.render).toHaveBeenCalledTimes(3);
    expect(mermaid.state.maxActive).toBe(1);
    const ids = mermaid.render.mock.calls.map(([id]) => id);
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toMatch(/^brindlemar-mermaid-[0-9a-z]+-\d+$/);
  });

  test('HTML without pending diagrams comes back unchanged; with them, as a rendered page', async () => {
    const plain = '<!doctype html><p data-brindlemar-mermaid="rendered">x</p>';
    expect(await renderMermaidInHtml(plain)).toBe(plain);
    const html = await renderMermaidInHtml(`<html><body><article>${renderArticle('```mermaid\nA\n```')}</article></body></html>`);
    expect(html.startsWith('<!DOCTYPE html>\n<html>')).toBe(true);
    expect(html).toContain('data-brindlemar-mermaid="rendered"');
    expect(html).toContain('<svg');
  });
});

describe('code block previews', () => {
  test('other languages answer null and never call back', async () => {
    const callback = vi.fn();
    expect(renderMermaidCodePreview('javascript', 'graph TD', callback)).toBeNull();
    await new Promise((done) => setTimeout(done, 10));
    expect(callback).not.toHaveBeenCalled();
  });

  test.each([
    [' Mermaid ', 'graph TD; A-->B', 'div.mermaid-rendered svg'],
    ['mermaid', '  \n', '.mermaid-error'],
    ['mermaid', 'nosvg', '.mermaid-error'],
  ])('%j %j calls back with %s', async (language, source, selector) => {
    const element = await new Promise<HTMLElement>((resolve) => {
      expect(renderMermaidCodePreview(language, source, resolve)).toBeNull();
    });
    const holder = document.createElement('div');
    holder.append(element);
    expect(holder.querySelector(selector)).not.toBeNull();
    if (!source.trim()) {
      expect(element.querySelector('span')?.textContent).toBe('The Mermaid block is empty.');
      expect(mermaid.render).not.toHaveBeenCalled();
    }
    if (source === 'nosvg') expect(element.querySelector('span')?.textContent).toBe('Mermaid returned no SVG for this diagram.');
  });

  test('the texts around a diagram follow the interface language', async () => {
    await setInterfaceLanguage('fr');
    try {
      const failed = await new Promise<HTMLElement>((resolve) => renderMermaidCodePreview('mermaid', ' ', resolve));
      expect([failed.querySelector('strong')?.textContent, failed.querySelector('span')?.textContent]).toEqual([
        "Le diagramme n'a pas pu être affiché",
        'Le bloc Mermaid est vide.',
      ]);
      const drawn = await new Promise<HTMLElement>((resolve) => renderMermaidCodePreview('mermaid', 'graph TD; A-->B', resolve));
      expect([drawn.getAttribute('aria-label'), drawn.querySelector('svg')?.getAttribute('aria-label')]).toEqual([
        'Diagramme. Faites défiler pour voir le contenu qui dépasse de la page.',
        'Diagramme',
      ]);
      const page = document.createElement('div');
      page.innerHTML = renderArticle('```mermaid\ngraph TD; A-->B\n```\n');
      expect(page.querySelector('.mermaid-status')?.textContent).toBe('Source du diagramme');
    } finally {
      await setInterfaceLanguage('en');
    }
  });

  test.each([
    [new Error('Error: boom'), 'boom'],
    [new Error('  '), 'Unknown Mermaid error'],
    ['x'.repeat(2000), 'x'.repeat(1200)],
    [{ message: 'Lexical error on line 2\n\nmermaid version 11.17.2' }, 'Lexical error on line 2'],
    [undefined, 'Unknown Mermaid error'],
  ])('error message of %#', (error, message) => {
    expect(diagramErrorMessage(error)).toBe(message);
  });
});

describe('diagrams for converter exports', () => {
  const fakeSvg = async (source: string) => `  <svg data-n="${source.trim()}"></svg>\n`;

  test('fences become image lines with their prefixes, assets numbered in order', async () => {
    const markdown = [
      '# Doc',
      '```mermaid',
      'A',
      '```',
      '> quoted:',
      '> ```Mermaid  theme',
      '> B',
      '> ```',
      '',
      '```js',
      'not a diagram',
      '```',
      '- ~~~mermaid',
      '  C',
      '  ~~~',
      'tail',
    ].join('\n');
    const result = await renderMermaidInMarkdown(markdown, { renderSvg: fakeSvg });
    expect(result.markdown).toBe([
      '# Doc',
      '![Diagram 1](<brindlemar-export-diagrams/diagram-1.svg>)',
      '> quoted:',
      '> ![Diagram 2](<brindlemar-export-diagrams/diagram-2.svg>)',
      '',
      '```js',
      'not a diagram',
      '```',
      '- ![Diagram 3](<brindlemar-export-diagrams/diagram-3.svg>)',
      'tail',
    ].join('\n'));
    expect(result.assets).toEqual([
      { name: 'diagram-1.svg', content: '<svg data-n="A"></svg>' },
      { name: 'diagram-2.svg', content: '<svg data-n="B"></svg>' },
      { name: 'diagram-3.svg', content: '<svg data-n="C"></svg>' },
    ]);
  });

  test('a fence at the very end without a line end gives an image line without one', async () => {
    const result = await renderMermaidInMarkdown('text\r\n```mermaid\r\nA\r\n```', { renderSvg: fakeSvg });
    expect(result.markdown).toBe('text\r\n![Diagram 1](<brindlemar-export-diagrams/diagram-1.svg>)');
  });

  test('a document without diagrams comes back as it is, without rendering', async () => {
    const renderSvg = vi.fn(fakeSvg);
    expect(await renderMermaidInMarkdown('```js\nx\n```', { renderSvg })).toEqual({ markdown: '```js\nx\n```', assets: [] });
    expect(renderSvg).not.toHaveBeenCalled();
  });

  test.each([
    ['129 diagrams', '```mermaid\nA\n```\n'.repeat(129), fakeSvg, 'A single export can render at most 128 diagrams.'],
    ['too much source', `\`\`\`mermaid\n${'x'.repeat(1_000_001)}\n\`\`\`\n`, fakeSvg, 'The diagrams in this document are too large to render safely in one export.'],
    ['not SVG', '```mermaid\nA\n```', async () => '<svgx></svgx>', 'Diagram rendering returned invalid SVG.'],
    ['too much SVG', '```mermaid\nA\n```\n```mermaid\nB\n```', async () => `<svg>${'é'.repeat(8_388_600)}</svg>`, 'The rendered diagrams are too large to export safely.'],
    ['no renderer', '```mermaid\nA\n```', null, 'A Mermaid SVG renderer is required.'],
  ])('%s is refused', async (_name, markdown, renderSvg, message) => {
    const spy = vi.fn(renderSvg ?? (() => ''));
    const options = { renderSvg: renderSvg ? spy : (renderSvg as never) };
    await expect(renderMermaidInMarkdown(markdown, options)).rejects.toThrow(message);
    if (message.includes('128') || message.includes('too large to render')) expect(spy).not.toHaveBeenCalled();
  });

  test('the default renderer writes standalone SVG sized by its view box', async () => {
    const { assets } = await renderMermaidInMarkdown('```mermaid\ngraph TD; A-->B\n```\n');
    const svg = new DOMParser().parseFromString(assets[0].content, 'image/svg+xml').documentElement;
    expect(svg.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect([svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('style')]).toEqual(['101', '50', null]);
    expect(assets[0].content.startsWith('<svg')).toBe(true);
  });
});
