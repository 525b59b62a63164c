import { describe, expect, it, vi } from 'vitest';
import { fakePluginHost, manifest } from './host-testing';
import { PLUGIN_PROTOCOL, PluginUnresponsiveError } from './plugin-host';

describe('starting an extension', () => {
  it('sends its source and grants at once and when the frame loads, and resolves when it started', async () => {
    const { host, frame, send } = fakePluginHost();
    const handle = host.install(manifest('alpha', ['file.read', 'command.register']), { grants: ['file.read'] });
    const alpha = frame('alpha');
    alpha.load();
    alpha.load();
    expect(alpha.types()).toEqual(['init', 'init']);
    expect(alpha.posted[0]).toEqual({
      protocol: PLUGIN_PROTOCOL,
      token: alpha.token(),
      type: 'init',
      pluginId: 'alpha',
      source: handle.manifest.source,
      grants: ['file.read'],
    });
    await send('alpha', { type: 'started' });
    await expect(handle.ready).resolves.toBeUndefined();
  });

  it('sends a source longer than an ordinary message, up to the manifest\'s limit', () => {
    const { host, frame } = fakePluginHost();
    host.install(manifest('large', [], { source: `/*${'x'.repeat(749_996)}*/` }));
    expect(frame('large').posted[0]).toMatchObject({ type: 'init', source: expect.stringMatching(/^\/\*x+\*\/$/) });
    expect((frame('large').posted[0].source as string).length).toBe(750_000);
  });

  it('reports a source that threw, and one that never answers', async () => {
    const onPluginError = vi.fn();
    const { host, send } = fakePluginHost({ onPluginError, startupTimeout: 20 });
    const broken = host.install(manifest('broken'));
    await send('broken', { type: 'plugin-error', error: '' });
    await expect(broken.ready).rejects.toThrow('Extension Extension broken failed to start');
    expect(onPluginError).toHaveBeenCalledWith(new Error('Extension Extension broken failed to start'), { pluginId: 'broken' });
    await expect(host.install(manifest('silent')).ready).rejects.toThrow('Extension Extension silent did not start in time');
    // The panel names the extension that hung, not the user's permissions.
    const slow = fakePluginHost({ startupTimeout: 1_000 }).host.install(manifest('slow')).ready;
    await expect(slow).rejects.toMatchObject({ code: 'startTimeout', values: { name: 'Extension slow', seconds: '1' } });
  });

  it('refuses an unrequested grant before making a frame, and more extensions than the limit', () => {
    const { host, frames } = fakePluginHost({ maxPlugins: 2 });
    expect(() => host.install(manifest('alpha', ['file.read']), { grants: ['file.write'] })).toThrow('Cannot grant unrequested capability: file.write');
    expect(frames).toHaveLength(0);
    host.install(manifest('alpha'));
    expect(() => host.install(manifest('alpha'))).toThrow('Plugin alpha is already installed');
    host.install(manifest('beta'));
    expect(() => host.install(manifest('gamma'))).toThrow(new RangeError('Plugin limit reached'));
  });

  it('ignores messages from another window, with another protocol or token', async () => {
    const { host, send } = fakePluginHost();
    const handle = host.install(manifest('alpha'));
    let started = false;
    void handle.ready.then(() => (started = true));
    await send('alpha', { type: 'started' }, {});
    await send('alpha', { type: 'started', protocol: 'other/v1' });
    await send('alpha', { type: 'started', token: 'guess' });
    expect(started).toBe(false);
  });
});

