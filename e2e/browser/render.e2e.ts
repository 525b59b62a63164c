// Diagrams drawn for real in Chromium: jsdom has no SVG layout, so the
// diagram library only shows what it does in a browser.
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let browser: Browser;
let page: Page;
const scripts: string[] = [];
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'render.vite.config.ts'));
  browser = site.browser;
  page = await (await browser.newContext()).newPage();
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(request.url());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.origin}/render.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

interface FixtureWindow {
  renderFixture: {
    hydrate(markdown: string): Promise<{ id: string; status: string; error: string | null }[]>;
    renderMermaidInMarkdown(markdown: string): Promise<{ markdown: string; assets: { name: string; content: string }[] }>;
    present(markdown: string): void;
    ask(): void;
  };
}

const hydrate = (markdown: string) =>
  page.evaluate((text) => (window as unknown as FixtureWindow).renderFixture.hydrate(text), markdown);
const exportDiagrams = (markdown: string) =>
  page.evaluate((text) => (window as unknown as FixtureWindow).renderFixture.renderMermaidInMarkdown(text), markdown);

test('the diagram library loads only when a diagram is drawn', async () => {
  const atStart = scripts.length;
  await hydrate('no diagram');
  expect(scripts.length).toBe(atStart);
  await hydrate('```mermaid\ngraph TD; A-->B\n```');
  expect(scripts.length).toBeGreaterThan(atStart);
});

test('a flowchart becomes an SVG; an invalid diagram shows the error beside its source', async () => {
  const records = await hydrate('```mermaid\ngraph TD\n  Start --> Stop\n```\n\n```mermaid\ngraph TD\n  A --> --> ]]\n```');
  expect(records.map((record) => record.status)).toEqual(['rendered', 'error']);
  expect(records[1].error).toBeTruthy();

  const good = page.locator('figure.mermaid-diagram').nth(0);
  expect(await good.getAttribute('data-brindlemar-mermaid')).toBe('rendered');
  const svg = good.locator('.mermaid-output > .mermaid-rendered > svg');
  expect(await svg.getAttribute('role')).toBe('img');
  expect(await svg.locator('text, foreignObject').allTextContents()).toEqual(expect.arrayContaining([expect.stringContaining('Start')]));
  const box = await svg.boundingBox();
  expect(box!.width).toBeGreaterThan(10);
  expect(box!.height).toBeGreaterThan(10);
  expect(Number(await good.locator('.mermaid-rendered').getAttribute('data-mermaid-width'))).toBeGreaterThan(0);
  expect(await good.locator('.mermaid-status').textContent()).toBe('Diagram');

  const bad = page.locator('figure.mermaid-diagram').nth(1);
  expect(await bad.getAttribute('data-brindlemar-mermaid')).toBe('error');
  expect(await bad.locator('.mermaid-error[role="alert"] strong').textContent()).toBe('Diagram could not be rendered');
  expect((await bad.locator('.mermaid-error span').textContent())?.trim()).not.toBe('');
  expect(await bad.locator('.mermaid-status').textContent()).toBe('Diagram source');
  expect(errors).toEqual([]);
});

test('each slide opens at its top, fitted to the window, however long the slide before it', async () => {
  const viewport = page.viewportSize()!;
  await page.setViewportSize({ width: 1000, height: 700 });
  const long = Array.from({ length: 40 }, (_, line) => `- point ${line + 1} of a long list`).join('\n');
  await page.evaluate((text) => (window as unknown as FixtureWindow).renderFixture.present(text), `# Long\n\n${long}\n\n# Next\n\n${long}\n`);
  const view = page.locator('#presentation-view');
  const shown = () =>
    view.evaluate((dialog) => {
      const stage = dialog.querySelector('.presentation-stage')!;
      const article = stage.querySelector('article')!.getBoundingClientRect();
      const room = stage.getBoundingClientRect();
      return { heading: stage.querySelector('h1')!.textContent, scrolled: stage.scrollTop, inside: article.top >= room.top && article.bottom <= room.bottom + 1 };
    });
  await expect.poll(shown).toEqual({ heading: 'Long', scrolled: 0, inside: true });
  // A scroll on one slide (a wheel, a key the page had) is not where the next one opens.
  await view.evaluate((dialog) => void (dialog.querySelector('.presentation-stage')!.scrollTop = 200));
  await page.keyboard.press('ArrowRight');
  await expect.poll(shown).toEqual({ heading: 'Next', scrolled: 0, inside: true });
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('#presentation-view').count()).toBe(0);
  await page.setViewportSize(viewport);
  expect(errors).toEqual([]);
});

