import { describe, expect, test, vi } from 'vitest';
import { loadFenceLanguages, renderArticle } from './article';
import { buildExportHTML, buildPrintParts, containsMath, KATEX_CSS_PLACEHOLDER, makePortableExport, shouldEmbedLocalImages } from './export-html';
import { isDarkBackground, resolveHtmlExportTheme } from './export-theme';
import { inlineKatexCss } from './katex-css';

// Vitest hands stylesheets over as empty text; these give the modules the
// real files, as the build does.
const realFile = vi.hoisted(() => async (specifier: string) => {
  const { readFileSync } = await import('node:fs');
  const { createRequire } = await import('node:module');
  return { default: readFileSync(createRequire(import.meta.url).resolve(specifier), 'utf8') };
});
vi.mock('katex-export/dist/katex.min.css?raw', () => realFile('katex-export/dist/katex.min.css'));
vi.mock('highlight.js/styles/github.min.css?raw', () => realFile('highlight.js/styles/github.min.css'));
vi.mock('highlight.js/styles/github-dark.min.css?raw', () => realFile('highlight.js/styles/github-dark.min.css'));

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('article', () => {
  test('a paragraph holding only [toc] becomes the table of contents', () => {
    const article = parse(renderArticle('---\ntitle: x\n---\n [TOC] \n\n## Intro <b>\n\n### Café `code`\n\ntext about [toc] here\n\n## Intro <b>\n'));
    const toc = article.querySelector('nav.toc[aria-label="Table of contents"]')!;
    expect([...toc.querySelectorAll('li')].map((li) => [li.getAttribute('style'), li.querySelector('a')?.getAttribute('href'), li.textContent]))
      .toEqual([
        ['margin-left: 0em', '#intro-b', 'Intro <b>'],
        ['margin-left: 1em', '#café-code', 'Café code'],
        ['margin-left: 0em', '#intro-b-1', 'Intro <b>'],
      ]);
    expect(article.querySelectorAll('nav.toc')).toHaveLength(1);
    expect(article.body.textContent).toContain('text about [toc] here');
    expect(article.querySelector('h3')?.id).toBe('café-code');
    expect(article.body.textContent).not.toContain('title: x');
  });

  test('[toc] in a document without headings leaves nothing behind', () => {
    expect(renderArticle('[toc]\n\ntext').trim()).toBe('<p dir="auto">text</p>');
  });

  test('raw HTML is text; links, typography, task lists, footnotes and math render', () => {
    const html = renderArticle('<script>alert(1)</script>\n\n"Quote" -- https://example.org\n\n- [x] done\n\nNote[^1] and $e^x$\n\n[^1]: here\n');
    const article = parse(html);
    expect(article.querySelector('script')).toBeNull();
    expect(article.body.textContent).toContain('<script>alert(1)</script>');
    expect(article.body.textContent).toContain('“Quote” –');
    expect(article.querySelector('a[href="https://example.org"]')).not.toBeNull();
    expect(article.querySelector('li.task-list-item label input[type="checkbox"][checked]')).not.toBeNull();
    expect(article.querySelector('.footnotes li#fn1')).not.toBeNull();
    expect(article.querySelector('.katex annotation')?.textContent).toBe('e^x');
  });

  test.each([
    ['a tag in a paragraph', 'Wrap it in <div class="x"> -- "then" close it.', 'Wrap it in <div class="x"> – “then” close it.'],
    ['a block of HTML', '<div class="note" title=\'a -- b\'>\n*kept*\n</div>', '<div class="note" title=\'a -- b\'>\nkept\n</div>'],
    ['a comment', 'before <!-- "draft" --> after', 'before <!-- "draft" --> after'],
  ])('HTML written in a note (%s) shows as written, its quotes straight, the text around it typeset', (_, markdown, text) => {
    const article = parse(renderArticle(markdown));
    expect(article.querySelector('div.x, div.note')).toBeNull();
    expect(article.body.textContent!.trim()).toBe(text);
  });

  test('math is bounded in size and in macro expansion', () => {
    const huge = parse(renderArticle('$\\rule{10000em}{10000em}$'));
    const rule = huge.querySelector<HTMLElement>('.katex-html .rule')!;
    expect([rule.style.borderRightWidth, rule.style.borderTopWidth]).toEqual(['20em', '20em']);
    // 10 × 60 expansions: within the library's default of 1000, past ours.
    const tens = `\\def\\a{x}\\def\\b{${'\\a'.repeat(10)}}${'\\b'.repeat(60)}`;
    const expanded = parse(renderArticle(`$${tens}$`));
    expect(expanded.querySelector('.katex')).toBeNull();
    expect(expanded.querySelector('.katex-error')).not.toBeNull();
  });

  test.each([
    ['a line opening with a formula that text follows', '$$E = mc^2$$ and $a^2$\n\n## After\n', ['E = mc^2', 'a^2']],
    ['a line holding only a formula', '$$x$$\n\n## After\n', ['x']],
    ['a formula across lines', '$$\nx\n$$\n\n## After\n', ['x']],
  ])('%s is drawn and the text after it stays', (_case, markdown, formulas) => {
    const article = parse(renderArticle(markdown));
    expect([...article.querySelectorAll('.katex annotation')].map((annotation) => annotation.textContent?.trim())).toEqual(formulas);
    expect(article.querySelector('h2')?.textContent).toBe('After');
  });

  test('code is highlighted for known languages once loaded and escaped otherwise', async () => {
    const markdown = '```python\ndef f(): pass\n```\n\n```nolang\n<b>x</b>\n```';
    await loadFenceLanguages(markdown);
    const article = parse(renderArticle(markdown));
    const [known, unknown] = article.querySelectorAll('pre.hljs > code');
    expect(known.querySelector('.hljs-keyword')?.textContent).toBe('def');
    expect(unknown.innerHTML).toBe('&lt;b&gt;x&lt;/b&gt;\n');
  });

  test('the bibliography is appended unless turned off', () => {
    const bibliography = '@misc{k, title = {T}}';
    expect(renderArticle('[@k]', { bibliography })).toContain('<section class="bibliography"');
    expect(renderArticle('[@k]', { bibliography, appendBibliography: false })).not.toContain('bibliography');
  });
});

