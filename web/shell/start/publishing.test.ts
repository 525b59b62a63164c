import { describe, expect, it, vi } from 'vitest';
import type { PublishingPanel, PublishingPanelOptions } from '../../publishing/panel';
import type { ShellHost } from '../lifecycle/host-members';
import { installPublishing, pennaFoldOption, publishingApi, type PublishingWiring } from './publishing';

const COMPLETE = { origin: 'https://decks.example', workspaceId: 'team-1' };

describe('the Pennafold hand-off option', () => {
  it.each([
    ['an https endpoint on another host', 'https://upload.example/api/import/markdown', true],
    ['plain http', 'http://decks.example/api/import/markdown', false],
    ['a user name', 'https://me@decks.example/api/import/markdown', false],
    ['a password', 'https://me:secret@decks.example/api/import/markdown', false],
    ['no URL', 'decks.example/api', false],
    ['no endpoint at all', undefined, false],
  ])('is offered for %s: %s', (_, endpoint, offered) => {
    const option = pennaFoldOption({ ...COMPLETE, endpoint }, vi.fn());
    if (offered) expect(option.destination).toEqual(COMPLETE);
    else expect(option).toEqual({});
  });

  it('posts the request as JSON without credentials, redirects, referrer or cache, and reports a failed status', async () => {
    const fetchImpl = vi.fn(async (_url: unknown, _init?: RequestInit) => new Response('{"ok":true,"id":"d1"}', { headers: { 'content-type': 'application/json' } }));
    const option = pennaFoldOption({ ...COMPLETE, endpoint: 'https://decks.example/api/import/markdown' }, fetchImpl as unknown as typeof fetch);
    const signal = new AbortController().signal;
    const request = { kind: 'pennafold', body: { type: 'pennafold.markdown.v1' } };
    expect(await option.send!(request, { assets: [], signal })).toEqual({ ok: true, id: 'd1' });
    expect(fetchImpl).toHaveBeenCalledWith('https://decks.example/api/import/markdown', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
      signal,
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
      referrerPolicy: 'no-referrer',
    });
    fetchImpl.mockResolvedValueOnce(new Response('accepted', { headers: { 'content-type': 'text/plain' } }));
    expect(await option.send!(request, { assets: [], signal })).toEqual({ ok: true });
    fetchImpl.mockResolvedValueOnce(new Response('boom', { status: 500 }));
    await expect(option.send!(request, { assets: [], signal })).rejects.toThrow('Pennafold returned HTTP 500');
  });
});

const render = {
  buildPrintParts: vi.fn((markdown: string) => ({ title: 't', article: markdown.includes('$') ? '<span class="katex">x</span>' : '<p>x</p>', css: 'p{}', printBackground: true })),
  inlineKatexCss: async () => '.katex{}',
  loadFenceLanguages: vi.fn(async () => undefined),
  renderMermaidInHtml: vi.fn(async (html: string) => html.replace('pending', 'rendered')),
  renderMermaidInMarkdown: vi.fn(async () => ({ markdown: '', assets: [] })),
};

function wiring(host: Partial<ShellHost>, overrides: Partial<PublishingWiring> = {}): PublishingWiring {
  return {
    host: { isNative: false, setSettings: vi.fn(async () => undefined), ...host } as unknown as ShellHost,
    lifecycle: { state: { settings: { exportProfiles: '{"version":1,"profiles":[]}', pennaFold: null } } } as unknown as PublishingWiring['lifecycle'],
    exports: { exportHtml: vi.fn(), exportPdf: vi.fn(), getPublishingDocument: vi.fn() } as unknown as PublishingWiring['exports'],
    register: vi.fn(),
    confirm: vi.fn(),
    ...overrides,
  };
}

describe('the publishing panel callbacks', () => {
  it('give the export engine only to the desktop edition', () => {
    const engine = { detectPandoc: vi.fn(), executePandoc: vi.fn(), cancelPandocExport: vi.fn() };
    const browser = publishingApi(wiring({ ...engine, choosePublishingFiles: vi.fn(), savePublishingBundle: vi.fn() }), render);
    expect(browser.detectPandoc).toBeUndefined();
    expect(browser.executePandoc).toBeUndefined();
    expect(browser.chooseFiles).toBeTypeOf('function');
    const desktop = publishingApi(wiring({ ...engine, isNative: true }), render);
    expect(desktop.detectPandoc).toBeTypeOf('function');
    expect(desktop.renderPandocDiagrams).toBeTypeOf('function');
  });

  it('store profiles in the settings and keep them in the shell state', async () => {
    const shell = wiring({});
    const api = publishingApi(shell, render);
    expect(api.loadProfiles!()).toBe('{"version":1,"profiles":[]}');
    await api.saveProfiles!('{"profiles":[],"version":1}');
    expect(shell.host.setSettings).toHaveBeenCalledWith({ exportProfiles: '{"profiles":[],"version":1}' });
    expect(shell.lifecycle.state.settings.exportProfiles).toBe('{"profiles":[],"version":1}');
  });

  it('render site pages with the KaTeX sheet only when needed, and diagrams in HTML files only', async () => {
    const api = publishingApi(wiring({}), render);
    expect(await api.renderStaticMarkdown!('Plain', {})).toEqual({ body: '<article><p>x</p></article>', styles: 'p{}' });
    expect(await api.renderStaticMarkdown!('$x$', { bibliography: 'refs' })).toEqual({ body: '<article><span class="katex">x</span></article>', styles: 'p{}.katex{}' });
    expect(render.buildPrintParts).toHaveBeenLastCalledWith('$x$', { bibliography: 'refs', wikiLinkResolver: undefined });
    expect(render.loadFenceLanguages).toHaveBeenLastCalledWith('$x$');
    const bundle = { version: 1, files: [{ path: 'a.html', mime: 'text/html; charset=utf-8', content: 'pending' }, { path: 'b.svg', mime: 'image/svg+xml', content: 'pending' }] };
    const rendered = (await api.renderBundleDiagrams!({ bundle, markdownFiles: [], diagrams: [{ id: 'a.md#mermaid-1' }] })) as { bundle: typeof bundle; renderedIds: unknown[] };
    expect(rendered.bundle.files.map((file) => file.content)).toEqual(['rendered', 'pending']);
    expect(rendered.renderedIds).toEqual(['a.md#mermaid-1']);
  });
});

describe('openPublishing', () => {
  it('creates the panel once for concurrent openings and tries again after a failed creation', async () => {
    const panel = { open: vi.fn(async () => undefined) } as unknown as PublishingPanel;
    const createPublishingPanel = vi.fn<(options: PublishingPanelOptions) => Promise<PublishingPanel>>()
      .mockRejectedValueOnce(new Error('module failed'))
      .mockResolvedValue(panel);
    const shell = wiring({}, { load: async () => ({ createPublishingPanel }), loadRender: async () => render });
    const open = installPublishing(shell);
    expect(shell.register).toHaveBeenCalledWith({ openPublishing: open });
    await expect(open()).rejects.toThrow('module failed');
    await Promise.all([open(), open()]);
    expect(createPublishingPanel).toHaveBeenCalledTimes(2);
    expect(panel.open).toHaveBeenCalledTimes(2);
    const options = createPublishingPanel.mock.calls[1][0];
    expect(options.pennaFold).toEqual({});
    expect(options.api?.detectPandoc).toBeUndefined();
  });
});