test('export rendering writes standalone SVG files', async () => {
  const result = await exportDiagrams('Intro\n\n```mermaid\nsequenceDiagram\n  Alice->>Bob: Hi\n```\n');
  expect(result.markdown).toBe('Intro\n\n![Diagram 1](<brindlemar-export-diagrams/diagram-1.svg>)\n');
  expect(result.assets.map((asset) => asset.name)).toEqual(['diagram-1.svg']);
  const svg = result.assets[0].content;
  expect(svg).toMatch(/^<svg[^>]* xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
  expect(svg).toMatch(/ width="\d+"/);
  expect(svg).toContain('Alice');
});

test('the presentation is a modal dialog driven by keys, with diagrams drawn on its slides', async () => {
  await page.focus('#opener');
  await page.evaluate((text) => (window as unknown as FixtureWindow).renderFixture.present(text), '# One\n\n```mermaid\ngraph LR; X-->Y\n```\n\n# Two\n\ntext\n');
  const view = page.locator('#presentation-view');
  expect(await view.evaluate((dialog) => dialog.matches(':modal'))).toBe(true);
  await view.locator('.presentation-stage .mermaid-rendered svg').waitFor();
  expect(await view.locator('.presentation-counter').textContent()).toBe('1 / 2');
  await page.keyboard.press('ArrowRight');
  await expect.poll(() => view.locator('.presentation-counter').textContent()).toBe('2 / 2');
  expect(await view.locator('.presentation-next').isDisabled()).toBe(true);
  await page.keyboard.press('Home');
  await expect.poll(() => view.locator('.presentation-stage h1').textContent()).toBe('One');
  // The deck's own layout: a slim toolbar, a bounded stage and round controls in the corner.
  const layout = await view.evaluate((dialog) => {
    const box = (selector: string) => dialog.querySelector(selector)!.getBoundingClientRect();
    const controls = box('.presentation-controls');
    const previous = dialog.querySelector('.presentation-previous')!;
    return {
      toolbar: box('.presentation-toolbar').height,
      close: [box('.presentation-close').width, box('.presentation-close').height],
      closeAtRight: Math.round(innerWidth - box('.presentation-close').right) <= 12,
      counterCentred: Math.abs((box('.presentation-counter').left + box('.presentation-counter').right) / 2 - innerWidth / 2) < 2,
      article: box('.presentation-stage > article').width,
      controlsCorner: [Math.round(innerWidth - controls.right), Math.round(innerHeight - controls.bottom)],
      previous: [box('.presentation-previous').width, getComputedStyle(previous).borderRadius, getComputedStyle(previous).opacity],
      headingLarger: parseFloat(getComputedStyle(dialog.querySelector('.presentation-stage h1')!).fontSize) >= 48,
    };
  });
  const { article, ...fixed } = layout;
  expect(article).toBeGreaterThan(300);
  expect(article).toBeLessThanOrEqual(1050);
  expect(fixed).toEqual({
    toolbar: 44,
    close: [28, 28],
    closeAtRight: true,
    counterCentred: true,
    controlsCorner: [18, 18],
    previous: [42, '50%', '0.35'],
    headingLarger: true,
  });
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('#presentation-view').count()).toBe(0);
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('opener');
  expect(errors).toEqual([]);
});

test('a question asked during a presentation ends it and is the topmost element at each of its buttons', async () => {
  await page.evaluate(() => (window as unknown as FixtureWindow).renderFixture.present('# One\n\n---\n\n# Two'));
  await page.locator('#presentation-view').waitFor();
  await page.evaluate(() => (window as unknown as FixtureWindow).renderFixture.ask());
  await expect.poll(() => page.locator('#presentation-view').count()).toBe(0);
  const topmost = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('[data-choice]')]
      .filter((button) => !button.hidden)
      .map((button) => {
        const box = button.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('[data-choice]') === button;
      }),
  );
  expect(topmost.length).toBeGreaterThan(0);
  expect(topmost.every(Boolean)).toBe(true);
  await page.keyboard.press('Escape');
});

