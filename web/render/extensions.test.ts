import MarkdownIt from 'markdown-it';
import { describe, expect, test } from 'vitest';
import { createMarkdownRenderEnv, type MarkdownRenderEnvOptions } from './render-env';
import { installMarkdownExtensions } from './extensions';
import { renderBibliography } from './citation';
import { isDiagramFence } from './diagram-fence';
import { wikiTargetToHtmlHref } from './wiki-link';

const md = installMarkdownExtensions(new MarkdownIt({ html: false }));

function render(markdown: string, options: MarkdownRenderEnvOptions = {}) {
  const env = createMarkdownRenderEnv(options);
  const html = md.render(markdown, env);
  return { html, env, page: Object.assign(document.createElement('div'), { innerHTML: html }) };
}

describe('wiki links', () => {
  test.each([
    ['[[Notes/Plan#Next Steps|the plan]]', 'Notes/Plan.html#next-steps', 'the plan'],
    ['[[#Intro]]', '#intro', 'Intro'],
    ['[[My Note]]', 'My%20Note.html', 'My Note'],
    ['[[docs\\Guide.MD]]', 'docs/Guide.html', 'docs\\Guide.MD'],
    ['[[report.pdf]]', 'report.pdf', 'report.pdf'],
    ['[[v1.2 notes]]', 'v1.2%20notes.html', 'v1.2 notes'],
    ['[[Plan| ]]', 'Plan.html', 'Plan'],
    ['[[Reisen/Über Älpler#Café]]', 'Reisen/%C3%9Cber%20%C3%84lpler.html#caf%C3%A9', 'Reisen/Über Älpler'],
    ['[[100% sure]]', '100%25%20sure.html', '100% sure'],
  ])('%s links to %s labelled %s', (source, href, label) => {
    const link = render(source).page.querySelector('a.wikilink')!;
    expect(link.getAttribute('href')).toBe(href);
    expect(link.textContent).toBe(label);
  });

  test.each(['[[a]b]]', '[[]]', '[[ |label]]', '[[a\nb]]', '[[open'])('%j is not a wiki link', (source) => {
    const { page } = render(source);
    expect(page.querySelector('.wikilink')).toBeNull();
  });

  test.each([
    ['javascript:alert(1)'],
    ['JaVaScRiPt:alert(1)'],
    ['java&#x73;cript:alert(1)'],
    ['java%73cript:alert(1)'],
    [' java\tscript:alert(1)'],
    ['data:text/html,x'],
    [''],
  ])('a resolver answering %j leaves the link unresolved', (address) => {
    const { page } = render('[[Target|<b>label</b>]]', { wikiLinkResolver: () => address });
    const span = page.querySelector('span.wikilink.wikilink-unresolved')!;
    expect(span.getAttribute('data-wikilink-target')).toBe('Target');
    expect(span.textContent).toBe('<b>label</b>');
    expect(page.querySelector('a, b')).toBeNull();
  });

  test('the resolver gets a copy of the link, and its http or relative answers are used', () => {
    const seen: unknown[] = [];
    const { page } = render('[[Plan#Goals|our plan]] [[Other]]', {
      wikiLinkResolver: (link) => {
        seen.push(link);
        link.target = 'changed';
        return link.path === 'Plan' ? 'https://example.org/plan#goals' : '../other.html';
      },
    });
    expect(seen[0]).toEqual({ target: 'changed', path: 'Plan', fragment: 'Goals', label: 'our plan' });
    expect([...page.querySelectorAll('a.wikilink')].map((a) => [a.getAttribute('href'), a.getAttribute('data-wikilink-target')])).toEqual([
      ['https://example.org/plan#goals', 'Plan#Goals'],
      ['../other.html', 'Other'],
    ]);
  });

  test('a resolver that throws leaves the link unresolved', () => {
    const { page } = render('[[Plan]]', { wikiLinkResolver: () => { throw new Error('no'); } });
    expect(page.querySelector('.wikilink-unresolved')?.textContent).toBe('Plan');
  });

  test('an environment without extension state renders with the default addresses', () => {
    expect(md.render('[[Plan]]', {})).toContain('href="Plan.html"');
  });

  test('wikiTargetToHtmlHref accepts bare target text', () => {
    expect(wikiTargetToHtmlHref('Notes/Plan#Next Steps')).toBe('Notes/Plan.html#next-steps');
    expect(wikiTargetToHtmlHref('#Café au lait!')).toBe('#caf%C3%A9-au-lait');
  });

  test('"\\|" parts target and label, in a table cell as outside one', () => {
    const { page } = render('| note | part |\n|---|---|\n| [[My Note\\|mine]] | [[Plan#Goals \\| goals]] |\n\nSee [[Other\\|the other]].');
    expect(page.querySelectorAll('td')).toHaveLength(2);
    expect([...page.querySelectorAll('a.wikilink')].map((a) => [a.getAttribute('href'), a.getAttribute('data-wikilink-target'), a.textContent])).toEqual([
      ['My%20Note.html', 'My Note', 'mine'],
      ['Plan.html#goals', 'Plan#Goals', 'goals'],
      ['Other.html', 'Other', 'the other'],
    ]);
  });
});

