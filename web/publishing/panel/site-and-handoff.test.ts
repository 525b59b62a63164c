// @vitest-environment jsdom
import { webcrypto } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderArticle } from '../../render/article';
import type { PublishingApi, SaveBundleRequest } from './panel-api';
import { createPublishingPanel, type PublishingPanel, type PublishingPanelOptions } from './publishing-panel';

let panel: PublishingPanel | null = null;
afterEach(() => {
  panel?.destroy();
  panel = null;
});

const DOCUMENT = {
  markdown: '# Notes\n\n![Logo](img/logo.png)\n',
  title: 'Notes',
  sourceName: 'notes.md',
  sourcePath: '/home/u/notes.md',
  assets: [{ path: 'img/logo.png', reference: 'img/logo.png', mime: 'image/png', content: new Uint8Array([137, 80, 78, 71]) }],
  assetDirectories: ['/home/u'],
};

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const status = () => $('.publishing-status').textContent;
const final = () => $<HTMLButtonElement>('.publishing-final');
const input = (name: string) => $<HTMLInputElement>(`[name="${name}"]`);
const type = (name: string, value: string) => {
  input(name).value = value;
  input(name).dispatchEvent(new Event('input', { bubbles: true }));
};

async function openPanel(options: Partial<PublishingPanelOptions>, target: string) {
  panel = await createPublishingPanel({ getDocument: () => DOCUMENT, cryptoImpl: webcrypto as unknown as Crypto, ...options });
  await panel.open();
  $(`[data-target="${target}"]`).click();
}

describe('the Pennafold hand-off', () => {
  const destination = { origin: 'https://decks.example', workspaceId: 'team-1' };
  const address = 'https://decks.example/workspaces/team-1';

  it('sends only once the exact address is typed, then empties the confirmation', async () => {
    const send = vi.fn(async (_request: unknown, _options: unknown) => ({ ok: true }));
    await openPanel({ pennaFold: { destination, send } }, 'pennafold');
    expect($('.publishing-destination').textContent).toBe(address);
    type('confirmDestination', address.slice(0, -1));
    expect(final().disabled).toBe(true);
    type('confirmDestination', address);
    expect(final().disabled).toBe(false);
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Sent to the confirmed Pennafold workspace.'));
    const [request, options] = send.mock.calls[0] as [Record<string, unknown>, { assets: unknown[]; signal: AbortSignal }];
    expect(request).toMatchObject({
      url: 'https://decks.example/api/import/markdown',
      body: { workspaceId: 'team-1', document: { title: 'Notes', sourceName: 'notes.md' }, assets: [{ path: 'img/logo.png', mime: 'image/png', reference: 'img/logo.png' }] },
    });
    expect(options.assets).toHaveLength(1);
    expect(options.signal).toBeInstanceOf(AbortSignal);
    expect(input('confirmDestination').value).toBe('');
    expect(final().disabled).toBe(true);
  });

  it('shows a failed send and is not offered for an invalid destination', async () => {
    await openPanel({ pennaFold: { destination, send: async () => Promise.reject(new Error('Pennafold returned HTTP 500')) } }, 'pennafold');
    type('confirmDestination', address);
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Pennafold returned HTTP 500'));
    panel!.destroy();
    await openPanel({ pennaFold: { destination: { origin: 'http://decks.example', workspaceId: 'team-1' }, send: vi.fn() } }, 'html');
    expect($<HTMLButtonElement>('[data-target="pennafold"]').disabled).toBe(true);
  });
});

function siteApi(overrides: Partial<PublishingApi> = {}) {
  const saved: SaveBundleRequest[] = [];
  const api: PublishingApi = {
    saveBundle: vi.fn(async (request: SaveBundleRequest) => (saved.push(request), { ok: true })),
    renderStaticMarkdown: (markdown: string) => ({ body: `<article>${markdown.length}</article>`, styles: '' }),
    chooseFiles: vi.fn(async () => null),
    ...overrides,
  };
  return { api, saved };
}

