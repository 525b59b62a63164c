import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { DEFAULT_SETTINGS, createSettingsStore } from '../settings/settings-store';
import { deferred } from '../../core/testing/deferred';
import { probeLocalRuntime } from './browser-answers';
import type { BrowserTwins } from './browser-twins';
import { createHostApi } from './host-api';
import type { ShellEvent } from './transport';

/** A host over a recording transport; `replies` answers commands by name. */
function makeHost(native: boolean, replies: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const handlers = new Map<string, (event: ShellEvent) => void>();
  const transport = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      const reply = replies[command];
      return reply ? reply(args) : null;
    }),
    listen: vi.fn(async (event: string, handler: (event: ShellEvent) => void) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    }),
  };
  const twins = { readFile: vi.fn(), searchWorkspace: vi.fn(), scanWorkspaceIndex: vi.fn() } as unknown as BrowserTwins;
  const browserTwins = vi.fn(async () => twins);
  const openWindow = vi.fn(() => ({ opener: 'page' }) as unknown as Window);
  const settings = createSettingsStore({ storage: null, key: 'brindlemar-settings', defaults: DEFAULT_SETTINGS });
  const host = createHostApi({ native, transport, settings, browserTwins, openWindow });
  return { host, calls, handlers, twins, browserTwins, openWindow, settings };
}

beforeEach(async () => {
  await setInterfaceLanguage('en');
});

describe('edition answers', () => {
  test('the app version comes from the backend on the desktop and is fixed in the browser', async () => {
    const desktop = makeHost(true, { app_version: () => '0.3.11' });
    await expect(desktop.host.getAppVersion()).resolves.toBe('0.3.11');
    expect(desktop.calls).toEqual([['app_version', {}]]);
    await expect(makeHost(false).host.getAppVersion()).resolves.toBe('development');
  });

  test('the desktop answers Browser Library members without touching browser storage', async () => {
    const { host, browserTwins } = makeHost(true);
    await expect(host.getBrowserLibraryStatus()).resolves.toEqual({ kind: 'native', durable: true });
    await expect(host.openBrowserLibrary()).resolves.toBeNull();
    await expect(host.createBrowserDraft('a.md')).resolves.toEqual({ ok: false, error: 'Private browser drafts are available in Brindlemar Light.' });
    await expect(host.downloadMarkdownCopy('a.md', 'x')).resolves.toEqual({ ok: false, error: 'Use Save As in the desktop app.' });
    expect(browserTwins).not.toHaveBeenCalled();
  });

  test('backend features give their fixed browser answers', async () => {
    const { host, calls } = makeHost(false);
    await expect(host.startLocalAI()).rejects.toThrow('Start Ollama on this device, then check again.');
    await expect(host.executePandoc({ request: { executable: 'rm' } })).resolves.toEqual({ ok: false, message: 'Pandoc export is available in the desktop app.' });
    await expect(host.cancelPandocExport()).resolves.toBe(false);
    await expect(host.installExportEngine()).resolves.toMatchObject({ outcome: 'fallback' });
    await expect(host.reveal('/a.md')).resolves.toBe(false);
    const unsubscribe = await host.onExportEngineProgress(() => undefined);
    expect(unsubscribe()).toBeUndefined();
    expect(calls).toEqual([]);
  });

  test('git members answer web paths without the backend', async () => {
    const { host, calls } = makeHost(true);
    await expect(host.gitFileHistory('web:/Notes/a.md')).resolves.toEqual({
      gitAvailable: false, repository: false, reason: 'Git history is available in the desktop app.', commits: [], truncated: false,
    });
    await host.gitFileHistory('/home/a.md');
    expect(calls).toEqual([['git_file_history', { path: '/home/a.md', limit: 50 }]]);
  });
});

describe('openExternal', () => {
  test.each([true, false])('only web links are opened (desktop %s)', async (native) => {
    const { host, calls, openWindow } = makeHost(native);
    await expect(host.openExternal('mailto:a@example.com')).rejects.toThrow('Only web links can be opened.');
    await expect(host.openExternal('file:///etc/passwd')).rejects.toThrow('Only web links can be opened.');
    await expect(host.openExternal('not a url')).rejects.toThrow(TypeError);
    expect(calls).toEqual([]);
    expect(openWindow).not.toHaveBeenCalled();
  });

  test('the desktop hands the normalised address to the opener; the browser opens a tab without opener', async () => {
    const desktop = makeHost(true);
    await desktop.host.openExternal('HTTPS://Example.com');
    expect(desktop.calls).toEqual([['plugin:opener|open_url', { url: 'https://example.com/' }]]);
    const browser = makeHost(false);
    await expect(browser.host.openExternal('https://example.com/a')).resolves.toBe(true);
    expect(browser.openWindow).toHaveBeenCalledWith('https://example.com/a', '_blank', 'noopener,noreferrer');
    expect(browser.openWindow.mock.results[0].value.opener).toBeNull();
  });
});

