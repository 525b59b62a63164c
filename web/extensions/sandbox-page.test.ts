// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { browserSandboxPage } from './sandbox-build';

const PROTOCOL = 'brindlemar.plugin/v1';
const bare = readFileSync(resolve(__dirname, 'sandbox-page.html'), 'utf8');

type Message = Record<string, unknown>;

// Each sandbox gets a window of its own (the package ships no type declarations).
const { JSDOM } = createRequire(import.meta.url)('jsdom') as {
  JSDOM: new (html: string, options: { runScripts: 'dangerously' }) => { window: Window & typeof globalThis };
};

// Messages on their way to or from a fake worker.
let inFlight = 0;
const tick = () => new Promise((done) => setTimeout(done, 0));
/** Waits until every message sent has been handled and the answers it caused were delivered. */
async function settle(): Promise<void> {
  do await tick();
  while (inFlight > 0);
}

/**
 * A dedicated worker for the jsdom window, which has none: the script of the
 * blob it is given runs in a context of its own, and messages cross both ways
 * as structured copies, later, as a real worker's do.
 */
function fakeWorkers(window: Window & typeof globalThis) {
  const blobs = new Map<string, Blob>();
  const scopes: Record<string, unknown>[] = [];
  const terminated = new Set<unknown>();
  window.URL.createObjectURL = (blob: Blob) => {
    const address = `blob:sandbox/${blobs.size}`;
    blobs.set(address, blob);
    return address;
  };
  class FakeWorker {
    private readonly outside: ((event: { data: unknown }) => void)[] = [];
    private readonly inside: ((event: { data: unknown }) => void)[] = [];
    private readonly loaded: Promise<void>;
    constructor(address: string) {
      const scope: Record<string, unknown> = {
        postMessage: (data: unknown) => {
          const copy = structuredClone(data);
          inFlight += 1;
          setTimeout(() => {
            inFlight -= 1;
            this.outside.forEach((listener) => listener({ data: copy }));
          });
        },
        addEventListener: (_type: string, listener: (event: { data: unknown }) => void) => void this.inside.push(listener),
      };
      scope.self = scope;
      scopes.push(scope);
      this.loaded = blobs.get(address)!.text().then((code) => void runInNewContext(code, scope));
    }
    addEventListener(_type: string, listener: (event: { data: unknown }) => void) {
      this.outside.push(listener);
    }
    removeEventListener(_type: string, listener: (event: { data: unknown }) => void) {
      this.outside.splice(this.outside.indexOf(listener), 1);
    }
    /** Messages still on their way out are dropped, as a real worker's are. */
    terminate() {
      terminated.add(this);
      this.outside.length = 0;
    }
    postMessage(data: unknown) {
      const copy = structuredClone(data);
      inFlight += 1;
      void this.loaded.then(() => {
        inFlight -= 1;
        this.inside.forEach((listener) => listener({ data: copy }));
      });
    }
  }
  (window as unknown as { Worker: unknown }).Worker = FakeWorker;
  Object.defineProperty(scopes, 'terminated', { get: () => terminated.size });
  return scopes as typeof scopes & { readonly terminated: number };
}

/** The browser copy in a window of its own; `sent` collects what it posts to its parent, `scope` is its worker's global. */
function sandbox() {
  const dom = new JSDOM(browserSandboxPage(bare), { runScripts: 'dangerously' });
  const window = dom.window;
  const scopes = fakeWorkers(window);
  const sent: Message[] = [];
  window.postMessage = ((message: Message) => void sent.push(message)) as typeof window.postMessage;
  const deliver = (data: Message, source: unknown = window) =>
    window.dispatchEvent(new window.MessageEvent('message', { data: { protocol: PROTOCOL, ...data }, source: source as never }));
  const types = () => sent.map((message) => message.type);
  return { window, sent, deliver, types, settle, scopes, scope: () => scopes[0] as Record<string, never> };
}