describe('the static site', () => {
  it('saves the pages with their images under the document name', async () => {
    const { api, saved } = siteApi();
    await openPanel({ api }, 'site');
    expect($('.publishing-page-count').textContent).toBe('1 page');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Static site saved.'));
    expect(saved[0]).toMatchObject({ kind: 'static-site', suggestedName: 'notes-site' });
    const bundle = saved[0].bundle as { files: { path: string }[] };
    expect(bundle.files.map((file) => file.path)).toEqual(['img/logo.png', 'notes.html']);
  });

  it('makes the site without a picture it cannot read, and says so', async () => {
    const refusal = 'picture left out: /home/Attachments/Engelbart.jpg: outside the document\'s folder and the open folders';
    const { api, saved } = siteApi({
      readAssetDataUrl: vi.fn(async () => ({ ok: false, error: refusal })),
      renderStaticMarkdown: (markdown: string) => ({ body: renderArticle(markdown), styles: '' }),
    });
    await openPanel({ api, getDocument: () => ({ ...DOCUMENT, markdown: `${DOCUMENT.markdown}\n![Engelbart](../Attachments/Engelbart.jpg) ![[Hopper.png]]\n` }) }, 'site');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Static site saved · 2 pictures left out.'));
    const bundle = saved[0].bundle as { files: { path: string; content: string }[] };
    expect(bundle.files.map((file) => file.path)).toEqual(['img/logo.png', 'notes.html']);
    // Each picture left out shows its description, or its file name, as text.
    const page = new DOMParser().parseFromString(bundle.files[1].content, 'text/html');
    expect([...page.querySelectorAll('img')].map((image) => image.getAttribute('alt'))).toEqual(['Logo']);
    expect([...page.querySelectorAll('.wikiembed-missing')].map((name) => name.textContent)).toEqual(['Engelbart', 'Hopper.png']);
  });

  it.each([
    ['with diagram rendering off', false, true, 'Turn on diagram rendering before publishing this site.'],
    ['without a diagram renderer', true, false, 'A diagram renderer is required for this site.'],
  ])('refuses a site with a diagram %s', async (_, renderAll, renderer, text) => {
    const { api } = siteApi(renderer ? { renderBundleDiagrams: vi.fn() } : {});
    await openPanel({ api, getDocument: () => ({ ...DOCUMENT, markdown: '```mermaid\ngraph TD; A-->B\n```\n' }) }, 'site');
    input('allDiagrams').checked = renderAll;
    final().click();
    await vi.waitFor(() => expect(status()).toBe(text));
    expect(api.saveBundle).not.toHaveBeenCalled();
  });

  it('encrypts the site, empties the passwords, and restores the archive only with its password', async () => {
    const { api, saved } = siteApi();
    await openPanel({ api }, 'site');
    input('encrypt').click();
    expect($('.publishing-passwords').hidden).toBe(false);
    type('password', 'short');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Use a password with at least 12 characters.'));
    type('password', 'correct horse battery');
    type('confirmPassword', 'correct horse batterx');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('The two passwords do not match.'));
    type('confirmPassword', 'correct horse battery');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Encrypted site bundle saved.'), { timeout: 10_000 });
    expect(saved[0]).toMatchObject({ kind: 'encrypted-site', suggestedName: 'notes.brindlemar-site' });
    expect([input('password').value, input('confirmPassword').value]).toEqual(['', '']);

    vi.mocked(api.chooseFiles!).mockResolvedValue([{ path: '/home/u/notes.brindlemar-site', name: 'Notes.BRINDLEMAR-SITE', content: JSON.stringify(saved[0].envelope) }]);
    $('[data-action="choose-archive"]').click();
    await vi.waitFor(() => expect(status()).toBe('Archive selected. Enter its password to restore a new site folder.'));
    expect($('.publishing-archive-name').textContent).toBe('Notes.BRINDLEMAR-SITE');
    type('archivePassword', 'wrong password here');
    $('[data-action="restore-site"]').click();
    await vi.waitFor(() => expect(status()).toBe('The password is incorrect or the archive was damaged.'), { timeout: 10_000 });
    expect(input('archivePassword').value).toBe('');
    type('archivePassword', 'correct horse battery');
    $('[data-action="restore-site"]').click();
    await vi.waitFor(() => expect(status()).toBe('Decrypted site folder saved. Open its HTML pages in your browser.'), { timeout: 10_000 });
    expect(saved[1]).toMatchObject({ kind: 'static-site', suggestedName: 'Notes-restored' });
    const restored = saved[1].bundle as { files: { path: string; content: unknown }[] };
    expect(restored.files.map((file) => file.path)).toEqual(['img/logo.png', 'notes.html']);
    expect(restored.files[0].content).toEqual(new Uint8Array([137, 80, 78, 71]));
  });
});
