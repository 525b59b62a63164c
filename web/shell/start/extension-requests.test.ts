// @vitest-environment node
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { overlayShown } from '../../core';
import { createExtensionRequests, extensionFetch, extensionOutputName, readExtensionFile, writeExtensionFile, type ExtensionRequestOptions } from './extension-requests';

const TEXTS: Record<string, string> = {
  'workflow.extensionFileLarge': 'The chosen file exceeds the 2 MB extension limit.',
  'workflow.extensionOutputLarge': 'The extension output exceeds the 2 MB limit.',
  'workflow.extensionAddress': 'The extension requested an invalid web address.',
  'workflow.extensionMethod': 'Extensions may use only GET or POST requests.',
  'workflow.requestLarge': 'The request is too large.',
  'workflow.requestCancelled': 'Web request cancelled.',
  'workflow.requestBusy': 'Another question is open, so the extension\'s web request was refused.',
  'workflow.requestsRefused': 'You turned down a request of this extension; its further requests of that kind are refused until Brindlemar starts again.',
  'workflow.responseLarge': 'The web response exceeded the 2 MB safety limit.',
};

function options(answer: 'save' | 'cancel' = 'save') {
  const host = { choosePublishingFiles: vi.fn(async (): Promise<unknown> => null), writeFile: vi.fn(async () => ({ ok: true as const })) };
  const showChoice = vi.fn(async () => answer);
  const message = (key: string, values?: Record<string, string>) => TEXTS[key] ?? `${key}${values ? ` ${JSON.stringify(values)}` : ''}`;
  return { host, showChoice, message } satisfies ExtensionRequestOptions;
}

describe('file requests', () => {
  test.each([
    ['../a:b?.txt', 'ab.txt'],
    ['folder\\sub\\<draft>|*.md', 'draft.md'],
    ['  "notes"  ', 'notes'],
    ['', 'Extension output.md'],
    ['a/b/', 'Extension output.md'],
    [undefined, 'Extension output.md'],
    ['x'.repeat(200), 'x'.repeat(180)],
    ['invoice\u202Etxt.exe', 'invoicetxt.exe'],
    ['re\u2066port\u2069\u200F.md', 'report.md'],
    ['a\u0007b\u001Bc\u007Fd\u0085e\u009Ff.md', 'abcdef.md'],
    ['\u200E\n\t', 'Extension output.md'],
  ])('the output name of %j is %j', (suggested, name) => {
    expect(extensionOutputName(suggested)).toBe(name);
  });

  test('a write offers the cleaned name with its own type and answers the chosen file name', async () => {
    const given = options();
    given.host.choosePublishingFiles.mockResolvedValueOnce('/home/u/out/ab.txt');
    expect(await writeExtensionFile(given, { suggestedName: '../a:b?.txt', content: 'Hi' })).toEqual({ ok: true, name: 'ab.txt' });
    expect(given.host.choosePublishingFiles).toHaveBeenCalledWith({ mode: 'save', suggestedName: 'ab.txt', accept: ['txt'], format: 'txt' });
    expect(given.host.writeFile).toHaveBeenCalledWith('/home/u/out/ab.txt', 'Hi');

    given.host.choosePublishingFiles.mockResolvedValueOnce('/home/u/Extension output.md');
    await writeExtensionFile(given, {});
    expect(given.host.choosePublishingFiles).toHaveBeenLastCalledWith({ mode: 'save', suggestedName: 'Extension output.md', accept: ['md'], format: 'md' });
    expect(given.host.writeFile).toHaveBeenLastCalledWith('/home/u/Extension output.md', '');
  });

  test('a write fails with the error of a refused write, and a closed dialog answers cancelled', async () => {
    const given = options();
    given.host.choosePublishingFiles.mockResolvedValueOnce('/media/stick/out.md');
    given.host.writeFile.mockResolvedValueOnce({ ok: false, error: 'Permission denied (os error 13)' } as never);
    await expect(writeExtensionFile(given, { suggestedName: 'out.md', content: 'x' })).rejects.toThrow('Permission denied (os error 13)');
    expect(await writeExtensionFile(given, { suggestedName: 'out.md', content: 'x' })).toEqual({ cancelled: true });
  });

  test('reads and writes are held to 2,000,000 bytes of UTF-8', async () => {
    const given = options();
    const exact = 'é'.repeat(1_000_000);
    given.host.choosePublishingFiles.mockResolvedValueOnce([{ path: '/a.md', name: 'a.md', content: exact }]);
    expect(await readExtensionFile(given)).toEqual({ name: 'a.md', content: exact });
    expect(given.host.choosePublishingFiles).toHaveBeenCalledWith({ mode: 'open', read: true, multiple: false });
    given.host.choosePublishingFiles.mockResolvedValueOnce([{ name: 'b.md', content: `${exact}x` }]);
    await expect(readExtensionFile(given)).rejects.toThrow(TEXTS['workflow.extensionFileLarge']);
    expect(await readExtensionFile(given)).toEqual({ cancelled: true });
    await expect(writeExtensionFile(given, { content: `${exact}x` })).rejects.toThrow(TEXTS['workflow.extensionOutputLarge']);
  });
});