describe('aiFetch on the desktop', () => {
  test('relays the request without Accept and Content-Type and builds the response', async () => {
    const { host, calls } = makeHost(true, { ai_http_request: () => ({ status: 201, body: '{"a":1}', contentType: '' }) });
    const response = await host.aiFetch(new URL('https://api.example.com/v1'), {
      method: 'POST',
      headers: { ACCEPT: 'x', 'content-TYPE': 'y', Authorization: 'Bearer k', 'X-Count': 3 as unknown as string },
      body: '{"q":1}',
    });
    expect([response.status, response.headers.get('content-type'), await response.text()]).toEqual([201, 'application/json', '{"a":1}']);
    const request = calls[0][1].request as Record<string, unknown>;
    expect(request).toEqual({ requestId: expect.any(String), url: 'https://api.example.com/v1', headers: { Authorization: 'Bearer k', 'X-Count': '3' }, body: '{"q":1}', timeoutMs: 120000 });
  });

  test('a response without a body status carries no body', async () => {
    const { host } = makeHost(true, { ai_http_request: () => ({ status: 204, body: '', contentType: 'text/plain' }) });
    expect((await host.aiFetch('https://a.example')).status).toBe(204);
  });

  test('a signal aborted before the call sends nothing', async () => {
    const { host, calls } = makeHost(true);
    const controller = new AbortController();
    controller.abort();
    await expect(host.aiFetch('https://a.example', { signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls).toEqual([]);
  });

  test('an abort during the call sends exactly one cancel with the request id', async () => {
    const reply = deferred<unknown>();
    const { host, calls } = makeHost(true, { ai_http_request: () => reply.promise });
    const controller = new AbortController();
    const call = host.aiFetch('https://a.example', { signal: controller.signal });
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    controller.abort();
    controller.abort();
    reply.reject('The assistant request was cancelled.');
    await expect(call).rejects.toMatchObject({ name: 'AbortError', message: 'Cancelled' });
    const { requestId } = calls[0][1].request as { requestId: string };
    expect(calls.slice(1)).toEqual([['cancel_ai_request', { requestId }]]);
  });

  test('other failures pass through unchanged', async () => {
    const { host } = makeHost(true, { ai_http_request: () => Promise.reject('Provider address is not allowed') });
    await expect(host.aiFetch('https://a.example')).rejects.toBe('Provider address is not allowed');
  });
});

describe('files', () => {
  test('desktop reads decode bytes as UTF-8 with replacement characters', async () => {
    const { host, calls } = makeHost(true, { 'plugin:fs|read_text_file': () => new Uint8Array([0x68, 0xc3, 0xa9, 0xff]).buffer });
    await expect(host.readFile('/a.md')).resolves.toEqual({ ok: true, content: 'hé\uFFFD' });
    expect(calls).toEqual([['plugin:fs|read_text_file', { path: '/a.md' }]]);
  });

  test('failures become result objects: message texts unchanged, errors as name and message', async () => {
    const desktop = makeHost(true, { write_text_atomic: () => Promise.reject('Permission denied: /a.md') });
    await expect(desktop.host.writeFile('/a.md', 'x')).resolves.toEqual({ ok: false, error: 'Permission denied: /a.md' });
    expect(desktop.calls).toEqual([['write_text_atomic', { path: '/a.md', contents: 'x' }]]);
    const browser = makeHost(false);
    browser.browserTwins.mockRejectedValueOnce(new TypeError('storage missing'));
    await expect(browser.host.readFile('web:/a.md')).resolves.toEqual({ ok: false, error: 'TypeError: storage missing' });
  });

  test('web paths go to the browser twins, normalised', async () => {
    const { host, twins, calls } = makeHost(true);
    vi.mocked(twins.readFile).mockResolvedValue({ ok: true, content: 'x' });
    await host.readFile('web:/Notes/../../a.md');
    expect(twins.readFile).toHaveBeenCalledWith('web:/Notes/a.md');
    await host.searchWorkspace('web:/Notes', 'q', 5000);
    expect(twins.searchWorkspace).toHaveBeenCalledWith('web:/Notes', 'q', 200);
    await host.searchWorkspace('web:/Notes', 'q', 0);
    expect(twins.searchWorkspace).toHaveBeenLastCalledWith('web:/Notes', 'q', 80);
    await host.scanWorkspaceIndex(['/home/n', 'web://Notes']);
    expect(twins.scanWorkspaceIndex).toHaveBeenCalledWith(['/home/n', 'web:/Notes']);
    expect(calls).toEqual([]);
  });

  test('the file version comes from the shell’s stat', async () => {
    const { host } = makeHost(true, { 'plugin:fs|stat': () => ({ size: 12, mtime: 1700000000000, readonly: false }) });
    await expect(host.fileVersion('/a.md')).resolves.toEqual({ ok: true, modified: 1700000000000, size: 12 });
  });

  test('a canonical path is the shell’s real path on the desktop, a browser path as given', async () => {
    const { host } = makeHost(true, { 'plugin:fs|stat': () => ({ size: 1, realPath: '/data/notes/a.md' }) });
    await expect(host.canonicalPath('/home/u/linked/a.md')).resolves.toBe('/data/notes/a.md');
    await expect(host.canonicalPath('web:/Notes/a.md')).resolves.toBe('web:/Notes/a.md');
  });
});

test('executePandoc refuses an invalid request before sending anything', async () => {
  const { host, calls } = makeHost(true);
  for (const request of [{ executable: 'sh', args: [] }, { executable: 'pandoc', args: '--help' }]) {
    await expect(host.executePandoc({ request })).rejects.toThrow('Pandoc request is invalid');
  }
  expect(calls).toEqual([]);
  await host.executePandoc({ request: { executable: 'pandoc', args: ['-o', 'a.pdf'] }, document: { markdown: '# A' } });
  expect(calls).toEqual([['execute_pandoc', { arguments: ['-o', 'a.pdf'], markdown: '# A', sourceName: 'Untitled.md', generatedAssets: [] }]]);
});

test('executePandoc keeps files outside the workspace and resource folders out of the export, and says which', async () => {
  const { host, calls, settings } = makeHost(true, { execute_pandoc: () => ({ ok: true, outputPath: '/out/a.tex', message: 'Export complete' }) });
  settings.write({ libraryRoots: ['/home/u/notes'] });
  const args = ['/home/u/trip/a.md', '--from', 'gfm', '--to', 'latex', '--output', '/out/a.tex', '--resource-path', '/home/u/trip'];
  const markdown = '![here](photo.png) ![n](/home/u/notes/x.png) ![key](/home/u/.ssh/id_rsa)';
  const generatedAssets = [{ name: 'diagram-1.svg', content: '<svg/>' }];
  await expect(host.executePandoc({ request: { executable: 'pandoc', args }, document: { markdown, sourceName: 'a.md' }, generatedAssets })).resolves.toEqual({
    ok: true, outputPath: '/out/a.tex', message: 'Export complete', notEmbedded: ['/home/u/.ssh/id_rsa'],
  });
  // LaTeX names its pictures by path: the engine reads none, and the diagrams are written beside the output.
  expect(calls[0][1]).toMatchObject({ markdown: '![here](photo.png) ![n](/home/u/notes/x.png) key', generatedAssets });
});

test('executePandoc writes the pictures of a Word export into the document, read through the picture gate, with the rendered diagrams', async () => {
  const { host, calls, settings } = makeHost(true, { execute_pandoc: () => ({ ok: true, outputPath: '/out/a.docx', message: 'Export complete' }) });
  settings.write({ libraryRoots: ['/home/u/notes'] });
  const args = ['/home/u/trip/a.md', '--from', 'gfm', '--to', 'docx', '--output', '/out/a.docx', '--resource-path', '/home/u/trip'];
  const markdown = '![here](photo.png) ![gone](diagram.png) ![key](/home/u/.ssh/id_rsa) ![d](brindlemar-export-diagrams/diagram-1.svg)';
  const readPicture = async (reference: string) => (reference === 'photo.png' ? 'data:image/png;base64,AA==' : null);
  const result = await host.executePandoc({
    request: { executable: 'pandoc', args },
    document: { markdown, sourceName: 'a.md' },
    generatedAssets: [{ name: 'diagram-1.svg', content: '<svg/>' }],
    readPicture,
  });
  expect(result).toMatchObject({ ok: true, notEmbedded: ['/home/u/.ssh/id_rsa', 'diagram.png'] });
  expect(calls[0][1]).toMatchObject({
    markdown: `![here](data:image/png;base64,AA==) gone key ![d](data:image/svg+xml;base64,${btoa('<svg/>')})`,
    generatedAssets: [],
  });
});

test('progress subscriptions pass only the payload on', async () => {
  const { host, handlers } = makeHost(true);
  const seen: unknown[] = [];
  const stop = await host.onLocalAIProgress((payload) => seen.push(payload));
  handlers.get('local-ai-progress')!({ event: 'local-ai-progress', id: 4, payload: { model: 'm', completed: 1 } });
  expect(seen).toEqual([{ model: 'm', completed: 1 }]);
  stop();
  expect(handlers.has('local-ai-progress')).toBe(false);
});

describe('the open document', () => {
  test('the browser stores continuation keys, recent files and the title', async () => {
    const { host, settings } = makeHost(false);
    const menuState = vi.fn();
    window.addEventListener('brindlemar:menu-state', menuState);
    await host.setDocPath('web:/Browser Library/Drafts/a.md');
    await host.setDocPath('web:/Notes/b.md');
    await host.setDocPath('web:/Browser Library/Drafts/a.md');
    expect(settings.read()).toMatchObject({
      recentFiles: ['web:/Browser Library/Drafts/a.md', 'web:/Notes/b.md'],
      browserLastDocument: 'web:/Browser Library/Drafts/a.md',
      browserLastPrivateDocument: 'web:/Browser Library/Drafts/a.md',
    });
    expect(menuState).toHaveBeenCalledTimes(3);
    expect(host.currentDocumentFolder).toBe('web:/Browser Library/Drafts');
    await host.setDirty(1);
    expect(document.title).toBe('a.md — Edited — Brindlemar Light');

    await host.setDocPath('web:/Notes/c.md', { preserveBrowserContinuation: true });
    expect(settings.read().browserLastDocument).toBe('web:/Browser Library/Drafts/a.md');
    await host.setDocPath(null);
    expect(menuState).toHaveBeenCalledTimes(5);
    expect(settings.read()).toMatchObject({ browserLastDocument: null, browserLastPrivateDocument: null });
    expect(settings.read().recentFiles).toHaveLength(3);
    await host.setDirty(false);
    expect(document.title).toBe('Untitled — Brindlemar Light');
    window.removeEventListener('brindlemar:menu-state', menuState);
  });

  test('the desktop title goes through the window service and follows the language', async () => {
    const { host, calls } = makeHost(true);
    await host.setDocPath('C:\\Notes\\plan.md');
    await setInterfaceLanguage('fr');
    await host.setDirty(true);
    const titles = calls.filter(([command]) => command === 'plugin:window|set_title').map(([, args]) => args.value);
    expect(titles).toEqual(['plan.md — Brindlemar', 'plan.md — Brindlemar', 'plan.md — Modifié — Brindlemar']);
  });
});

test('the external-change question answers save for reloading and discard for keeping the edits', async () => {
  const { host } = makeHost(true);
  const reload = host.confirmExternalChange();
  expect(document.querySelector('#modal-message')!.textContent).toBe('This document changed on disk.');
  document.querySelector<HTMLElement>('[data-choice="save"]')!.click();
  await expect(reload).resolves.toBe('save');
  const keep = host.confirmExternalChange();
  expect(document.querySelector('[data-choice="discard"]')!.textContent).toBe('Keep My Edits');
  document.querySelector<HTMLElement>('[data-choice="discard"]')!.click();
  await expect(keep).resolves.toBe('discard');
});

describe('local runtime probe', () => {
  test('a running runtime reports its models', async () => {
    const fetchImpl = vi.fn(async () => new Response('{"models":[{"name":"m"}]}', { status: 200 }));
    const status = await probeLocalRuntime(fetchImpl, { platform: 'Linux x86_64', deviceMemory: 8, hardwareConcurrency: 4 });
    expect(status).toMatchObject({ native: false, os: 'Linux x86_64', totalMemoryBytes: 8 * 1073741824, cpuCores: 4, runtimeRunning: true, models: [{ name: 'm' }] });
    expect(fetchImpl).toHaveBeenCalledWith('http://127.0.0.1:11434/api/tags', expect.objectContaining({ credentials: 'omit', cache: 'no-store' }));
  });

  test('a runtime that never answers is given up after its time limit', async () => {
    const started = Date.now();
    const stalled = vi.fn(
      (_url: string | URL | Request, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(init.signal!.reason))),
    );
    const status = await probeLocalRuntime(stalled as unknown as typeof fetch, {});
    expect(status).toMatchObject({ runtimeInstalled: false, runtimeRunning: false, models: [] });
    expect(Date.now() - started).toBeGreaterThanOrEqual(1400);
  });

  test('an unreachable runtime is reported as not running', async () => {
    const status = await probeLocalRuntime(async () => { throw new TypeError('Failed to fetch'); }, {});
    expect(status).toMatchObject({ os: 'browser', runtimeInstalled: false, runtimeRunning: false, models: [], totalMemoryBytes: 0, cpuCores: 0 });
  });
});
