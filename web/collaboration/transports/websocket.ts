// WebSocket transports: a plain one, and one that authenticates with a
// compatible collaboration server, which then vouches for every sender.
import { isActorId } from '../model/identifiers';
import { isPlainObject } from '../model/json-copy';
import type { CollaborationTransport } from '../model/outbox';
import { isCollaborationRole } from '../model/roles';
import { Listeners, parseFrame, type FrameListener } from './listeners';

export const COLLABORATION_SERVER_PROTOCOL = 'brindlemar.collaboration-server/v1';
export const DEFAULT_RECONNECT_DELAYS: readonly number[] = Object.freeze([1000, 2000, 4000, 8000, 16000, 30000]);
export const DEFAULT_MAX_RECONNECT_ATTEMPTS = 6;
/** The close code with which a server refuses the access token; trying again with it is pointless. */
export const TOKEN_REFUSED_CLOSE_CODE = 4001;

const OPEN = 1;

/** The part of a WebSocket the transports use. */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export type SocketConstructor = new (url: string, protocols?: string | string[]) => SocketLike;

function socketConstructor(given: SocketConstructor | undefined): SocketConstructor {
  const Socket = given ?? (globalThis.WebSocket as unknown as SocketConstructor | undefined);
  if (typeof Socket !== 'function') throw new Error('WebSocket is unavailable');
  return Socket;
}

/** Frames as JSON text over one socket; no reconnection, no sender context. */
export function createWebSocketTransport(url: string, { WebSocketImpl, protocols }: { WebSocketImpl?: SocketConstructor; protocols?: string | string[] } = {}): CollaborationTransport {
  const Socket = socketConstructor(WebSocketImpl);
  const socket = protocols === undefined ? new Socket(url) : new Socket(url, protocols);
  const listeners = new Listeners<FrameListener>();
  socket.onmessage = (event) => {
    const frame = parseFrame(event.data);
    if (frame !== undefined) listeners.call(frame);
  };
  return {
    isOpen: () => socket.readyState === OPEN,
    send(frame) {
      if (socket.readyState !== OPEN) throw new Error('WebSocket is not open');
      socket.send(JSON.stringify(frame));
    },
    subscribe: (listener) => listeners.add(listener),
    close() {
      listeners.clear();
      socket.onmessage = null;
      socket.close();
    },
  };
}

/** An access token as issued by a compatible server: trimmed, 20–4096 characters, no white space. */
export function isAccessToken(token: unknown): token is string {
  if (typeof token !== 'string') return false;
  const trimmed = token.trim();
  return trimmed.length >= 20 && trimmed.length <= 4096 && !/\s/.test(trimmed);
}

export type ServerStatusState = 'opening' | 'authenticating' | 'ready' | 'reconnecting' | 'offline' | 'error' | 'protocol-error' | 'stopped';

export interface ServerStatus {
  state: ServerStatusState;
  attempt: number;
  role?: string;
  actorId?: string;
  delay?: number;
  error?: Error;
  /** Why the transport stopped: "retry-limit", or "token-refused" when the server refused the token. */
  reason?: string;
  /** On "ready": this transport was ready before, and the server kept nothing of what was sent meanwhile. */
  reconnected?: boolean;
}

export interface AuthenticatedTransport extends CollaborationTransport {
  subscribeStatus(listener: (status: ServerStatus) => void): () => void;
  close(): void;
}

export interface AuthenticatedTransportOptions {
  actorId: string;
  token: string;
  WebSocketImpl?: SocketConstructor;
  setTimeoutImpl?: (callback: () => void, delay: number) => unknown;
  clearTimeoutImpl?: (handle: unknown) => void;
  maxReconnectAttempts?: number;
  reconnectDelays?: readonly number[];
}

/**
 * A socket to a compatible server: it authenticates with the actor id and
 * token, waits for "ready", then relays frames in envelopes. A closed socket
 * is opened again after growing delays, at most `maxReconnectAttempts` times
 * in a row. Bad frames from the server are reported as "protocol-error"
 * statuses; nothing is thrown from incoming traffic.
 */