describe('themes', () => {
  test.each([
    ['#17151f', true],
    ['#222222', true],
    ['#808080', false],
    ['#ffffff', false],
    ['#FBF6EB', false],
    ['black', false],
    ['#000', false],
  ])('%s is dark: %s', (color, dark) => {
    expect(isDarkBackground(color)).toBe(dark);
  });

  test('appearances override the caller, which overrides the defaults', () => {
    expect(resolveHtmlExportTheme(null, { bg: '#222222', fontSize: 18, accent: undefined })).toMatchObject({ bg: '#222222', fontSize: 18, accent: '#0969da' });
    expect(resolveHtmlExportTheme('paper', { bg: '#222222', fontSize: 18 })).toMatchObject({ bg: '#fbf6eb', fontSize: 18, maxWidth: '44rem' });
    expect(() => resolveHtmlExportTheme('toString')).toThrow('Unsupported HTML appearance: toString');
  });
});

describe('exported page', () => {
  test.each([
    ['dark appearance', { theme: 'dark' }, 'dark'],
    ['a custom dark background', { themeVars: { bg: '#222222' } }, 'dark'],
    ['the defaults', {}, 'light'],
  ])('%s gives color-scheme %s and the matching highlight theme', (_name, options, scheme) => {
    const html = buildExportHTML('# Hi', options);
    expect(html).toContain(`:root { color-scheme: ${scheme}; }`);
    // The dark GitHub theme paints code on #0d1117, the light one on #fff.
    expect(html.includes('#0d1117')).toBe(scheme === 'dark');
  });

  test('page head, title escaping, appearance marker and the article', () => {
    const html = buildExportHTML('Body [[Note]]', { title: 'A </title><script>', theme: 'minimal' });
    expect(html.split('\n').slice(0, 6)).toEqual([
      '<!DOCTYPE html>',
      '<html data-brindlemar-appearance="minimal">',
      '<head>',
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      '<title>A &lt;/title&gt;&lt;script&gt;</title>',
    ]);
    const page = parse(html);
    expect(page.title).toBe('A </title><script>');
    expect(page.querySelector('article p a.wikilink')?.getAttribute('href')).toBe('Note.html');
    expect(buildExportHTML('x')).toContain('<title>Untitled</title>');
  });

  test('code in two languages (one embedding two more) and math export as before; an unknown language is plain code', async () => {
    const { readFileSync } = await import('node:fs');
    const fixture = (name: string) => readFileSync(`${__dirname}/fixtures/${name}`, 'utf8');
    const markdown = fixture('code-and-math.md');
    await loadFenceLanguages(markdown);
    expect(buildExportHTML(markdown, { title: 'Code and math' })).toBe(fixture('code-and-math.html'));
  });

  test('theme values cannot close the style element', () => {
    const html = buildExportHTML('x', { themeVars: { font: 'serif</STYLE><script>alert(1)</script>' } });
    expect(parse(html).querySelector('script')).toBeNull();
    expect(html).toContain('serif<\\/style>');
  });

  test.each([
    ['no dollar sign', 'plain text', false],
    ['a price pair on two lines', 'costs $5\nand $6', false],
    ['inline math', 'where $x$ is', true],
    ['display math across lines', '$$\na^2\n$$', true],
  ])('%s: KaTeX placeholder %s', (_name, markdown, expected) => {
    expect(containsMath(markdown)).toBe(expected);
    expect(buildExportHTML(markdown).includes(KATEX_CSS_PLACEHOLDER)).toBe(expected);
  });

  test('print parts force a white page and follow the background setting', () => {
    const parts = buildPrintParts('# T', { themeVars: { bg: '#000000', text: '#eeeeee', accent: '#ff0000' }, printBackground: false });
    expect(parts.title).toBe('Untitled');
    expect(parts.printBackground).toBe(false);
    expect(parts.article).toContain('<h1');
    expect(parts.css).toContain('background: #ffffff; color: #1f2328;');
    expect(parts.css).toContain('color: #ff0000');
    expect(parts.css).toContain('background: transparent !important');
    expect(buildPrintParts('x').css).toContain('print-color-adjust: exact');
  });
});

