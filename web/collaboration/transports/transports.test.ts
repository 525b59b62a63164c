import { describe, expect, it, vi } from 'vitest';
import { createAuthenticatedWebSocketTransport, COLLABORATION_SERVER_PROTOCOL, type ServerStatus, type SocketLike } from './websocket';
import { createIdentityBoundTransport } from './same-device';
import { createSignedRoomTransport } from './signed-room';
import { ManualWebRTCTransport } from './webrtc';

/** A socket the test drives: it records what is sent and opens, answers and closes on command. */
class FakeSocket implements SocketLike {
  static made: FakeSocket[] = [];
  readyState = 0;
  sent: unknown[] = [];
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  answer(frame: unknown) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  /** Closes from the server's side, with the close code it gives. */
  drop(code = 1006) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

/** Timers the test fires by hand. */
function fakeTimers() {
  const waiting = new Map<number, { callback: () => void; delay: number }>();
  let next = 0;
  return {
    waiting,
    setTimeoutImpl: (callback: () => void, delay: number) => {
      waiting.set(++next, { callback, delay });
      return next;
    },
    clearTimeoutImpl: (handle: unknown) => waiting.delete(handle as number),
    fire() {
      const [[handle, timer]] = [...waiting];
      waiting.delete(handle!);
      timer!.callback();
      return timer!.delay;
    },
  };
}

const TOKEN = 'token-0123456789abcdefghij';
const envelope = (type: string, fields: Record<string, unknown>) => ({ protocol: COLLABORATION_SERVER_PROTOCOL, type, ...fields });

function connect() {
  FakeSocket.made = [];
  const timers = fakeTimers();
  const transport = createAuthenticatedWebSocketTransport('wss://collab.example/doc', { actorId: 'ana', token: ` ${TOKEN} `, WebSocketImpl: FakeSocket, ...timers });
  const statuses: ServerStatus[] = [];
  const received: unknown[][] = [];
  transport.subscribeStatus((status) => statuses.push(status));
  transport.subscribe((...args) => received.push(args));
  return { transport, timers, statuses, received, socket: () => FakeSocket.made[FakeSocket.made.length - 1]! };
}

describe('authenticating WebSocket transport', () => {
  it.each([
    ['19 characters', 'x'.repeat(19)],
    ['an inner space', 'token-0123456789 abcdefghij'],
  ])('refuses a token of %s before connecting', (_name, token) => {
    FakeSocket.made = [];
    expect(() => createAuthenticatedWebSocketTransport('wss://x.example', { actorId: 'ana', token, WebSocketImpl: FakeSocket })).toThrow(
      'Access token must be 20–4096 characters without spaces.',
    );
    expect(FakeSocket.made).toHaveLength(0);
  });

  it('authenticates, relays frames in envelopes with a vouched context, and sends only once ready', () => {
    const { transport, statuses, received, socket } = connect();
    socket().open();
    expect(socket().sent).toEqual([envelope('authenticate', { actorId: 'ana', token: TOKEN })]);
    expect(() => transport.send({ type: 'operations' })).toThrow('Authenticated WebSocket is not ready');
    // A relayed message before "ready" is reported, not delivered.
    socket().answer(envelope('message', { actorId: 'bo', role: 'editor', message: { type: 'operations' } }));
    expect(received).toEqual([]);
    expect(statuses.at(-1)!.error!.message).toBe('Server relayed a message before authentication completed.');
    socket().answer(envelope('ready', { actorId: 'ana', role: 'commenter' }));
    expect(statuses.at(-1)).toMatchObject({ state: 'ready', role: 'commenter', actorId: 'ana' });
    socket().answer(envelope('message', { actorId: 'bo', role: 'editor', message: { type: 'operations', sender: 'mallory' } }));
    expect(received).toEqual([[{ type: 'operations', sender: 'bo' }, { source: 'custom-server', authenticated: true, authenticatedActor: 'bo', authenticatedRole: 'editor', connection: 'bo' }]]);
    transport.send({ type: 'presence' });
    expect(socket().sent.at(-1)).toEqual(envelope('message', { message: { type: 'presence' } }));
  });

  it.each([
    ['another actor', envelope('ready', { actorId: 'bo', role: 'editor' }), 'Server authenticated a different identity.'],
    ['an unknown role', envelope('ready', { actorId: 'ana', role: 'admin' }), 'Server returned an invalid role.'],
    ['another protocol', { protocol: 'x', type: 'ready' }, 'Server did not use the authenticated Brindlemar collaboration protocol.'],
    ['text that is not JSON', 'hello', 'Server did not use the authenticated Brindlemar collaboration protocol.'],
    ['an unknown frame', envelope('kick', {}), 'Server returned an unsupported collaboration frame.'],
  ])('reports %s as a protocol error and delivers nothing', (_name, frame, message) => {
    const { statuses, received, socket } = connect();
    socket().open();
    socket().answer(frame);
    socket().answer(envelope('message', { actorId: 'bo', role: 'editor', message: { type: 'operations' } }));
    expect(statuses.find((status) => status.state === 'protocol-error')!.error!.message).toBe(message);
    expect(statuses.some((status) => status.state === 'ready')).toBe(false);
    expect(received).toEqual([]);
  });

  it('reconnects after 1, 2, 4, 8, 16 and 30 seconds, then stops with no timer left; a ready resets the count', () => {
    const { statuses, timers, socket } = connect();
    socket().open();
    socket().drop();
    expect(timers.fire()).toBe(1000);
    socket().open();
    socket().answer(envelope('ready', { actorId: 'ana', role: 'editor' }));
    socket().drop();
    const delays: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      delays.push(timers.fire());
      socket().drop();
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000]);
    expect(statuses.at(-1)).toMatchObject({ state: 'stopped', reason: 'retry-limit', attempt: 6 });
    expect(timers.waiting.size).toBe(0);
  });