export function createAuthenticatedWebSocketTransport(url: string, options: AuthenticatedTransportOptions): AuthenticatedTransport {
  if (!isActorId(options?.actorId)) throw new Error('actorId must be a stable 1-64 character identifier');
  if (!isAccessToken(options.token)) throw new Error('Access token must be 20–4096 characters without spaces.');
  const Socket = socketConstructor(options.WebSocketImpl);
  const actorId = options.actorId;
  const token = options.token.trim();
  const setTimer = options.setTimeoutImpl ?? ((callback: () => void, delay: number) => setTimeout(callback, delay));
  const clearTimer = options.clearTimeoutImpl ?? ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const maxAttempts = options.maxReconnectAttempts ?? DEFAULT_MAX_RECONNECT_ATTEMPTS;
  const delays = options.reconnectDelays ?? DEFAULT_RECONNECT_DELAYS;

  const frames = new Listeners<FrameListener>();
  const statuses = new Listeners<(status: ServerStatus) => void>();
  let socket: SocketLike | null = null;
  let authenticated = false;
  let wasReady = false;
  let attempt = 0;
  let retry: unknown = null;
  /** Closed by the user, or the token refused: no more tries. */
  let ended = false;

  const report = (status: Omit<ServerStatus, 'attempt'>) => statuses.call({ ...status, attempt });
  const protocolError = (message: string) => report({ state: 'protocol-error', error: new Error(message) });

  function onMessage(data: unknown): void {
    const frame = parseFrame(data);
    if (!isPlainObject(frame) || frame.protocol !== COLLABORATION_SERVER_PROTOCOL) {
      protocolError('Server did not use the authenticated Brindlemar collaboration protocol.');
      return;
    }
    if (frame.type === 'ready') {
      if (!isActorId(frame.actorId) || !isCollaborationRole(frame.role)) return protocolError('Server returned an invalid role.');
      if (frame.actorId !== actorId) return protocolError('Server authenticated a different identity.');
      authenticated = true;
      attempt = 0;
      report({ state: 'ready', role: frame.role, actorId: frame.actorId, ...(wasReady ? { reconnected: true } : {}) });
      wasReady = true;
      return;
    }
    if (frame.type === 'message') {
      if (!isActorId(frame.actorId) || !isCollaborationRole(frame.role) || !isPlainObject(frame.message)) {
        return protocolError('Server returned an invalid collaboration message.');
      }
      if (!authenticated) return protocolError('Server relayed a message before authentication completed.');
      frames.call(
        { ...frame.message, sender: frame.actorId },
        { source: 'custom-server', authenticated: true, authenticatedActor: frame.actorId, authenticatedRole: frame.role, connection: frame.actorId },
      );
      return;
    }
    protocolError('Server returned an unsupported collaboration frame.');
  }

  function scheduleReconnect(): void {
    if (ended || retry !== null) return;
    if (attempt >= maxAttempts) {
      report({ state: 'stopped', reason: 'retry-limit' });
      return;
    }
    const delay = delays[attempt] ?? delays[delays.length - 1] ?? 30000;
    attempt += 1;
    report({ state: 'reconnecting', delay });
    retry = setTimer(() => {
      retry = null;
      open(true);
    }, delay);
  }

  function open(retrying: boolean): void {
    if (ended) return;
    report({ state: retrying ? 'reconnecting' : 'opening' });
    let current: SocketLike;
    try {
      current = new Socket(url);
    } catch (error) {
      report({ state: 'error', error: error instanceof Error ? error : new Error(String(error)) });
      scheduleReconnect();
      return;
    }
    socket = current;
    current.onopen = () => {
      if (socket !== current) return;
      authenticated = false;
      report({ state: 'authenticating' });
      current.send(JSON.stringify({ protocol: COLLABORATION_SERVER_PROTOCOL, type: 'authenticate', actorId, token }));
    };
    current.onmessage = (event) => {
      if (socket === current) onMessage(event.data);
    };
    current.onerror = () => {
      if (socket === current) report({ state: 'error' });
    };
    current.onclose = (event) => {
      if (socket !== current) return;
      socket = null;
      authenticated = false;
      report({ state: 'offline' });
      if (isPlainObject(event) && event.code === TOKEN_REFUSED_CLOSE_CODE) {
        ended = true;
        report({ state: 'stopped', reason: 'token-refused' });
      } else scheduleReconnect();
    };
  }

  open(false);

  return {
    isOpen: () => authenticated && !!socket && socket.readyState === OPEN,
    send(frame) {
      if (!authenticated || !socket || socket.readyState !== OPEN) throw new Error('Authenticated WebSocket is not ready');
      socket.send(JSON.stringify({ protocol: COLLABORATION_SERVER_PROTOCOL, type: 'message', message: frame }));
    },
    subscribe: (listener) => frames.add(listener),
    subscribeStatus: (listener) => statuses.add(listener),
    close() {
      ended = true;
      if (retry !== null) clearTimer(retry);
      retry = null;
      const current = socket;
      socket = null;
      authenticated = false;
      if (current) {
        current.onopen = null;
        current.onmessage = null;
        current.onerror = null;
        current.onclose = null;
        current.close();
      }
      frames.clear();
      statuses.clear();
    },
  };
}
