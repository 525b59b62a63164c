import { describe, expect, it } from 'vitest';
import { renderArticle } from '../render/article';
import { buildStaticSiteBundle, type StaticSiteInput } from './site-bundle';
import { checkDiagramReadiness } from './site-diagrams';
import { siteHtmlPage } from './site-page';
import { checkSiteWebPath, relativeSitePath, resolveSitePath } from './site-paths';

/** A renderer that shows what it was given: the Markdown, the title and each wiki link's address. */
const echo: StaticSiteInput['renderMarkdown'] = (markdown, { title, wikiLinkResolver }) => {
  const wiki = [...markdown.matchAll(/\[\[([^\]|#]*)(?:#([^\]|]*))?\]\]/g)].map(([, path, fragment = '']) => wikiLinkResolver({ target: path, path, fragment, label: path }));
  return { body: `${title}|${markdown}|${wiki.join(',')}`, styles: 'p{}' };
};
const page = (path: string, markdown = '') => ({ path, markdown });
const build = (markdownFiles: StaticSiteInput['markdownFiles'], more: Partial<StaticSiteInput> = {}) => buildStaticSiteBundle({ markdownFiles, renderMarkdown: echo, ...more });
const bodyOf = (html: string) => html.slice(html.indexOf('<body>') + 6, html.indexOf('</body>'));

describe('site paths', () => {
  it.each([
    ['notes/a b.md', 'Markdown path', null],
    ['notes/a%20b.md', 'Markdown path', null],
    ['100%.md', 'Markdown path', null],
    ['/abs.md', 'Markdown path', 'Markdown path must be a relative web path'],
    ['C:x.md', 'Asset path', 'Asset path must be a relative web path'],
    ['a\\b.md', undefined, 'Bundle path must be a relative web path'],
    ['a%E0.md', undefined, 'Bundle path contains invalid URL encoding'],
    ['a%3Fb.md', undefined, 'Bundle path contains unsafe characters'],
    ['a;b.md', undefined, 'Bundle path contains unsafe characters'],
    ['a/%2E%2E/b.md', undefined, 'Bundle path must not traverse folders'],
    ['a//b.md', undefined, 'Bundle path must not traverse folders'],
    ['x'.repeat(1025), undefined, 'Bundle path is invalid'],
  ])('%s', (path, field, message) => {
    if (message === null) expect(checkSiteWebPath(path, field)).toBe(path);
    else expect(() => checkSiteWebPath(path, field)).toThrow(new Error(message));
  });

  it.each([
    ['', 'a.html', 'a.html'],
    ['notes', 'notes/index.html', 'index.html'],
    ['notes/deep', 'img/a.png', '../../img/a.png'],
    ['notes', 'notes/sub/a.html', 'sub/a.html'],
    ['a/b', 'a/c/d.html', '../c/d.html'],
  ])('from %j to %j is %j', (folder, target, relative) => {
    expect(relativeSitePath(folder, target)).toBe(relative);
  });

  it('resolves against a folder and stops at the root', () => {
    expect(resolveSitePath('notes/deep', '.././/x.md')).toBe('notes/x.md');
    expect(resolveSitePath('notes', '../../x.md')).toBeNull();
  });
});

describe('building a site', () => {
  it('links pages across folders as the workspace index does: beside the page first, else by the one page of that name', async () => {
    const bundle = await build([
      page('A/page.md', '[[Target note]] [[Shared]] [[B/Shared#Part Two]] [t](../B/Target%20note.md) [bare](../B/Target%20note#top)'),
      page('A/Shared.md'),
      page('B/Shared.md'),
      page('B/Target note.md', '[[page]] [[Shared]] [back](../A/page.md)'),
    ]);
    const body = (path: string) => bodyOf(bundle.files.find((file) => file.path === path)!.content as string).split('|').slice(1).join('|');
    expect(body('A/page.html')).toBe(
      '[[Target note]] [[Shared]] [[B/Shared#Part Two]] [t](../B/Target%20note.html) [bare](../B/Target%20note.html#top)|../B/Target%20note.html,Shared.html,../B/Shared.html#part-two',
    );
    expect(body('B/Target note.html')).toBe('[[page]] [[Shared]] [back](../A/page.html)|../A/page.html,Shared.html');
  });

  it.each([
    ['A/page.md', 'Über uns', '', '../B/%C3%9Cber%20uns.html'],
    ['page.md', 'B/Über uns', 'Wer wir sind', 'B/%C3%9Cber%20uns.html#wer-wir-sind'],
    ['A/deep/page.md', 'Top', '', '../../Top.html'],
    ['A/deep/page.md', '100% sure', '', '../../100%25%20sure.html'],
    // A note the site does not hold keeps the address a single page's export gives it.
    ['A/deep/page.md', 'Reisen/Älpler', '', 'Reisen/%C3%84lpler.html'],
  ])('a wiki link in %s to [[%s#%s]] goes to %s, relative to the page and escaped', async (from, path, fragment, address) => {
    const site = ['A/page.md', 'A/deep/page.md', 'page.md', 'B/Über uns.md', 'Top.md', '100% sure.md'].map((name) => page(name));
    let found: string | null | undefined;
    await build(site, {
      renderMarkdown: (_markdown, { sourcePath, wikiLinkResolver }) => {
        if (sourcePath === from) found = wikiLinkResolver({ target: path, path, fragment, label: path });
        return { body: '', styles: '' };
      },
    });
    expect(found).toBe(address);
  });

  it('names pages, retargets links, titles pages and writes the manifest', async () => {
    const bundle = await build(
      [
        page('notes/guide.md', 'See [intro](README.md#intro), [[README#Set Up]], [[missing]] and ![logo](img/logo.png).'),
        { path: 'notes/README.md', markdown: '---\ntitle: x\n---\n# Notes home\ntext', title: null },
        { path: 'notes/my page.md', markdown: 'no heading', title: ' Mine ' },
      ],
      { assets: [{ path: 'notes/img/logo.png', data: new Uint8Array([1, 2]), mime: 'image/png' }, { path: 'style.css' }], site: { canonicalBase: 'https://example.org/docs', language: 'fr-CA' } },
    );
    expect(bundle.files.map((file) => [file.path, file.mime])).toEqual([
      ['notes/guide.html', 'text/html; charset=utf-8'],
      ['notes/img/logo.png', 'image/png'],
      ['notes/index.html', 'text/html; charset=utf-8'],
      ['notes/my page.html', 'text/html; charset=utf-8'],
      ['style.css', 'application/octet-stream'],
    ]);
    const [guide, logo, home, mine, style] = bundle.files;
    expect(bodyOf(guide.content as string)).toBe('guide|See [intro](index.html#intro), [[README#Set Up]], [[missing]] and ![logo](img/logo.png).|index.html#set-up,missing.html');
    expect(bodyOf(home.content as string).startsWith('Notes home|')).toBe(true);
    expect(bodyOf(mine.content as string).startsWith('Mine|')).toBe(true);
    expect(mine.content).toContain('<link rel="canonical" href="https://example.org/docs/notes/my%20page.html">');
    expect(home.content).toContain('<html lang="fr-CA">');
    expect(logo.content).toEqual(new Uint8Array([1, 2]));
    expect(style.content).toBe('');
    expect(bundle.manifest).toEqual({
      version: 1,
      entry: 'notes/guide.html',
      pages: [
        { path: 'notes/guide.html', sourcePath: 'notes/guide.md' },
        { path: 'notes/index.html', sourcePath: 'notes/README.md' },
        { path: 'notes/my page.html', sourcePath: 'notes/my page.md' },
      ],
      files: bundle.files.map(({ path, mime }) => ({ path, mime })),
    });
  });

  it('links only to the pages and files it writes; a note it left out is text, outside addresses stay links', async () => {
    const bundle = await build(
      [
        page('notes/Plan.md', '[[Ideas]] [[Left out]] [gone](Left%20out.md) [up](../../etc/x.html) [logo](img/logo.png) [web](https://example.org/x) [top](#top)'),
        page('notes/Ideas.md', '[back](Plan.md#goals) [nowhere](Nowhere.html?q=1)'),
      ],
      {
        assets: [{ path: 'notes/img/logo.png', data: new Uint8Array([1]) }],
        renderMarkdown: (markdown, { wikiLinkResolver }) => ({ body: renderArticle(markdown, { wikiLinkResolver }), styles: '' }),
      },
    );
    const links = (path: string) => {
      const html = new DOMParser().parseFromString(bundle.files.find((file) => file.path === path)!.content as string, 'text/html');
      return { text: html.body.textContent!.trim(), hrefs: [...html.querySelectorAll('a')].map((link) => link.getAttribute('href')) };
    };
    expect(links('notes/Plan.html')).toEqual({ text: 'Ideas Left out gone up logo web top', hrefs: ['Ideas.html', 'img/logo.png', 'https://example.org/x', '#top'] });
    expect(links('notes/Ideas.html')).toEqual({ text: 'back nowhere', hrefs: ['Plan.html#goals'] });
  });

  it('enters at index.html, re-encodes an encoded space and leaves web and fragment links alone', async () => {
    const bundle = await build([page('index.md', '[a](my%20page.md) [w](https://example.org/a.md) [f](#top)'), page('my page.md')]);
    expect(bundle.manifest.entry).toBe('index.html');
    expect(bodyOf(bundle.files[0].content as string)).toBe('index|[a](my%20page.html) [w](https://example.org/a.md) [f](#top)|');
  });

  it('shows the escaped source when there is no renderer, and writes the page document exactly', async () => {
    const bundle = await buildStaticSiteBundle({ markdownFiles: [page('a.md', '# A & <b>')] });
    expect(bundle.files[0].content).toBe(
      '<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">' +
        '<meta name="referrer" content="strict-origin-when-cross-origin"><meta http-equiv="Content-Security-Policy" content="default-src &#39;none&#39;; ' +
        'img-src &#39;self&#39; data:; style-src &#39;self&#39; &#39;unsafe-inline&#39;; font-src &#39;self&#39; data:; media-src &#39;self&#39;; ' +
        'connect-src &#39;none&#39;; base-uri &#39;none&#39;; form-action &#39;none&#39;"><meta property="og:title" content="A &amp; &lt;b&gt;">' +
        '<title>A &amp; &lt;b&gt;</title><style>body{max-width:72rem;margin:2rem auto;padding:0 1rem;font:16px/1.6 system-ui,sans-serif}' +
        'pre{white-space:pre-wrap;overflow-wrap:anywhere}</style></head><body><article class="markdown-source"><pre># A &amp; &lt;b&gt;</pre></article></body></html>',
    );
  });

  it('keeps a closing style tag in the styles from ending the element', () => {
    const html = siteHtmlPage({ language: 'en', title: 't', canonical: null, body: '', styles: 'a{}</STYLE><script>x</script>' });
    expect(html).toContain('<style>a{}<\\/style><script>x</script></style>');
  });

  it.each([
    ['README.md with index.md', [page('README.md'), page('index.md')], []],
    ['one page twice', [page('a.md'), page('a.md')], []],
    ['a page used as a folder', [page('x.md')], [{ path: 'x.html/logo.png' }]],
    ['assets differing in case and form', [page('a.md')], [{ path: 'Caf\u00e9.png' }, { path: 'cafe\u0301.PNG' }]],
    ['a page and an asset', [page('a.md')], [{ path: 'A.html' }]],
  ])('refuses colliding paths: %s', async (_case, markdownFiles, assets) => {
    await expect(build(markdownFiles, { assets })).rejects.toThrow('Publishing paths collide');
  });

  it('lets x.md and x/index.md live side by side', async () => {
    expect((await build([page('x.md'), page('x/index.md')])).files.map((file) => file.path)).toEqual(['x.html', 'x/index.html']);
  });

  it.each([
    [{ markdownFiles: [] }, 'At least one Markdown file is required'],
    [{ markdownFiles: [page('a.md')], assets: {} }, 'Static publishing input is invalid'],
    [{ markdownFiles: [page('a.md')], renderMarkdown: 'html' }, 'Static publishing input is invalid'],
    [{ markdownFiles: [page('a.md')], site: { canonicalBase: 'not a url' } }, 'Canonical base must be a valid URL'],
    [{ markdownFiles: [page('a.md')], site: { canonicalBase: 'http://example.org/' } }, 'Canonical base must be a credential-free HTTPS URL'],
    [{ markdownFiles: [page('a.md')], site: { canonicalBase: 'https://me:pw@example.org/' } }, 'Canonical base must be a credential-free HTTPS URL'],
    [{ markdownFiles: [page('a.md')], site: { canonicalBase: 'https://example.org/?' } }, 'Canonical base must be a credential-free HTTPS URL'],
    [{ markdownFiles: [page('a.md')], site: { language: 'EN' } }, 'Site language is invalid'],
    [{ markdownFiles: [null] }, 'Markdown file is invalid'],
    [{ markdownFiles: [page('a.txt')] }, 'Markdown files need a supported Markdown extension'],
    [{ markdownFiles: [{ path: 'a.md', title: 't'.repeat(201) }] }, 'Page title is invalid'],
    [{ markdownFiles: [page('a.md')], assets: [7] }, 'Asset is invalid'],
    [{ markdownFiles: [page('a.md')], assets: [{ path: '../a.png' }] }, 'Asset path must not traverse folders'],
    [{ markdownFiles: [page('a.md')], renderMarkdown: () => ({ body: '<p>' }) }, 'Markdown renderer must return HTML and rendering styles'],
  ])('refuses %j', async (input, message) => {
    await expect(buildStaticSiteBundle(input as unknown as StaticSiteInput)).rejects.toThrow(new Error(message));
  });
});

describe('diagram readiness', () => {
  const files = [page('a.md', '```mermaid\ngraph TD\n```\n\n~~~ Mermaid \nx\n~~~\n\n```js\nx\n```'), page('b.md', '---\nx: 1\n---\n```mermaid\ny\n```'), page('c.md', 'none')];
  it.each([
    [[page('c.md')], {}, { ready: true, diagrams: [], pending: [], reason: null }],
    [files, {}, { ready: false, pending: ['a.md#mermaid-1', 'a.md#mermaid-2', 'b.md#mermaid-1'], reason: 'A diagram renderer is required for this export' }],
    [files, { rendererAvailable: true, renderedIds: ['a.md#mermaid-1', 'b.md#mermaid-1'] }, { ready: false, pending: ['a.md#mermaid-2'], reason: '1 diagram still need rendering' }],
    [files, { rendererAvailable: true, renderedIds: ['b.md#mermaid-1'] }, { ready: false, reason: '2 diagrams still need rendering' }],
    [files, { rendererAvailable: true, renderedIds: ['a.md#mermaid-1', 'a.md#mermaid-2', 'b.md#mermaid-1'] }, { ready: true, pending: [], reason: null }],
  ])('%#', (markdownFiles, options, expected) => {
    expect(checkDiagramReadiness(markdownFiles, options)).toMatchObject(expected);
  });

  it('checks page paths', () => {
    expect(() => checkDiagramReadiness([page('../a.md')])).toThrow('Markdown path must not traverse folders');
  });
});