  it('tells a ready after a reconnect from the first, and stops at once when the server refuses the token', () => {
    const { statuses, timers, socket } = connect();
    const ready = envelope('ready', { actorId: 'ana', role: 'editor' });
    socket().open();
    socket().answer(ready);
    expect(statuses.at(-1)).toEqual({ state: 'ready', role: 'editor', actorId: 'ana', attempt: 0 });
    socket().drop();
    timers.fire();
    socket().open();
    socket().answer(ready);
    expect(statuses.at(-1)).toMatchObject({ state: 'ready', reconnected: true });
    socket().drop(4001);
    expect(statuses.at(-1)).toMatchObject({ state: 'stopped', reason: 'token-refused' });
    expect(timers.waiting.size).toBe(0);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('close cancels a waiting retry and ignores the old socket', () => {
    const { transport, timers, statuses, socket } = connect();
    socket().drop();
    expect(timers.waiting.size).toBe(1);
    const count = statuses.length;
    transport.close();
    expect(timers.waiting.size).toBe(0);
    socket().drop();
    expect(statuses).toHaveLength(count);
  });
});

describe('wrapping transports', () => {
  function inner() {
    let listener: ((message: unknown) => void) | null = null;
    return { transport: { send: vi.fn(), subscribe: (next: (message: unknown) => void) => ((listener = next), () => (listener = null)) }, emit: (message: unknown) => listener?.(message) };
  }

  it('vouches for a known peer as itself whatever the frame claims', () => {
    const direct = inner();
    const bound: unknown[][] = [];
    createIdentityBoundTransport(direct.transport, { remoteActor: 'owner-1', remoteRole: 'owner' }).subscribe((...args) => bound.push(args));
    direct.emit({ sender: 'someone-else' });
    expect(bound[0]).toEqual([{ sender: 'owner-1' }, { source: 'direct-invite', authenticated: true, authenticatedActor: 'owner-1', authenticatedRole: 'owner' }]);
    expect(() => createIdentityBoundTransport(direct.transport, { remoteActor: 'owner-1', remoteRole: 'admin' })).toThrow('Remote collaboration role is invalid');
  });

  it('refuses a direct connection where WebRTC is missing', () => {
    expect(() => new ManualWebRTCTransport({ RTCPeerConnectionImpl: undefined })).toThrow('WebRTC is unavailable');
  });
});

describe('same-device rooms', () => {
  /** Tabs on one channel: what one sends, every other receives. */
  function room() {
    const tabs = new Set<(message: unknown) => void>();
    return () => {
      let own: ((message: unknown) => void) | null = null;
      return {
        send: (message: unknown) => {
          for (const tab of tabs) if (tab !== own) tab(structuredClone(message));
        },
        subscribe: (listener: (message: unknown) => void) => {
          own = listener;
          tabs.add(listener);
          return () => tabs.delete(listener);
        },
        close: vi.fn(),
      };
    };
  }

  async function tab(channel: ReturnType<ReturnType<typeof room>>, actorId: string) {
    const transport = await createSignedRoomTransport(channel, { actorId });
    const seen: [unknown, unknown][] = [];
    transport.subscribe((frame, context) => seen.push([frame, context]));
    return { transport, seen, channel };
  }

  it('binds each sender to the key its tab signs with, and drops frames claiming another tab’s sender', async () => {
    const join = room();
    const ana = await tab(join(), 'ana');
    const bo = await tab(join(), 'bo');
    const mallory = await tab(join(), 'mallory');
    await ana.transport.send({ sender: 'ana', n: 1 });
    await vi.waitFor(() => expect(bo.seen).toHaveLength(1));
    expect(bo.seen[0]).toEqual([{ sender: 'ana', n: 1 }, { source: 'same-device', authenticated: true, authenticatedActor: 'ana', authenticatedRole: 'editor' }]);

    // Another tab claims to be ana: signed with its own key, a frame of ana's with its text altered, and unsigned.
    await mallory.transport.send({ sender: 'ana', n: 'forged' });
    const anaEnvelope = await new Promise<Record<string, unknown>>((resolve) => {
      join().subscribe((message) => resolve(message as Record<string, unknown>));
      void ana.transport.send({ sender: 'ana', n: 2 });
    });
    mallory.channel.send({ ...anaEnvelope, signed: JSON.stringify({ sender: 'ana', n: 'altered' }) });
    mallory.channel.send({ sender: 'ana', n: 'plain' });
    await ana.transport.send({ sender: 'ana', n: 3 });
    await vi.waitFor(() => expect(bo.seen.map(([frame]) => (frame as { n: unknown }).n)).toContain(3));
    expect(bo.seen.map(([frame]) => (frame as { n: unknown }).n)).toEqual([1, 2, 3]);

    // Once ana leaves, the name is free for the next tab that joins with it.
    await ana.transport.close!();
    expect(ana.channel.close).toHaveBeenCalled();
    const again = await tab(join(), 'ana');
    await again.transport.send({ sender: 'ana', n: 4 });
    await vi.waitFor(() => expect(bo.seen.map(([frame]) => (frame as { n: unknown }).n)).toEqual([1, 2, 3, 4]));
  });
});