describe('wiki embeds', () => {
  test.each([
    ['![[photo.jpg|200]]', 'photo.jpg', 'photo.jpg', '200'],
    ['![[media/My Photo.PNG]]', 'media/My%20Photo.PNG', 'My Photo.PNG', null],
    ['![[shots\\a.webp|The view]]', 'shots/a.webp', 'The view', null],
    ['| a |\n|---|\n| ![[pic.gif\\|120]] |', 'pic.gif', 'pic.gif', '120'],
  ])('%j shows the picture beside the document', (source, src, alt, width) => {
    const { html, page } = render(source);
    const picture = page.querySelector('img')!;
    expect([picture.getAttribute('src'), picture.getAttribute('alt'), picture.getAttribute('width')]).toEqual([src, alt, width]);
    expect(html).not.toContain('!');
  });

  // A note renamed with link updates keeps the words its embeds showed as their labels.
  test('other embeds link to their target, labelled with their words or else the target', () => {
    const { page } = render('![[Meeting notes#Plan|summary]] ![[Meeting notes#Plan]] ![[report.pdf|200]] ![[javascript:alert(1).png]]');
    expect(page.querySelector('img')).toBeNull();
    expect(page.textContent?.trim()).toBe('summary Meeting notes#Plan report.pdf javascript:alert(1).png');
    expect([...page.querySelectorAll('a.wikilink')].map((a) => a.getAttribute('href'))).toEqual(['Meeting%20notes.html#plan', 'Meeting%20notes.html#plan', 'report.pdf']);
    expect(page.querySelector('span.wikilink-unresolved')?.getAttribute('data-wikilink-target')).toBe('javascript:alert(1).png');
  });
});

describe('citations', () => {
  const bibliography = `@book{doe2020, author = {Doe, Jane}, title = {A Book}, year = 2020}`;

  test('known keys are numbered and linked, unknown keys shown as missing', () => {
    const { page } = render('See [@doe2020; @roe2021].', { bibliography });
    const citation = page.querySelector('span.citation')!;
    expect(citation.textContent).toBe('[1, @roe2021]');
    const anchor = citation.querySelector('a')!;
    expect(anchor.id).toMatch(/^cite-doe2020-[0-9a-z]+-1$/);
    expect(anchor.getAttribute('href')).toBe(`#ref-${anchor.id.slice(5, -2)}`);
    expect(anchor.getAttribute('aria-label')).toBe('Citation 1: doe2020');
    expect(citation.querySelector('.citation-missing')?.getAttribute('data-cite-key')).toBe('roe2021');
  });

  test('two citations of one key give two anchors and two back-links in the bibliography', () => {
    const { env, page } = render('[@doe2020] and again [@doe2020]', { bibliography, bibliographyTitle: 'Works <cited>' });
    const ids = [...page.querySelectorAll('.citation a')].map((a) => a.id);
    expect(ids.map((id) => id.slice(-2))).toEqual(['-1', '-2']);
    const section = Object.assign(document.createElement('div'), { innerHTML: renderBibliography(env) });
    expect(section.querySelector('h2#references-heading')?.textContent).toBe('Works <cited>');
    const item = section.querySelector('section.bibliography[aria-labelledby="references-heading"] ol > li')!;
    expect(item.id).toBe(`ref-${ids[0].slice(5, -2)}`);
    expect([...item.querySelectorAll('a.citation-backref')].map((a) => [a.getAttribute('href'), a.getAttribute('aria-label')])).toEqual([
      [`#${ids[0]}`, 'Back to citation 1'],
      [`#${ids[1]}`, 'Back to citation 2'],
    ]);
    expect(item.textContent).toBe('Jane Doe. A Book. 2020. ↩ ↩');
  });

  test('numbers follow the order of first citation', () => {
    const { page } = render('[@b] [@a] [@b]', { bibliography: '@misc{a, title={A}} @misc{b, title={B}}' });
    expect([...page.querySelectorAll('.citation a')].map((a) => a.textContent)).toEqual(['1', '2', '1']);
  });

  test('nothing known cited gives no bibliography section', () => {
    const { env } = render('[@nobody]', { bibliography });
    expect(renderBibliography(env)).toBe('');
  });

  test.each(['[@doe2020 extra]', '[@]', '[@doe2020;]', '[@doe\n2020]'])('%j is not a citation', (source) => {
    expect(render(source, { bibliography }).page.querySelector('.citation')).toBeNull();
  });

  test('citation slugs keep keys with special characters apart', () => {
    const { page } = render('[@Doe:2020] [@doe-2020] [@Ünï]', { bibliography: '@misc{Doe:2020,title={x}} @misc{doe-2020,title={y}} @misc{Ünï,title={z}}' });
    const ids = [...page.querySelectorAll('.citation a')].map((a) => a.id);
    expect(ids[0]).toMatch(/^cite-doe-2020-[0-9a-z]+-1$/);
    expect(ids[1]).toMatch(/^cite-doe-2020-[0-9a-z]+-1$/);
    expect(ids[0]).not.toBe(ids[1]);
    expect(ids[2]).toMatch(/^cite-n-[0-9a-z]+-1$/);
  });
});