describe('registrations', () => {
  it('are dropped until their capability is granted, and revoking it removes that kind', async () => {
    const { host, send, frame } = fakePluginHost();
    host.install(manifest('alpha', ['command.register', 'pane.register']), { grants: ['pane.register'] });
    await send('alpha', { type: 'register', kind: 'command', descriptor: { id: 'count', title: 'Count' } });
    await send('alpha', { type: 'register', kind: 'pane', descriptor: { id: 'notes', title: 'Notes' } });
    expect(host.list().map((entry) => `${entry.kind}:${entry.id}`)).toEqual(['pane:notes']);

    expect(host.grant('alpha', 'command.register')).toBe(true);
    expect(frame('alpha').posted.at(-1)).toMatchObject({ type: 'grants', grants: ['pane.register', 'command.register'] });
    await send('alpha', { type: 'register', kind: 'command', descriptor: { id: 'count', title: 'Count' } });
    expect(host.list('command')).toEqual([{ id: 'count', title: 'Count', description: '', shortcut: '', kind: 'command', pluginId: 'alpha' }]);

    expect(host.revoke('alpha', 'command.register')).toBe(true);
    expect(host.list().map((entry) => entry.id)).toEqual(['notes']);
    expect(frame('alpha').posted.at(-1)).toMatchObject({ type: 'grants', grants: ['pane.register'] });
    expect(host.revoke('alpha', 'command.register')).toBe(false);
    expect(() => host.grant('alpha', 'file.read')).toThrow('Plugin did not request file.read');
    expect(() => host.grant('ghost', 'file.read')).toThrow('Unknown plugin: ghost');
  });

  it('stop at the limit, a replacement included', async () => {
    const { host, send } = fakePluginHost({ maxRegistrationsPerPlugin: 2 });
    host.install(manifest('alpha', ['command.register']), { grants: ['command.register'] });
    for (const id of ['a', 'b', 'c', 'a']) await send('alpha', { type: 'register', kind: 'command', descriptor: { id, title: id.toUpperCase() } });
    expect(host.list().map((entry) => entry.title)).toEqual(['A', 'B']);
  });
});

describe('requests of an extension', () => {
  function withHandler(handler: (payload: unknown, context: { signal: AbortSignal }) => unknown) {
    const setup = fakePluginHost({ requestHandlers: { 'file.read': handler as never } });
    setup.host.install(manifest('alpha', ['file.read', 'file.write']), { grants: ['file.read', 'file.write'] });
    const answers = () => setup.frame('alpha').posted.filter((message) => message.type === 'host-response').map(({ protocol: _p, token: _t, type: _y, ...rest }) => rest);
    return { ...setup, answers };
  }

  it('are answered through the handler, with failures and refusals as messages', async () => {
    const seen: unknown[] = [];
    const { send, answers } = withHandler((payload, context) => {
      seen.push(payload, { ...context }, context.signal instanceof AbortSignal);
      if ((payload as { fail?: boolean }).fail) throw new Error('No document is open');
      return { text: '# Hi' };
    });
    await send('alpha', { type: 'host-request', requestId: 'request-1', capability: 'file.read', payload: { fail: false } });
    await send('alpha', { type: 'host-request', requestId: 'request-2', capability: 'file.read', payload: { fail: true } });
    await send('alpha', { type: 'host-request', requestId: 'r'.repeat(101), capability: 'file.read' });
    await send('alpha', { type: 'host-request', requestId: 'request-4', capability: 'network.fetch' });
    await send('alpha', { type: 'host-request', requestId: 'request-5', capability: 'file.write' });
    expect(seen.slice(0, 3)).toEqual([{ fail: false }, { pluginId: 'alpha', capability: 'file.read' }, true]);
    expect(answers()).toEqual([
      { requestId: 'request-1', ok: true, result: { text: '# Hi' } },
      { requestId: 'request-2', ok: false, error: 'No document is open' },
      { requestId: 'r'.repeat(101), ok: false, error: 'Invalid request id' },
      { requestId: 'request-4', ok: false, error: 'network.fetch is not granted' },
      { requestId: 'request-5', ok: false, error: 'file.write is unavailable' },
    ]);
  });

  it('admit messages of 256,000 characters of JSON text, and refuse one more', async () => {
    const { send, answers, frame } = withHandler((payload) => (payload as string).length);
    const request = (requestId: string, total: number) => {
      const data = { protocol: PLUGIN_PROTOCOL, token: frame('alpha').token(), type: 'host-request', requestId, capability: 'file.read', payload: '' };
      return { ...data, payload: 'x'.repeat(total - JSON.stringify(data).length) };
    };
    const fits = request('fits', 256_000);
    expect(JSON.stringify(fits)).toHaveLength(256_000);
    await send('alpha', fits);
    await send('alpha', request('over', 256_001));
    expect(answers()).toEqual([
      { requestId: 'fits', ok: true, result: fits.payload.length },
      { requestId: 'over', ok: false, error: 'Plugin message is too large' },
    ]);
  });

  it('under way when a capability is revoked are aborted, and their answers never sent', async () => {
    let finish!: (value: string) => void;
    let signal!: AbortSignal;
    const { host, send, answers } = withHandler((_payload, context) => {
      signal = context.signal;
      return new Promise((resolve) => (finish = resolve));
    });
    await send('alpha', { type: 'host-request', requestId: 'request-1', capability: 'file.read' });
    host.revoke('alpha', 'file.write');
    expect(signal.aborted).toBe(true);
    finish('late');
    await send('alpha', { type: 'ready' });
    expect(answers()).toEqual([]);
  });

  it('answer a result too large for a message with a failure', async () => {
    const { send, answers } = withHandler(() => 'x'.repeat(256_001));
    await send('alpha', { type: 'host-request', requestId: 'request-1', capability: 'file.read' });
    expect(answers()).toEqual([{ requestId: 'request-1', ok: false, error: 'Plugin message is too large' }]);
  });
});