describe('extension sandbox page', () => {
  it('is one text: the browser copy wraps the bare page', () => {
    const page = browserSandboxPage(bare);
    expect(page.startsWith('<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">')).toBe(true);
    expect(page.endsWith('</head>\n<body></body>\n</html>\n')).toBe(true);
    expect(page).toContain(bare.slice('<!doctype html>\n'.length));
  });

  it('runs the source once, in a worker, on the first init, and refreshes grants on a repeated one', async () => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't1', grants: ['file.read'], source: 'self.runs = (self.runs || 0) + 1; brindlemar.register("command", { title: "T" });' });
    expect(s.types()).toEqual(['ready']);
    await s.settle();
    expect(s.types()).toEqual(['ready', 'register', 'started']);
    expect(s.sent[1]).toEqual({ protocol: PROTOCOL, token: 't1', type: 'register', kind: 'command', descriptor: { title: 'T' } });
    expect((s.window as unknown as { runs?: number }).runs).toBeUndefined();

    s.deliver({ type: 'init', token: 'other', grants: [], source: 'self.runs += 10' });
    s.deliver({ type: 'init', token: 't1', grants: [], source: 'self.runs += 10' });
    await s.settle();
    expect(s.types()).toEqual(['ready', 'register', 'started', 'ready']);
    expect(s.scopes).toHaveLength(1);
    expect(s.scope().runs).toBe(1);
  });

  it('reports a throwing source, and ignores foreign messages', async () => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't', protocol: 'other/v1', source: '' });
    s.window.dispatchEvent(new s.window.MessageEvent('message', { data: 'init' }));
    expect(s.sent).toEqual([]);
    s.deliver({ type: 'init', token: 't', source: 'throw new Error("boom")' });
    await s.settle();
    expect(s.sent.at(-1)).toEqual({ protocol: PROTOCOL, token: 't', type: 'plugin-error', error: 'boom' });
    const t = sandbox();
    t.deliver({ type: 'init', token: 't', source: 'throw 42' });
    await t.settle();
    expect(t.sent.at(-1)).toMatchObject({ type: 'plugin-error', error: '42' });
  });

  it('speaks for its worker with its own token, and relays only the protocol\'s messages', async () => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't', source: `postMessage({ type: 'register', protocol: 'other/v1', token: 'forged', kind: 'command' });
      postMessage({ type: 'init' }); postMessage('started'); postMessage(null);` });
    await s.settle();
    expect(s.sent).toEqual([
      { protocol: PROTOCOL, token: 't', type: 'ready' },
      { protocol: PROTOCOL, token: 't', type: 'register', kind: 'command' },
      { protocol: PROTOCOL, token: 't', type: 'started' },
    ]);
  });

  it.each([
    ['more than 1000 messages in a second', 'for (let i = 0; i < 1500; i += 1) brindlemar.register("command", { id: "c" + i, title: "T" });', 'The extension sent more than 1000 messages in a second and was stopped'],
    ['one message over 256,000 characters', 'brindlemar.register("command", { id: "c", title: "x".repeat(256000) });', 'The extension sent a message larger than 256000 characters and was stopped'],
  ])('ends a worker that sends %s, relaying nothing past the limit', async (_, source, error) => {
    const s = sandbox();
    s.deliver({ type: 'init', token: 't', grants: ['command.register'], source });
    await s.settle();
    expect(s.scopes.terminated).toBe(1);
    expect(s.sent.at(-1)).toEqual({ protocol: PROTOCOL, token: 't', type: 'plugin-error', error });
    expect(s.types().filter((type) => type === 'register').length).toBeLessThanOrEqual(1000);
    expect(s.types()).not.toContain('started');
  });

  it('asks the host only for granted capabilities, numbering the requests', async () => {
    const s = sandbox();
    s.deliver({
      type: 'init',
      token: 't',
      grants: [],
      source: `self.results = [];
        const keep = (p) => p.then((v) => results.push('ok ' + v), (e) => results.push('error ' + e.message));
        self.ask = () => keep(brindlemar.request('file.read', { path: 'a.md' }));
        self.has = () => brindlemar.has('file.read');
        ask();`,
    });
    await s.settle();
    const worker = s.scope() as unknown as { results: string[]; ask(): void; has(): boolean };
    expect([...worker.results]).toEqual(['error Capability is not granted']);
    expect(s.types()).toEqual(['ready', 'started']);

    s.deliver({ type: 'grants', token: 'wrong', grants: ['file.read'] });
    await s.settle();
    expect(worker.has()).toBe(false);
    s.deliver({ type: 'grants', token: 't', grants: ['file.read'] });
    await s.settle();
    worker.ask();
    worker.ask();
    await s.settle();
    expect(s.sent.slice(2).map((m) => m.requestId)).toEqual(['request-1', 'request-2']);
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-2', ok: true, result: 'text' });
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-1', ok: false, error: '' });
    s.deliver({ type: 'host-response', token: 't', requestId: 'request-9', ok: true });
    await s.settle();
    expect([...worker.results]).toEqual(['error Capability is not granted', 'ok text', 'error Host request failed']);
  });

  it('answers invocations through handlers until shutdown', async () => {
    const s = sandbox();
    s.deliver({
      type: 'init',
      token: 't',
      grants: ['network.fetch'],
      source: `brindlemar.on('transform', async (payload, id) => payload.text.toUpperCase() + ' ' + id);
        brindlemar.on('fail', () => { throw new Error('nope'); });
        brindlemar.on('unsendable', () => () => 1);
        self.pending = brindlemar.request('network.fetch', {}).catch((e) => e.message);
        try { brindlemar.on('bad', 1); } catch (e) { self.onError = e instanceof TypeError && e.message; }`,
    });
    const invoke = (callId: string, kind: string) =>
      s.deliver({ type: 'invoke', token: 't', callId, kind, registrationId: 'r1', payload: { text: 'hi' } });
    invoke('c1', 'transform');
    invoke('c2', 'fail');
    invoke('c3', 'missing');
    invoke('c4', 'unsendable');
    await s.settle();
    // Answers come as each handler settles, in no fixed order.
    const results = s.sent.filter((m) => m.type === 'invoke-result').sort((a, b) => String(a.callId).localeCompare(String(b.callId)));
    expect(results).toEqual([
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c1', ok: true, result: 'HI r1' },
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c2', ok: false, error: 'nope' },
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c3', ok: false, error: 'No handler registered for missing' },
      { protocol: PROTOCOL, token: 't', type: 'invoke-result', callId: 'c4', ok: false, error: expect.stringContaining('could not be cloned') },
    ]);
    const worker = s.scope() as unknown as { pending: Promise<string>; onError: string };
    expect(worker.onError).toBe('Handler must be a function');

    s.deliver({ type: 'shutdown', token: 't' });
    expect(await worker.pending).toBe('Plugin closed');
    invoke('c5', 'transform');
    await s.settle();
    expect(s.sent.at(-1)).toMatchObject({ callId: 'c5', ok: false, error: 'No handler registered for transform' });
  });
});
