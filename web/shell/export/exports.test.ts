import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { lookupMessage, setInterfaceLanguage } from '../../i18n';
import * as render from '../../render';
import { createPrintMembers } from '../host/print-window';
import { decodeDataUrl } from './data-url';
import { withTableOfContents } from './html-export';
import { createDocumentExports, saveTextAs, type ExportedDocument, type ExportHost } from './index';
import { exportThemeVars, lineHeightRatio } from './theme-vars';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const KATEX_CSS = '.katex { font: normal 1.21em KaTeX_Main }';

interface Fixture {
  document?: Partial<ExportedDocument>;
  host?: Partial<ExportHost>;
  native?: boolean;
  openWindow?: () => Window | null;
}

/** Exports over a recording host whose print window members are the real ones (browser: a pop-up stub). */
function makeExports(fixture: Fixture = {}) {
  localStorage.clear();
  const flashes: string[] = [];
  const native = fixture.native ?? true;
  const invoke = vi.fn(async () => null);
  const printing = createPrintMembers({
    native,
    transport: { invoke },
    storage: localStorage,
    openWindow: fixture.openWindow ?? (() => ({ opener: window }) as unknown as Window),
    pageUrl: () => 'https://light.example/index.html',
    printPage: () => undefined,
  });
  const given = fixture.host ?? {};
  const host = {
    isNative: native,
    saveAsDialog: vi.fn<NonNullable<ExportHost['saveAsDialog']>>(given.saveAsDialog ?? (async (name) => `/out/${name}`)),
    writeFile: vi.fn<ExportHost['writeFile']>(given.writeFile ?? (async () => ({ ok: true }))),
    readAssetDataUrl: vi.fn<NonNullable<ExportHost['readAssetDataUrl']>>(given.readAssetDataUrl ?? (async () => ({ ok: true, dataUrl: PNG }))),
    openPrintWindow: vi.fn<ExportHost['openPrintWindow']>(printing.openPrintWindow),
    ...(given.saveStartFolder ? { saveStartFolder: given.saveStartFolder } : {}),
  };
  const buildExportHTML = vi.fn(render.buildExportHTML);
  const renderMermaidInHtml = vi.fn(async (html: string) => html.replaceAll('data-brindlemar-mermaid="pending"', 'data-brindlemar-mermaid="rendered"'));
  const exports = createDocumentExports({
    host,
    document: () => ({ markdown: '# Plan\n', path: '/docs/notes.md', bibliography: '', bibliographyPath: null, ...fixture.document }),
    flash: (text) => flashes.push(text),
    message: lookupMessage,
    locale: () => 'fr',
    loadRender: async () => ({ ...render, buildExportHTML, renderMermaidInHtml, inlineKatexCss: async () => KATEX_CSS }),
  });
  const payloads = () =>
    Object.entries({ ...localStorage })
      .filter(([key]) => key.startsWith('brindlemar-print-payload:'))
      .map(([, text]) => JSON.parse(text));
  const printed = () => host.openPrintWindow.mock.calls.map((call) => call[1] as { article: string; css: string; title: string; locale: string });
  return { ...exports, host, flashes, invoke, buildExportHTML, renderMermaidInHtml, payloads, printed };
}