describe('callouts', () => {
  test('a collapsible callout with a title and more lines becomes a closed details element', () => {
    const { page } = render('> [!warning]- Careful\n> more *lines*\n>\n> second paragraph');
    const details = page.querySelector('details')!;
    expect(details.className).toBe('callout callout-warning');
    expect(details.getAttribute('data-callout')).toBe('warning');
    expect(details.hasAttribute('open')).toBe(false);
    expect(details.querySelector('summary')?.textContent).toBe('Careful');
    expect(details.querySelector('p em')?.textContent).toBe('lines');
    expect([...details.querySelectorAll('p')].map((p) => p.textContent)).toEqual(['more lines', 'second paragraph']);
    expect(page.querySelector('blockquote')).toBeNull();
  });

  test.each([
    ['> [!tip]', 'aside', 'Tip', null],
    ['> [!NOTE]+', 'details', 'Note', ''],
    ['> [!read-me_first]', 'aside', 'Read Me First', null],
  ])('%j becomes %s titled %s', (source, tag, title, open) => {
    const box = render(source).page.querySelector('.callout')!;
    expect(box.tagName.toLowerCase()).toBe(tag);
    expect(box.querySelector('summary, p.callout-title')?.textContent).toBe(title);
    expect(box.getAttribute('open')).toBe(open);
    if (tag === 'aside') expect(box.getAttribute('role')).toBe('note');
    expect(box.querySelectorAll('p:not(.callout-title)')).toHaveLength(0);
  });

  test('markup in a title is shown as text', () => {
    const { page } = render('> [!note] <img src=x onerror=alert(1)> **bold**\n> body');
    const title = page.querySelector('p.callout-title')!;
    expect(title.textContent).toBe('<img src=x onerror=alert(1)> **bold**');
    expect(page.querySelector('img, strong')).toBeNull();
  });

  test.each(['> [!1tip]', '> text [!tip]', '> [!' + 'a'.repeat(33) + ']', '[!tip] outside a quote'])('%j stays as it is', (source) => {
    expect(render(source).page.querySelector('.callout')).toBeNull();
  });

  test('callouts nest and close in the right place', () => {
    const { page } = render('> [!note] Outer\n> > [!tip] Inner\n> > inner text\n>\n> outer text\n\nafter');
    const outer = page.querySelector('aside.callout-note')!;
    expect(outer.querySelector('aside.callout-tip p:not(.callout-title)')?.textContent).toBe('inner text');
    expect(outer.lastElementChild?.textContent).toBe('outer text');
    expect(page.lastElementChild?.textContent).toBe('after');
  });
});

describe('diagram fences', () => {
  test.each([
    ['mermaid', true],
    ['  MerMaid  ', true],
    ['mermaid theme=dark', true],
    ['mermaid\ttitle', true],
    ['mermaidjs', false],
    ['js mermaid', false],
    ['', false],
  ])('info %j is a diagram: %s', (info, expected) => {
    expect(isDiagramFence(info)).toBe(expected);
  });

  test('a diagram fence renders as a pending placeholder holding its escaped source', () => {
    const { page } = render('```mermaid title\ngraph TD; A-->B["<b>"]\n```\n\n```js\nx\n```');
    const figure = page.querySelector('figure.mermaid-diagram')!;
    expect(figure.getAttribute('data-brindlemar-mermaid')).toBe('pending');
    const id = figure.getAttribute('data-mermaid-id')!;
    expect(id).toMatch(/^mermaid-0-[0-9a-z]+$/);
    const output = figure.querySelector('div.mermaid-output')!;
    expect([output.id, output.getAttribute('role'), output.getAttribute('aria-label')]).toEqual([id, 'img', 'Diagram preview']);
    expect(figure.querySelector('pre.mermaid-source > code')?.textContent).toBe('graph TD; A-->B["<b>"]\n');
    expect(figure.querySelector('figcaption.mermaid-status')?.textContent).toBe('Diagram source');
    expect(page.querySelector('b')).toBeNull();
    expect(page.querySelector('pre:not(.mermaid-source) code.language-js')).not.toBeNull();
  });
});