describe('portable export', () => {
  test('the KaTeX stylesheet has every font inlined as WOFF2, each face with its own file', async () => {
    const css = await inlineKatexCss();
    const faces = css.match(/@font-face\s*\{[^}]*\}/g) ?? [];
    expect(faces).toHaveLength(20);
    const inlined = faces.map((face) => /src:url\(data:font\/woff2;base64,([A-Za-z0-9+/=]+)\) format\("woff2"\)[;}]/.exec(face)?.[1]);
    const { readFileSync, readdirSync } = await import('node:fs');
    const { dirname } = await import('node:path');
    const { createRequire } = await import('node:module');
    const fonts = `${dirname(createRequire(import.meta.url).resolve('katex-export/dist/katex.min.css'))}/fonts`;
    const files = readdirSync(fonts).filter((name) => name.endsWith('.woff2'));
    expect(new Set(inlined)).toEqual(new Set(files.map((name) => readFileSync(`${fonts}/${name}`).toString('base64'))));
    expect(css).not.toMatch(/url\(fonts\//);
  });

  test('math pages get the stylesheet in place of the placeholder; others get none', async () => {
    const withMath = await makePortableExport(buildExportHTML('$x$'));
    expect(withMath.html).toContain('<style data-brindlemar-portable-math>\n@font-face');
    expect(withMath.html).not.toContain(KATEX_CSS_PLACEHOLDER);
    const without = await makePortableExport(buildExportHTML('no math'));
    expect(without.html).not.toContain('data-brindlemar-portable-math');
    expect(without).toMatchObject({ embeddedImages: 0, skippedImages: 0 });
  });

  test('a picture that cannot be read is its description or name as text, and counted', async () => {
    const html = buildExportHTML('![[Engelbart.jpg|120]] ![[Missing.png]] ![[Gone.png|The view]] ![written](gone.png)');
    const result = await makePortableExport(html, { embedImage: async (reference) => (reference === 'Engelbart.jpg' ? 'data:image/jpeg;base64,QQ==' : null) });
    const article = parse(result.html).querySelector('article p')!;
    expect(article.textContent).toBe(' Missing.png The view written');
    expect([...article.querySelectorAll('img')].map((image) => `${image.getAttribute('src')} ${image.getAttribute('width')}`)).toEqual([
      'data:image/jpeg;base64,QQ== 120',
    ]);
    expect([result.embeddedImages, result.skippedImages]).toEqual([1, 3]);
  });

  test('local images are embedded when the reader answers, skipped otherwise', async () => {
    const html = buildExportHTML([
      '![a](img/a.png)', '![b](missing.png)', '![c](broken.png)', '![d](not-data.png)',
      '![e](https://example.org/e.png)', '![f](data:image/png;base64,AA)', '![g](#frag)',
    ].join('\n\n'));
    const asked: string[] = [];
    const result = await makePortableExport(html, {
      embedImage: async (reference) => {
        asked.push(reference);
        if (reference === 'img/a.png') return 'data:image/png;base64,QQ==';
        if (reference === 'broken.png') throw new Error('unreadable');
        if (reference === 'not-data.png') return 'https://elsewhere.example/x.png';
        return null;
      },
    });
    expect(asked).toEqual(['img/a.png', 'missing.png', 'broken.png', 'not-data.png']);
    expect([result.embeddedImages, result.skippedImages]).toEqual([1, 3]);
    expect(result.html.startsWith('<!doctype html>\n<html>')).toBe(true);
    expect([...parse(result.html).querySelectorAll('img')].map((img) => img.getAttribute('src'))).toEqual([
      'data:image/png;base64,QQ==', 'https://example.org/e.png', 'data:image/png;base64,AA', '#frag',
    ]);
  });

  test.each([
    [null, true],
    [{}, true],
    [{ html: { selfContained: true } }, true],
    [{ html: { selfContained: false } }, false],
  ])('profile %j embeds local images: %s', (profile, expected) => {
    expect(shouldEmbedLocalImages(profile)).toBe(expected);
  });
});