test('a slide draws its diagram without the source and styles tables, code and callouts as the article does, scaled to the slide', async () => {
  // Tall enough for the whole slide at its own size: a shorter window draws it smaller to fit.
  const viewport = page.viewportSize()!;
  await page.setViewportSize({ width: viewport.width, height: 2400 });
  await page.focus('#opener');
  const slide = [
    '# Harbour 港',
    '',
    '潮は正午に変わる[^tide]。',
    '',
    '| Berth | Ship |',
    '| --- | --- |',
    '| 1 | Heron |',
    '',
    '```py',
    'def tide(hour): return hour * 2',
    '```',
    '',
    '> [!note] Crane',
    '> Slow in wind.',
    '',
    '```mermaid',
    'graph LR; Quay-->Crane',
    '```',
    '',
    '# Next',
    '',
    '[^tide]: High water at noon.',
  ].join('\n');
  await page.evaluate((text) => (window as unknown as FixtureWindow).renderFixture.present(text), slide);
  const view = page.locator('#presentation-view');
  await view.locator('.presentation-stage .mermaid-rendered svg').waitFor();
  const seen = await view.evaluate((dialog) => {
    const article = dialog.querySelector('.presentation-stage > article')!;
    const style = (selector: string) => getComputedStyle(article.querySelector(selector)!);
    const size = (selector: string) => parseFloat(style(selector).fontSize);
    const visible = (element: Element) => element.checkVisibility() && element.getBoundingClientRect().height > 0;
    return {
      sourceShown: [...article.querySelectorAll('.mermaid-source, .mermaid-status')].some(visible),
      sourceText: [...article.querySelectorAll('*')].some((element) => visible(element) && !element.closest('svg') && [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent!.includes('-->'))),
      cell: [style('td').borderTopWidth, style('td').borderTopStyle, style('th').backgroundColor !== 'rgba(0, 0, 0, 0)'],
      code: [style('pre').backgroundColor !== 'rgba(0, 0, 0, 0)', style('pre code').fontFamily.includes('monospace'), style('pre').paddingTop !== '0px'],
      callout: [style('.callout').borderLeftWidth, style('.callout').borderLeftStyle, style('.callout-title').fontWeight],
      // The slide's text is larger than an article's 16 pixels, and its code and tables follow it.
      scaled: size('p') > 16 && size('pre') >= size('p') * 0.8 && size('td') === size('p'),
      codeColoured: style('pre .hljs-keyword').color !== style('pre code').color,
      // The drawing is enlarged from the size the diagram library gave it, to the slide's width or height.
      diagramEnlarged: (() => {
        const svg = article.querySelector<SVGSVGElement>('.mermaid-rendered svg')!;
        const box = svg.getBoundingClientRect();
        const drawn = svg.viewBox.baseVal;
        return Math.min(box.width / drawn.width, box.height / drawn.height) > 1.5;
      })(),
      footnote: [article.querySelector('.footnotes')?.textContent?.includes('High water at noon.'), article.textContent!.includes('[^tide]')],
    };
  });
  expect(seen).toEqual({
    sourceShown: false,
    sourceText: false,
    cell: ['1px', 'solid', true],
    code: [true, true, true],
    callout: ['4px', 'solid', '700'],
    scaled: true,
    codeColoured: true,
    diagramEnlarged: true,
    footnote: [true, false],
  });
  // Japanese text is drawn with a font that has it: missing glyphs would all be the same empty box.
  const sameGlyphs = await view.evaluate((dialog) => {
    const paragraph = getComputedStyle(dialog.querySelector('.presentation-stage p')!);
    const drawn = (glyph: string) => {
      const context = document.createElement('canvas').getContext('2d')!;
      context.font = `48px ${paragraph.fontFamily}`;
      context.fillText(glyph, 0, 48);
      return context.getImageData(0, 0, 64, 64).data.join();
    };
    return drawn('潮') === drawn('正');
  });
  expect(sameGlyphs).toBe(false);
  await page.screenshot({ path: resolve(__dirname, '../../build/e2e-render/slide.png') });
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('#presentation-view').count()).toBe(0);
  await page.setViewportSize(viewport);
  expect(errors).toEqual([]);
});