describe('invocations', () => {
  async function twoExtensions(options = {}) {
    const setup = fakePluginHost(options);
    for (const id of ['alpha', 'beta']) {
      setup.host.install(manifest(id, ['command.register']), { grants: ['command.register'] });
      await setup.send(id, { type: 'register', kind: 'command', descriptor: { id: 'run', title: 'Run' } });
    }
    return setup;
  }

  it('are matched by call id, and an answer from another extension is ignored', async () => {
    const { host, send, frame } = await twoExtensions();
    const result = host.invoke('alpha', 'command', 'run', { text: 'a' });
    expect(frame('alpha').posted.at(-1)).toMatchObject({ type: 'invoke', callId: 'call-1', kind: 'command', registrationId: 'run', payload: { text: 'a' } });
    await send('beta', { type: 'invoke-result', callId: 'call-1', ok: true, result: 'forged' });
    await send('alpha', { type: 'invoke-result', callId: 'call-9', ok: true, result: 'stray' });
    await send('alpha', { type: 'invoke-result', callId: 'call-1', ok: true, result: { markdown: '# A' } });
    await expect(result).resolves.toEqual({ markdown: '# A' });

    const failed = expect(host.invoke('beta', 'command', 'run')).rejects.toThrow('Plugin invocation failed');
    await send('beta', { type: 'invoke-result', callId: 'call-2', ok: false });
    await failed;
  });

  it('reject for unknown targets without posting, and after the time-out', async () => {
    const { host, frame } = await twoExtensions({ invocationTimeout: 20 });
    const before = frame('alpha').posted.length;
    await expect(host.invoke('ghost', 'command', 'run')).rejects.toThrow('Unknown plugin: ghost');
    await expect(host.invoke('alpha', 'pane', 'run')).rejects.toThrow('Unknown pane: run');
    expect(frame('alpha').posted).toHaveLength(before);
  });

  it('stop an extension that does not answer in time, leaving the others running', async () => {
    const { host, frame } = await twoExtensions({ invocationTimeout: 20 });
    const waiting = host.invoke('alpha', 'command', 'run');
    await expect(waiting).rejects.toThrow(new PluginUnresponsiveError('Extension alpha'));
    await expect(waiting).rejects.toThrow('Extension alpha stopped responding and was stopped');
    expect(frame('alpha').removed).toBe(true);
    expect(frame('beta').removed).toBe(false);
    expect(host.list().map((registration) => registration.pluginId)).toEqual(['beta']);
  });
});

describe('closing', () => {
  it('rejects the start and pending calls with "Plugin closed", removes the frame and frees the id', async () => {
    const { host, send, frame } = fakePluginHost();
    const handle = host.install(manifest('alpha', ['command.register']), { grants: ['command.register'] });
    await send('alpha', { type: 'register', kind: 'command', descriptor: { id: 'run', title: 'Run' } });
    const call = expect(host.invoke('alpha', 'command', 'run')).rejects.toThrow('Plugin closed');
    const alpha = frame('alpha');
    expect(handle.close()).toBe(true);
    await expect(handle.ready).rejects.toThrow('Plugin closed');
    await call;
    expect(alpha.types().at(-1)).toBe('shutdown');
    expect(alpha.removed).toBe(true);
    expect(host.list()).toEqual([]);
    expect(host.close('alpha')).toBe(false);
    host.install(manifest('alpha'));
    expect(handle.close()).toBe(false);
    expect(host.close('alpha')).toBe(true);
  });

  it('destroying the host closes everything, stops listening and refuses new extensions', () => {
    const { host, frames, listeners } = fakePluginHost();
    host.install(manifest('alpha'));
    host.install(manifest('beta'));
    host.destroy();
    expect(frames.map((frame) => frame.removed)).toEqual([true, true]);
    expect(listeners.size).toBe(0);
    expect(() => host.install(manifest('gamma'))).toThrow('Plugin host has been destroyed');
  });
});
