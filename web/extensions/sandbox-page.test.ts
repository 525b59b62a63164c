// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { browserSandboxPage } from './sandbox-build';

const PROTOCOL = 'brindlemar.plugin/v1';
const bare = readFileSync(resolve(__dirname, 'sandbox-page.html'), 'utf8');

type Message = Record<string, unknown>;

// Each sandbox gets a window of its own (the package ships no type declarations).
const { JSDOM } = createRequire(import.meta.url)('jsdom') as {
  JSDOM: new (html: string, options: { runScripts: 'dangerously' }) => { window: Window & typeof globalThis };
};

/** The browser copy in a window of its own; `sent` collects what it posts to its parent. */
function sandbox() {
  const dom = new JSDOM(browserSandboxPage(bare), { runScripts: 'dangerously' });
  const window = dom.window;
  const sent: Message[] = [];
  window.postMessage = ((message: Message) => void sent.push(message)) as typeof window.postMessage;
  const deliver = (data: Message, source: unknown = window) =>
    window.dispatchEvent(new window.MessageEvent('message', { data: { protocol: PROTOCOL, ...data }, source: source as never }));
  const types = () => sent.map((message) => message.type);
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return { window, sent, deliver, types, settle };
}

describe('extension sandbox page', () => {
  it('is one text: the browser copy wraps the bare page', () => {
    const page = browserSandboxPage(bare);
    expect(page.startsWith('<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">')).toBe(true);
    expect(page.endsWith('</head>\n<body></body>\n</html>\n')).toBe(true);
    expect(page).toContain(bare.slice('<!doctype html>\n'.length));
  });

  it('runs the source once, on the first init, and refreshes grants on a repeated one', () => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't1', grants: ['file.read'], source: 'window.runs = (window.runs || 0) + 1; brindlemar.register("command", { title: "T" });' });
    expect(s.types()).toEqual(['ready', 'register', 'started']);
    expect(s.sent[1]).toEqual({ protocol: PROTOCOL, token: 't1', type: 'register', kind: 'command', descriptor: { title: 'T' } });

    s.deliver({ type: 'init', token: 'other', grants: [], source: 'window.runs += 10' });
    s.deliver({ type: 'init', token: 't1', grants: [], source: 'window.runs += 10' });
    expect(s.types()).toEqual(['ready', 'register', 'started', 'ready']);
    expect((s.window as unknown as { runs: number }).runs).toBe(1);
  });

  it('reports a throwing source, and ignores foreign messages', () => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't', protocol: 'other/v1', source: '' });
    s.window.dispatchEvent(new s.window.MessageEvent('message', { data: 'init' }));
    expect(s.sent).toEqual([]);
    s.deliver({ type: 'init', token: 't', source: 'throw new Error("boom")' });
    expect(s.sent.at(-1)).toEqual({ protocol: PROTOCOL, token: 't', type: 'plugin-error', error: 'boom' });
    const t = sandbox();
    t.deliver({ type: 'init', token: 't', source: 'throw 42' });
    expect(t.sent.at(-1)).toMatchObject({ type: 'plugin-error', error: '42' });
  });

  it('asks the host only for granted capabilities, numbering the requests', async () => {
    const s = sandbox();
    s.deliver({
      type: 'init',
      token: 't',
      grants: [],
      source: `window.results = [];
        const keep = (p) => p.then((v) => results.push('ok ' + v), (e) => results.push('error ' + e.message));
        window.ask = () => keep(brindlemar.request('file.read', { path: 'a.md' }));
        window.has = () => brindlemar.has('file.read');
        ask();`,
    });
    await s.settle();
    const page = s.window as unknown as { results: string[]; ask(): void; has(): boolean };
    expect(page.results).toEqual(['error Capability is not granted']);
    expect(s.types()).toEqual(['ready', 'started']);

    s.deliver({ type: 'grants', token: 'wrong', grants: ['file.read'] });
    expect(page.has()).toBe(false);
    s.deliver({ type: 'grants', token: 't', grants: ['file.read'] });
    page.ask();
    page.ask();
    expect(s.sent.slice(2).map((m) => m.requestId)).toEqual(['request-1', 'request-2']);
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-2', ok: true, result: 'text' });
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-1', ok: false, error: '' });
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-9', ok: true });
    await s.settle();
    expect(page.results).toEqual(['error Capability is not granted', 'ok text', 'error Host request failed']);
  });

  it('answers invocations through handlers until shutdown', async () => {
    const s = sandbox();
    s.deliver({
      type: 'init',
      token: 't',
      grants: ['network.fetch'],
      source: `brindlemar.on('transform', async (payload, id) => payload.text.toUpperCase() + ' ' + id);
        brindlemar.on('fail', () => { throw new Error('nope'); });
        window.pending = brindlemar.request('network.fetch', {}).catch((e) => e.message);
        try { brindlemar.on('bad', 1); } catch (e) { window.onError = e instanceof TypeError && e.message; }`,
    });
    const invoke = (callId: string, kind: string) =>
      s.deliver({ type: 'invoke', token: 't', callId, kind, registrationId: 'r1', payload: { text: 'hi' } });
    invoke('c1', 'transform');
    invoke('c2', 'fail');
    invoke('c3', 'missing');
    await s.settle();
    // Answers come as each handler settles, in no fixed order.
    const results = s.sent.filter((m) => m.type === 'invoke-result').sort((a, b) => String(a.callId).localeCompare(String(b.callId)));
    expect(results).toEqual([
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c1', ok: true, result: 'HI r1' },
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c2', ok: false, error: 'nope' },
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c3', ok: false, error: 'No handler registered for missing' },
    ]);
    const page = s.window as unknown as { pending: Promise<string>; onError: string };
    expect(page.onError).toBe('Handler must be a function');

    s.deliver({ type: 'shutdown', token: 't' });
    expect(await page.pending).toBe('Plugin closed');
    invoke('c4', 'transform');
    await s.settle();
    expect(s.sent.at(-1)).toMatchObject({ callId: 'c4', ok: false, error: 'No handler registered for transform' });
  });
});
