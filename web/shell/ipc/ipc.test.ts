import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, onCloseRequested } from './index';
import type { ShellInternals } from './internals';

/** A stand-in for the shell's internals: numbered callbacks and a scripted backend. */
function fakeShell(backend: (command: string, args: unknown) => unknown) {
  const callbacks = new Map<number, (data: unknown) => void>();
  let next = 1;
  const calls: Array<[string, unknown]> = [];
  const shell: ShellInternals = {
    invoke: vi.fn(async (command: string, args: unknown = {}) => {
      calls.push([command, args]);
      return backend(command, args);
    }),
    transformCallback: (callback) => {
      callbacks.set(next, callback as (data: unknown) => void);
      return next++;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    runCallback: (id, data) => callbacks.get(id)?.(data),
  };
  (globalThis as { __BRINDLEMAR_INTERNALS__?: ShellInternals }).__BRINDLEMAR_INTERNALS__ = shell;
  return { shell, calls, callbacks };
}

afterEach(() => {
  delete (globalThis as { __BRINDLEMAR_INTERNALS__?: ShellInternals }).__BRINDLEMAR_INTERNALS__;
});

describe('command transport bindings', () => {
  it('passes commands, arguments and options through, and the rejection text unchanged', async () => {
    const { shell } = fakeShell((command) => {
      if (command === 'app_version') return '0.3.11';
      throw 'Command nope not found';
    });
    expect(await invoke('app_version')).toBe('0.3.11');
    const body = new Uint8Array([1, 2]);
    await invoke('app_version', body, { headers: { path: '%2Fa' } });
    expect(shell.invoke).toHaveBeenLastCalledWith('app_version', body, { headers: { path: '%2Fa' } });
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
  });

  it('sends text with a lone surrogate as well-formed text, keys and nested values included, and bytes unchanged', async () => {
    const { shell } = fakeShell(() => null);
    const bytes = new Uint8Array([0xed, 0xa0, 0x80]);
    await invoke('write_document', { path: '/n.md', text: 'a\ud800b', nested: [{ ['k\udc00']: '\udbff' }], bytes }, { headers: { path: '%2F\ud800' } });
    expect(shell.invoke).toHaveBeenLastCalledWith(
      'write_document',
      { path: '/n.md', text: 'a\ufffdb', nested: [{ 'k\ufffd': '\ufffd' }], bytes },
      { headers: { path: '%2F\ufffd' } },
    );
    const [, sent] = (shell.invoke as ReturnType<typeof vi.fn>).mock.lastCall as [string, { bytes: Uint8Array }];
    expect(sent.bytes).toBe(bytes);
  });

  it('fails outside the desktop program', () => {
    expect(() => invoke('app_version')).toThrow('The desktop shell is not available in this page');
  });

  it('listens on every target and unlistens by event id, dropping the callback first', async () => {
    const { calls, callbacks, shell } = fakeShell((command) => (command === 'plugin:event|listen' ? 42 : null));
    const seen: unknown[] = [];
    const stop = await listen('open-pending', (event) => seen.push(event.payload));
    const [command, args] = calls[0];
    expect(command).toBe('plugin:event|listen');
    expect(args).toEqual({ event: 'open-pending', target: { kind: 'Any' }, handler: 1 });
    shell.runCallback(1, { event: 'open-pending', id: 42, payload: null });
    expect(seen).toEqual([null]);

    stop();
    expect(callbacks.size).toBe(0);
    expect(calls[1]).toEqual(['plugin:event|unlisten', { event: 'open-pending', eventId: 42 }]);
  });

  it('forgets the callback when the shell refuses the listener', async () => {
    const { callbacks } = fakeShell(() => {
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    await expect(listen('open-pending', () => undefined)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    expect(callbacks.size).toBe(0);
  });

  it('destroys the window after a close request unless the handler prevents it', async () => {
    const { calls, shell } = fakeShell(() => 7);
    let keepOpen = true;
    await onCloseRequested((request) => {
      if (keepOpen) request.preventDefault();
    });
    const close = () => shell.runCallback(1, { event: 'brindlemar://close-requested', id: 7, payload: null });
    close();
    await Promise.resolve();
    expect(calls.map(([command]) => command)).toEqual(['plugin:event|listen']);
    keepOpen = false;
    close();
    await vi.waitFor(() => expect(calls.map(([command]) => command)).toContain('plugin:window|destroy'));
  });
});