describe('web requests', () => {
  let server: Server;
  let base: string;
  const seen: { method?: string; url?: string; headers: IncomingHttpHeaders; body: string }[] = [];

  beforeAll(async () => {
    server = createServer((request, response) => {
      const chunks: Buffer[] = [];
      request.on('data', (chunk: Buffer) => chunks.push(chunk));
      request.on('end', () => {
        seen.push({ method: request.method, url: request.url, headers: request.headers, body: Buffer.concat(chunks).toString('utf8') });
        if (request.url === '/moved') {
          response.writeHead(302, { location: '/plain' }).end();
        } else if (request.url?.startsWith('/huge')) {
          response.writeHead(500, { 'content-type': 'text/plain' });
          response.end('x'.repeat(2_000_001));
        } else if (request.url === '/exact') {
          response.writeHead(200).end('x'.repeat(2_000_000));
        } else {
          response.writeHead(201, { 'content-type': 'text/plain; charset=utf-8' }).end('Grüße');
        }
      });
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  test.each([
    ['a user name', 'https://me@example.com/', 'GET', TEXTS['workflow.extensionAddress']],
    ['a password', 'https://:pw@example.com/', 'GET', TEXTS['workflow.extensionAddress']],
    ['another scheme', 'ftp://example.com/a', 'GET', TEXTS['workflow.extensionAddress']],
    ['plain http elsewhere', 'http://example.com/', 'GET', TEXTS['workflow.extensionAddress']],
    ['plain http to the IPv6 loopback', 'http://[::1]:8080/', 'GET', TEXTS['workflow.extensionAddress']],
    ['plain http to another loopback address', 'http://127.0.0.2/', 'GET', TEXTS['workflow.extensionAddress']],
    ['PUT', 'https://example.com/', 'put', TEXTS['workflow.extensionMethod']],
    ['no address at all', 'not a url', 'GET', 'Invalid URL'],
  ])('%s is refused before the user is asked', async (_, url, method, error) => {
    const given = options();
    await expect(extensionFetch(given, { url, method })).rejects.toThrow(error);
    expect(given.showChoice).not.toHaveBeenCalled();
  });

  test('the question shows the parsed address, opens on Cancel, and exactly that address is fetched', async () => {
    const given = options();
    const answer = await extensionFetch(given, { url: `http://${base}/a b?q=1` });
    expect(given.showChoice).toHaveBeenCalledWith({
      message: 'workflow.allowRequest',
      detail: `workflow.requestDetail {"method":"GET","url":"http://${base}/a%20b?q=1"}`,
      primary: 'workflow.allow',
      secondary: null,
      initialFocus: 'cancel',
    });
    expect(seen.at(-1)).toMatchObject({ method: 'GET', url: '/a%20b?q=1', body: '' });
    expect(answer).toEqual({ ok: true, status: 201, contentType: 'text/plain; charset=utf-8', body: 'Grüße' });
  });

  test('localhost is asked about too; a refusal fetches nothing', async () => {
    const port = base.split(':')[1];
    const given = options('cancel');
    const before = seen.length;
    await expect(extensionFetch(given, { url: `http://LOCALHOST:${port}/`, method: 'GET' })).rejects.toThrow(TEXTS['workflow.requestCancelled']);
    expect(given.showChoice).toHaveBeenCalledTimes(1);
    expect(seen.length).toBe(before);
  });

  test('while another question is open the extension is refused without being asked', async () => {
    const given = options();
    const shown = overlayShown({ kind: 'choiceModal' });
    try {
      await expect(extensionFetch(given, { url: `http://${base}/busy` })).rejects.toThrow(TEXTS['workflow.requestBusy']);
    } finally {
      shown();
    }
    expect(given.showChoice).not.toHaveBeenCalled();
    expect(seen.some((request) => request.url === '/busy')).toBe(false);
  });

  test('a POST sends its body and only short accept and content-type headers; a GET sends no body', async () => {
    const given = options();
    const body = 'é'.repeat(128_000);
    await extensionFetch(given, {
      url: `http://${base}/post`,
      method: 'post',
      body,
      headers: { 'Content-Type': 'text/markdown', Accept: 'a'.repeat(201), Authorization: 'Bearer secret', Cookie: 'c=1' },
    });
    const post = seen.at(-1)!;
    expect([post.method, post.body.length, post.headers['content-type'], post.headers.accept, post.headers.authorization, post.headers.cookie]).toEqual([
      'POST',
      128_000,
      'text/markdown',
      '*/*',
      undefined,
      undefined,
    ]);
    await expect(extensionFetch(given, { url: `http://${base}/post`, method: 'POST', body: `${body}x` })).rejects.toThrow(TEXTS['workflow.requestLarge']);
    await extensionFetch(given, { url: `http://${base}/get`, body: 'ignored', headers: { accept: 'text/plain' } });
    expect(seen.at(-1)).toMatchObject({ method: 'GET', body: '', headers: { accept: 'text/plain' } });
    await extensionFetch(given, { url: `http://${base}/empty`, method: 'POST' });
    expect(seen.at(-1)).toMatchObject({ method: 'POST', body: '' });
  });

  test('a redirect fails, and a body over 2,000,000 bytes fails even under an error status', async () => {
    const given = options();
    await expect(extensionFetch(given, { url: `http://${base}/moved` })).rejects.toThrow();
    expect(seen.at(-1)!.url).toBe('/moved');
    await expect(extensionFetch(given, { url: `http://${base}/huge` })).rejects.toThrow(TEXTS['workflow.responseLarge']);
    expect((await extensionFetch(given, { url: `http://${base}/exact` })).body).toHaveLength(2_000_000);
  });
});

describe('requests the user turned down', () => {
  test.each([
    ['file.read', {}],
    ['file.write', { content: 'text' }],
    ['network.fetch', { url: 'https://example.com/' }],
  ] as const)('after one %s is turned down, that extension is not asked for another; other extensions and kinds still are', async (capability, payload) => {
    const given = options('cancel');
    const handlers = createExtensionRequests(given);
    const asked = () => given.showChoice.mock.calls.length + given.host.choosePublishingFiles.mock.calls.length;
    const first = handlers[capability](payload, { pluginId: 'asker' });
    if (capability === 'network.fetch') await expect(first).rejects.toThrow(TEXTS['workflow.requestCancelled']);
    else expect(await first).toEqual({ cancelled: true });
    await expect(handlers[capability](payload, { pluginId: 'asker' })).rejects.toThrow(TEXTS['workflow.requestsRefused']);
    expect(asked()).toBe(1);
    await handlers[capability](payload, { pluginId: 'other' }).catch(() => undefined);
    const otherKind = capability === 'file.read' ? 'file.write' : 'file.read';
    await handlers[otherKind]({}, { pluginId: 'asker' });
    expect(asked()).toBe(3);
  });
});