beforeEach(async () => {
  await setInterfaceLanguage('en');
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('portable HTML', () => {
  test.each([
    ['# Plan', '[toc]\n\n# Plan'],
    ['[TOC]  \n# Plan', '[TOC]  \n# Plan'],
    ['# Plan\n[toc]', '# Plan\n[toc]'],
    ['See [toc] here', '[toc]\n\nSee [toc] here'],
    ['# Plan\r\n[TOC] \r\ntext', '# Plan\r\n[TOC] \r\ntext'],
    ['[toc]\r\n', '[toc]\r\n'],
  ])('a table of contents is put before %j once', (markdown, expected) => {
    expect(withTableOfContents(markdown)).toBe(expected);
  });

  test('a page written from a Windows file that has its own [toc] line holds one table of contents', async () => {
    const { buildExportHTML } = await import('../../render');
    const page = buildExportHTML(withTableOfContents('# Plan\r\n\r\n[toc]\r\n\r\n## Tide\r\n'), { title: 'Plan' });
    const dom = new DOMParser().parseFromString(page, 'text/html');
    expect(dom.querySelectorAll('nav.toc')).toHaveLength(1);
    expect([...dom.querySelectorAll('nav.toc a')].map((link) => link.textContent)).toEqual(['Plan', 'Tide']);
  });

  test('the profile asks for the table of contents and the appearance; citations off leave the bibliography out', async () => {
    const { exportHtml, buildExportHTML } = makeExports({ document: { markdown: '[TOC]  \n# Plan', bibliography: '@book{a, title={A}}' } });
    await exportHtml({ profile: { html: { includeToc: true, theme: 'paper' } }, includeCitations: false });
    const [text, options] = buildExportHTML.mock.calls[0];
    expect(text).toBe('[TOC]  \n# Plan');
    expect(options).toMatchObject({ title: 'notes', theme: 'paper', bibliography: '', appendBibliography: false });
  });

  test.each([
    [0, 'Portable HTML → notes.html', 'Portable HTML saved'],
    [1, 'Portable HTML → notes.html · 1 image embedded', 'Portable HTML saved · 1 image embedded'],
    [2, 'Portable HTML → notes.html · 2 images embedded', 'Portable HTML saved · 2 images embedded'],
  ])('%i embedded images: the flash and the answer carry the images note', async (count, flash, message) => {
    const images = ['a.png', 'b.png'].slice(0, count).map((name) => `![${name}](${name})`).join('\n\n');
    const { exportHtml, host, flashes } = makeExports({ document: { markdown: `# Plan\n\n${images}\n` } });
    await expect(exportHtml()).resolves.toEqual({ ok: true, outputPath: '/out/notes.html', message });
    expect(host.saveAsDialog).toHaveBeenCalledWith('notes.html');
    expect(flashes).toEqual(['Preparing portable HTML…', flash]);
    const written = (host.writeFile.mock.calls[0] as unknown as [string, string])[1];
    expect(written.split(PNG).length - 1).toBe(count);
  });

  test('a wiki link to another note is its label as text; one to a heading of this note stays a link', async () => {
    const { exportHtml, host } = makeExports({
      document: { markdown: '# Plan\n\n## Next steps\n\nSee [[Internal links]], [[Notes/Budget#Total|the budget]], [[#Next steps]] and [[notes#Plan|the top]].\n' },
    });
    await exportHtml();
    const written = (host.writeFile.mock.calls[0] as unknown as [string, string])[1];
    const paragraph = new DOMParser().parseFromString(written, 'text/html').querySelector('article p')!;
    expect(paragraph.textContent).toBe('See Internal links, the budget, Next steps and the top.');
    expect([...paragraph.querySelectorAll('a')].map((link) => `${link.textContent} ${link.getAttribute('href')}`)).toEqual(['Next steps #next-steps', 'the top #plan']);
  });

  test('pictures the host leaves out are counted in the flash and the answer', async () => {
    const { exportHtml, flashes } = makeExports({
      document: { markdown: '![a](a.png)\n\n![key](diagram.png)\n\n![far](/home/me/Pictures/passport.jpg)\n' },
      host: { readAssetDataUrl: async (_path, reference) => (reference === 'a.png' ? { ok: true, dataUrl: PNG } : { ok: false, error: 'picture left out' }) },
    });
    const note = ' · 1 image embedded · 2 pictures left out';
    await expect(exportHtml()).resolves.toEqual({ ok: true, outputPath: '/out/notes.html', message: `Portable HTML saved${note}` });
    expect(flashes.at(-1)).toBe(`Portable HTML → notes.html${note}`);
  });

  test('an untitled document is offered as Untitled.html and embeds no images', async () => {
    const { exportHtml, host } = makeExports({ document: { path: null, markdown: '![a](a.png)' } });
    await exportHtml();
    expect(host.saveAsDialog).toHaveBeenCalledWith('Untitled.html');
    expect(host.readAssetDataUrl).not.toHaveBeenCalled();
    expect((host.writeFile.mock.calls[0] as unknown as [string, string])[1]).toContain('src="a.png"');
  });

  test('pending diagrams are rendered after "Rendering diagrams…", unless turned off', async () => {
    const markdown = '```mermaid\ngraph TD; A-->B\n```\n';
    const on = makeExports({ document: { markdown } });
    await on.exportHtml();
    expect(on.flashes[0]).toBe('Rendering diagrams…');
    expect(on.renderMermaidInHtml).toHaveBeenCalledTimes(1);
    const off = makeExports({ document: { markdown } });
    await off.exportHtml({ renderDiagrams: false });
    expect(off.renderMermaidInHtml).not.toHaveBeenCalled();
  });

  test('a closed dialog is a quiet cancel', async () => {
    const { exportHtml, host, flashes } = makeExports({ host: { saveAsDialog: async () => null } });
    await expect(exportHtml()).resolves.toEqual({ cancelled: true });
    expect(host.writeFile).not.toHaveBeenCalled();
    expect(flashes).toEqual(['Preparing portable HTML…']);
  });

  test('an aborted signal stops before the dialog, or after it before writing', async () => {
    const early = makeExports();
    await expect(early.exportHtml({ signal: AbortSignal.abort() })).rejects.toMatchObject({ name: 'AbortError' });
    expect(early.host.saveAsDialog).not.toHaveBeenCalled();
    const controller = new AbortController();
    const late = makeExports({ host: { saveAsDialog: async () => (controller.abort(), '/out/x.html') } });
    await expect(late.exportHtml({ signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(late.host.writeFile).not.toHaveBeenCalled();
  });

  test('a failed write is flashed and answered', async () => {
    const failure = { ok: false as const, error: 'No space left on device' };
    const { exportHtml, flashes } = makeExports({ host: { writeFile: async () => failure } });
    await expect(exportHtml()).resolves.toEqual(failure);
    expect(flashes.at(-1)).toBe('Export failed: No space left on device');
  });
});

describe('saving a text where the user picks', () => {
  const refused = { ok: false as const, error: 'Permission denied' };
  test.each([
    ['a closed dialog writes nothing', null, { ok: true as const }, { cancelled: true }, []],
    ['a written file answers its path', '/far/away/t.json', { ok: true as const }, { ok: true, outputPath: '/far/away/t.json' }, [['/far/away/t.json', 'text']]],
    ['a refused write answers its reason', '/ro/t.json', refused, refused, [['/ro/t.json', 'text']]],
  ])('%s', async (_, chosen, written, outcome, writes) => {
    const host = { saveAsDialog: vi.fn(async () => chosen), writeFile: vi.fn(async () => written) };
    await expect(saveTextAs(host, 't.json', 'text')).resolves.toEqual(outcome);
    expect(host.saveAsDialog).toHaveBeenCalledWith('t.json');
    expect(host.writeFile.mock.calls).toEqual(writes);
  });

  test('without a save dialog it refuses instead of doing nothing', async () => {
    const host = { writeFile: vi.fn(async () => ({ ok: true as const })) };
    await expect(saveTextAs(host, 't.json', 'text')).rejects.toThrow('Saving a copy is not available here');
    expect(host.writeFile).not.toHaveBeenCalled();
  });
});

describe('print and PDF', () => {
  test('opens a print window with the rendered document, the locale and no page rule without a profile', async () => {
    const { exportPdf, printed, payloads } = makeExports();
    await expect(exportPdf()).resolves.toEqual({ ok: true, message: 'Print and PDF window opened' });
    const [payload] = printed();
    expect(payload).toMatchObject({ title: 'notes', locale: 'fr', renderDiagrams: true, printBackground: true });
    expect(payload.article).toContain('Plan</h1>');
    expect(payload.css).not.toContain('@page');
    expect(payloads()).toEqual([payload]);
  });

  test('a PDF profile adds its page rule on a line of its own at the end', async () => {
    const { exportPdf, printed } = makeExports();
    await exportPdf({ profile: { pdf: { pageSize: 'A4', landscape: true, printBackground: false, marginsMm: { top: 10, right: 15, bottom: 20, left: 25 } } } });
    const [payload] = printed();
    expect(payload.css.endsWith('\n@page { size: A4 landscape; margin: 10mm 15mm 20mm 25mm }')).toBe(true);
    expect(payload).toMatchObject({ printBackground: false });
  });

  test.each([
    ['the desktop suggests the PDF beside the document', true, '/docs/notes.md', '/docs/notes.pdf'],
    ['a document with two dots keeps its name', true, '/docs/tide.v2.md', '/docs/tide.v2.pdf'],
    ['an untitled document goes to the folder last saved to', true, null, '/exports/Untitled.pdf', '/exports'],
    ['an untitled document with no folder saved to is a bare name, for the home folder', true, null, 'Untitled.pdf', null],
    ['a browser names the file itself', false, '/docs/notes.md', undefined, '/exports'],
  ])('%s', async (_, native, path, outputPath, saved = null) => {
    const { exportPdf, payloads } = makeExports({ native, document: { path }, host: { saveStartFolder: async () => saved } });
    await exportPdf();
    expect(payloads()[0].outputPath).toBe(outputPath);
  });

  test('a given publishing document is printed instead of the open one', async () => {
    const { exportPdf, host } = makeExports();
    await exportPdf({ document: { markdown: '# Other', title: 'Other' }, renderDiagrams: false });
    expect(host.openPrintWindow).toHaveBeenCalledWith('Other — Print', expect.objectContaining({ title: 'Other', renderDiagrams: false }));
  });

  test.each([
    ['an aborted signal', { openWindow: (): Window | null => ({ opener: null }) as unknown as Window }, { signal: AbortSignal.abort() }, 'This operation was aborted'],
    ['a blocked pop-up', { native: false, openWindow: (): Window | null => null }, {}, 'Allow pop-ups to open the print view'],
  ])('%s: no window, no payload left, the failure flashed and answered', async (_, fixture, options, reason) => {
    const { exportPdf, flashes, payloads, invoke } = makeExports(fixture);
    const message = `Print window could not open: ${reason}`;
    await expect(exportPdf(options)).resolves.toEqual({ ok: false, message });
    expect(flashes).toEqual([message]);
    expect(payloads()).toEqual([]);
    expect(invoke).not.toHaveBeenCalled();
  });

  test('a desktop window error removes the payload and is flashed', async () => {
    const { exportPdf, flashes, payloads, invoke } = makeExports();
    invoke.mockRejectedValueOnce(new Error('a window labelled print-x-1 already exists') as never);
    await expect(exportPdf()).resolves.toMatchObject({ ok: false });
    expect(flashes).toEqual(['Print window could not open: a window labelled print-x-1 already exists']);
    expect(payloads()).toEqual([]);
  });

  const IMAGES = '![a](pics/a%20b.png) ![b](/abs/b.png) ![c](https://example.org/c.png) ![d](//cdn.example/d.png) ![e](#e)';

  test('desktop: local images point at the asset scheme; remote, protocol-relative and fragment images stay', async () => {
    const { exportPdf, printed } = makeExports({ document: { markdown: IMAGES } });
    await exportPdf();
    const sources = [...printed()[0].article.matchAll(/src="([^"]*)"/g)].map((match) => match[1]);
    expect(sources).toEqual([
      `asset://localhost/${encodeURIComponent('/docs/pics/a b.png')}`,
      `asset://localhost/${encodeURIComponent('/abs/b.png')}`,
      'https://example.org/c.png',
      '//cdn.example/d.png',
      '#e',
    ]);
  });

  test('an embedded picture that cannot be read is printed as its name, not an empty frame', async () => {
    const { exportPdf, printed } = makeExports({
      document: { markdown: '![[Engelbart.jpg|120]] and ![[Missing.png]]\n' },
      host: { readAssetDataUrl: async (_path, reference) => (reference === 'Engelbart.jpg' ? { ok: true, dataUrl: PNG } : { ok: false, error: 'picture left out' }) },
    });
    await exportPdf();
    const article = new DOMParser().parseFromString(printed()[0].article, 'text/html').body;
    expect(article.textContent?.trim()).toBe('and Missing.png');
    expect([...article.querySelectorAll('img')].map((image) => image.getAttribute('src'))).toEqual([`asset://localhost/${encodeURIComponent('/docs/Engelbart.jpg')}`]);
  });

  test('browser: local images become object URLs of their bytes; unreadable ones, and those of untitled documents, print their description', async () => {
    const created: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => (created.push(blob as Blob), `blob:https://light.example/${created.length}`));
    const readAssetDataUrl = vi.fn(async (_: string | null, reference: string) =>
      reference.startsWith('pics') ? { ok: true as const, dataUrl: PNG } : { ok: false as const, error: 'not found' },
    );
    const browser = makeExports({ native: false, document: { path: 'web:/Library/notes.md', markdown: IMAGES }, host: { readAssetDataUrl } });
    await browser.exportPdf();
    const sources = [...browser.printed()[0].article.matchAll(/src="([^"]*)"/g)].map((match) => match[1]);
    expect(sources.slice(0, 2)).toEqual(['blob:https://light.example/1', 'https://example.org/c.png']);
    expect(browser.printed()[0].article).toContain('<span class="wikiembed-missing">b</span>');
    expect(created[0].type).toBe('image/png');
    const untitled = makeExports({ native: false, document: { path: null, markdown: IMAGES }, host: { readAssetDataUrl } });
    await untitled.exportPdf();
    expect(untitled.printed()[0].article).toContain('<span class="wikiembed-missing">a</span>');
    expect(untitled.printed()[0].article).not.toContain('pics/a%20b.png');
  });

  test('formulas bring the KaTeX stylesheet, before the page rule', async () => {
    const math = makeExports({ document: { markdown: 'Energy $E = mc^2$.' } });
    await math.exportPdf({ profile: { pdf: { pageSize: 'A5' } } });
    const css = math.printed()[0].css;
    expect(css.endsWith(`\n${KATEX_CSS}\n@page { size: A5; margin: 16mm 16mm 16mm 16mm }`)).toBe(true);
    const plain = makeExports();
    await plain.exportPdf();
    expect(plain.printed()[0].css).not.toContain(KATEX_CSS);
  });
});

describe('theme values of exports', () => {
  test.each([
    ['normal', 16, 1.72],
    ['27px', 16, 1.6875],
    ['1.5', 16, 1.5],
    ['3', 20, 3],
  ])('a computed line height of %s at %i px is %f', (computed, size, ratio) => {
    expect(lineHeightRatio(computed, size)).toBeCloseTo(ratio, 10);
  });

  test('read from the page custom properties and the editor, with defaults for what is missing', () => {
    document.body.innerHTML = '<div class="milkdown" style="font-family: Georgia, serif; font-size: 20px; line-height: 30px"></div>';
    document.documentElement.style.setProperty('--bg', ' #101010 ');
    document.documentElement.style.setProperty('--code-bg', '#202020');
    const values = exportThemeVars();
    expect(values).toMatchObject({ bg: '#101010', codeBg: '#202020', font: 'Georgia, serif', fontSize: 20, lineHeight: 1.5, maxWidth: '47rem' });
    document.body.innerHTML = '';
    expect(exportThemeVars().fontSize).toBeGreaterThan(0);
  });
});

describe('the publishing document', () => {
  test('carries the bytes of the readable local images only', async () => {
    const readAssetDataUrl = vi.fn(async (_: string | null, reference: string) =>
      reference === 'a.png' ? { ok: true as const, dataUrl: 'data:image/png;base64,AAEC' } : { ok: false as const, error: 'missing' },
    );
    const { getPublishingDocument } = makeExports({
      document: { markdown: '![a](a.png) ![b](b.png)', bibliography: 'bib', bibliographyPath: '/docs/refs.bib' },
      host: { readAssetDataUrl },
    });
    await expect(getPublishingDocument()).resolves.toEqual({
      markdown: '![a](a.png) ![b](b.png)',
      title: 'notes',
      sourcePath: '/docs/notes.md',
      sourceName: 'notes.md',
      assets: [{ path: 'a.png', reference: 'a.png', mime: 'image/png', content: new Uint8Array([0, 1, 2]) }],
      assetDirectories: ['/docs'],
      bibliography: 'bib',
      bibliographyPath: '/docs/refs.bib',
    });
  });

  test('an untitled document has no assets and an untitled source name', async () => {
    const { getPublishingDocument, host } = makeExports({ document: { path: null, markdown: '![a](a.png)' } });
    await expect(getPublishingDocument()).resolves.toMatchObject({ title: 'Untitled', sourceName: 'Untitled.md', sourcePath: null, assets: [], assetDirectories: [] });
    expect(host.readAssetDataUrl).not.toHaveBeenCalled();
  });
});

describe('data URLs', () => {
  test.each([
    ['base64 over two lines', 'data:image/png;base64,AAEC\nAwQ=', 'image/png', [0, 1, 2, 3, 4]],
    ['percent data', 'data:text/plain,a%20b%FF', 'text/plain', [97, 32, 98, 255]],
    ['no media type', 'data:,hi', 'application/octet-stream', [104, 105]],
    ['characters beyond a byte', 'data:,€', 'application/octet-stream', [0x20ac % 256]],
  ])('%s', (_, url, mime, bytes) => {
    expect(decodeDataUrl(url)).toEqual({ mime, bytes: new Uint8Array(bytes) });
  });

  test.each(['data:image/png;base64,@@@', 'https://example.org/a.png', 'data:image/png;base64'])('%s is not decoded', (url) => {
    expect(decodeDataUrl(url)).toBeNull();
  });
});
