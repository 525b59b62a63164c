import { REGISTRATION_CAPABILITIES, isRegistrationKind, type Capability, type RegistrationKind } from './capabilities';
import { cloneJsonMessage, DEFAULT_MESSAGE_LIMIT } from './clone-json-message';
import { MANIFEST_TEXT_LIMIT, validateManifest, type PluginManifest } from './manifest';
import { packageError } from '../packages/package-error';
import { newPluginToken } from './plugin-token';
import { validateRegistration, type RegistrationDescriptor } from './registration';
import { createSandboxFrame, type SandboxFrame } from './sandbox-frame';

/** The protocol id every message between the page and an extension's frame carries. */
export const PLUGIN_PROTOCOL = 'brindlemar.plugin/v1';

/** What a request handler learns besides the payload; `signal` aborts when the request no longer counts. */
export interface RequestContext {
  readonly pluginId: string;
  readonly capability: Capability;
  readonly signal: AbortSignal;
}

export type RequestHandler = (payload: unknown, context: RequestContext) => unknown;
export type RequestHandlers = Partial<Record<Capability, RequestHandler>>;

/** A registration an extension declared, as the host keeps it. */
export interface PluginRegistration extends RegistrationDescriptor {
  readonly kind: RegistrationKind;
  readonly pluginId: string;
}

export interface PluginHandle {
  readonly id: string;
  readonly manifest: PluginManifest;
  /** Fulfils when the extension's source ran; rejects when it threw, did not start in time or was closed first. */
  readonly ready: Promise<void>;
  close(): boolean;
  grant(capability: Capability): boolean;
  revoke(capability: Capability): boolean;
}

export interface MessageEventTarget {
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}

export interface PluginHostOptions {
  createFrame?: (manifest: PluginManifest) => SandboxFrame;
  messageTarget?: MessageEventTarget;
  requestHandlers?: RequestHandlers;
  maxPlugins?: number;
  maxRegistrationsPerPlugin?: number;
  /** The longest message, in characters of JSON text. */
  maxMessageBytes?: number;
  invocationTimeout?: number;
  startupTimeout?: number;
  onPluginError?: (error: Error, details: { pluginId: string }) => void;
}

/** One running extension. */
export interface PluginRecord {
  readonly manifest: PluginManifest;
  readonly frame: SandboxFrame;
  readonly token: string;
  readonly grants: Set<Capability>;
  ready: boolean;
  readonly registrations: Map<string, PluginRegistration>;
  readonly activeRequests: Map<string, AbortController>;
  readonly start: Promise<void>;
  readonly resolveStart: () => void;
  readonly rejectStart: (error: Error) => void;
  startTimer: ReturnType<typeof setTimeout> | undefined;
}

interface PendingInvocation {
  pluginId: string;
  resolve(value: unknown): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

type Message = Record<string, unknown>;

/**
 * An invocation that got no answer within its time-out. The extension was
 * stopped: its frame, and the worker running its code, are gone.
 */
export class PluginUnresponsiveError extends Error {
  constructor(readonly pluginName: string) {
    super(`${pluginName} stopped responding and was stopped`);
    this.name = 'PluginUnresponsiveError';
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function failure(text: unknown, fallback: string): Error {
  return new Error(typeof text === 'string' && text !== '' ? text : fallback);
}

function hasListeners(target: unknown): target is MessageEventTarget {
  const candidate = target as Partial<MessageEventTarget> | null | undefined;
  return typeof candidate?.addEventListener === 'function' && typeof candidate.removeEventListener === 'function';
}

/**
 * Runs extensions, each in a sandboxed frame of its own, and speaks the
 * message protocol with them: it hands each its source and grants, keeps the
 * registrations it declares, answers its requests through the application's
 * handlers and invokes its handlers with a time-out. A message counts only
 * when it comes from an extension's own frame window with that extension's
 * token.
 */
export class PluginHost {
  private readonly createFrame: (manifest: PluginManifest) => SandboxFrame;
  private readonly messageTarget: MessageEventTarget;
  private readonly requestHandlers: RequestHandlers;
  private readonly maxPlugins: number;
  private readonly maxRegistrationsPerPlugin: number;
  private readonly maxMessageBytes: number;
  private readonly invocationTimeout: number;
  private readonly startupTimeout: number;
  private readonly onPluginError: (error: Error, details: { pluginId: string }) => void;
  private readonly records = new Map<string, PluginRecord>();
  private readonly pending = new Map<string, PendingInvocation>();
  private callSequence = 0;
  private destroyed = false;
  private readonly listener = (event: MessageEvent) => void this.onMessage(event);

  constructor(options: PluginHostOptions = {}) {
    const target = options.messageTarget ?? (globalThis as { window?: MessageEventTarget }).window;
    if (!hasListeners(target)) throw new TypeError('PluginHost requires a message event target');
    this.messageTarget = target;
    this.createFrame = options.createFrame ?? ((manifest) => createSandboxFrame(manifest));
    this.requestHandlers = { ...options.requestHandlers };
    this.maxPlugins = options.maxPlugins ?? 32;
    this.maxRegistrationsPerPlugin = options.maxRegistrationsPerPlugin ?? 64;
    this.maxMessageBytes = options.maxMessageBytes ?? DEFAULT_MESSAGE_LIMIT;
    this.invocationTimeout = options.invocationTimeout ?? 15_000;
    this.startupTimeout = options.startupTimeout ?? 4_000;
    this.onPluginError = options.onPluginError ?? (() => undefined);
    target.addEventListener('message', this.listener);
  }

  /** Starts an extension with the given grants, each of which its manifest must request. */
  install(manifest: unknown, { grants = [] }: { grants?: Iterable<string> } = {}): PluginHandle {
    if (this.destroyed) throw new Error('Plugin host has been destroyed');
    const checked = validateManifest(manifest);
    if (this.records.has(checked.id)) throw new Error(`Plugin ${checked.id} is already installed`);
    if (this.records.size >= this.maxPlugins) throw new RangeError('Plugin limit reached');
    const granted = new Set<Capability>();
    for (const capability of grants) {
      if (!checked.capabilities.includes(capability as Capability)) throw new Error(`Cannot grant unrequested capability: ${capability}`);
      granted.add(capability as Capability);
    }

    const frame = this.createFrame(checked);
    let resolveStart!: () => void;
    let rejectStart!: (error: Error) => void;
    const start = new Promise<void>((resolve, reject) => {
      resolveStart = resolve;
      rejectStart = reject;
    });
    // A start failure nobody waits for must not surface as an unhandled rejection.
    start.catch(() => undefined);
    const record: PluginRecord = {
      manifest: checked,
      frame,
      token: newPluginToken(),
      grants: granted,
      ready: false,
      registrations: new Map(),
      activeRequests: new Map(),
      start,
      resolveStart,
      rejectStart,
      startTimer: undefined,
    };
    const seconds = String(Math.round(this.startupTimeout / 1000));
    record.startTimer = setTimeout(
      () => rejectStart(packageError('startTimeout', `Extension ${checked.name} did not start in time`, { name: checked.name, seconds })),
      this.startupTimeout,
    );
    this.records.set(checked.id, record);

    // The page runs the source on the first init that reaches it: one is sent
    // now, one when the frame reports its page loaded. The source may be as
    // long as the manifest allows, beyond the limit of ordinary messages.
    const sendInit = () => {
      try {
        this.post(record, { type: 'init', pluginId: checked.id, source: checked.source, grants: [...record.grants] }, MANIFEST_TEXT_LIMIT);
      } catch (error) {
        if (this.isCurrent(record)) this.stopStart(record, error as Error);
      }
    };
    frame.addEventListener('load', sendInit, { once: true });
    sendInit();

    return Object.freeze({
      id: checked.id,
      manifest: checked,
      ready: start,
      close: () => this.isCurrent(record) && this.close(checked.id),
      grant: (capability: Capability) => this.grant(checked.id, capability),
      revoke: (capability: Capability) => this.revoke(checked.id, capability),
    });
  }

  /** Posts `message` to the extension's frame with the protocol id and its token. */
  post(record: PluginRecord, message: Message, limit: number = this.maxMessageBytes): void {
    const target = record.frame.contentWindow;
    if (!target || typeof target.postMessage !== 'function') throw new Error(`Plugin ${record.manifest.id} has no message target`);
    const fields = cloneJsonMessage(message, limit);
    (target as Window).postMessage({ protocol: PLUGIN_PROTOCOL, token: record.token, ...fields }, '*');
  }

  /** Handles one message event on the target; messages that are not an extension's own are ignored. */
  async onMessage(event: MessageEvent): Promise<void> {
    const record = [...this.records.values()].find((candidate) => candidate.frame.contentWindow !== null && candidate.frame.contentWindow === event.source);
    const data = event.data as Message | null | undefined;
    if (!record || !data || typeof data !== 'object' || data.protocol !== PLUGIN_PROTOCOL || data.token !== record.token) return;
    try {
      const message = cloneJsonMessage(data, this.maxMessageBytes);
      switch (message.type) {
        case 'ready':
          record.ready = true;
          break;
        case 'started':
          clearTimeout(record.startTimer);
          record.resolveStart();
          break;
        case 'plugin-error': {
          const error = failure(message.error, `Extension ${record.manifest.name} failed to start`);
          this.stopStart(record, error);
          this.onPluginError(error, { pluginId: record.manifest.id });
          break;
        }
        case 'register':
          this.register(record, message.kind, message.descriptor);
          break;
        case 'host-request':
          await this.handleRequest(record, message);
          break;
        case 'invoke-result':
          this.finishInvocation(record, message);
          break;
      }
    } catch (error) {
      if (data.type !== 'host-request' || typeof data.requestId !== 'string') return;
      try {
        this.post(record, { type: 'host-response', requestId: data.requestId, ok: false, error: messageOf(error) });
      } catch {
        // The frame is gone or the answer cannot be sent; the extension's
        // promise is settled by its shutdown instead.
      }
    }
  }

  /** Keeps a registration the extension declared, replacing one of the same kind and id. */
  register(record: PluginRecord, kind: unknown, descriptor: unknown): void {
    if (!isRegistrationKind(kind)) throw new TypeError('Unknown registration kind');
    const capability = REGISTRATION_CAPABILITIES[kind];
    if (!record.grants.has(capability)) throw new Error(`${capability} is not granted`);
    if (record.registrations.size >= this.maxRegistrationsPerPlugin) throw new RangeError('Plugin registration limit reached');
    const registration = validateRegistration(kind, descriptor);
    record.registrations.set(`${kind}:${registration.id}`, Object.freeze({ ...registration, kind, pluginId: record.manifest.id }));
  }

  /** Answers one request of the extension through the application's handler for its capability. */
  async handleRequest(record: PluginRecord, message: Message): Promise<void> {
    const { requestId } = message;
    const capability = message.capability as Capability;
    if (typeof requestId !== 'string' || requestId.length > 100) throw new TypeError('Invalid request id');
    if (!record.grants.has(capability)) throw new Error(`${String(capability)} is not granted`);
    const handler = this.requestHandlers[capability];
    if (typeof handler !== 'function') throw new Error(`${capability} is unavailable`);

    const controller = new AbortController();
    record.activeRequests.set(requestId, controller);
    const context = { pluginId: record.manifest.id, capability } as RequestContext;
    Object.defineProperty(context, 'signal', { value: controller.signal, enumerable: false });
    // An answer is dropped when the request was aborted (a revocation) or
    // the extension was closed or replaced while the handler worked.
    const stale = () => controller.signal.aborted || !this.isCurrent(record);
    try {
      let result: unknown;
      try {
        result = await handler(cloneJsonMessage(message.payload, this.maxMessageBytes), context);
      } catch (error) {
        if (!stale()) this.post(record, { type: 'host-response', requestId, ok: false, error: messageOf(error) });
        return;
      }
      if (stale() || !record.grants.has(capability)) return;
      this.post(record, { type: 'host-response', requestId, ok: true, result: cloneJsonMessage(result, this.maxMessageBytes) });
    } finally {
      if (record.activeRequests.get(requestId) === controller) record.activeRequests.delete(requestId);
    }
  }

  /** Settles the pending invocation that `message` answers, when it belongs to this extension. */
  finishInvocation(record: PluginRecord, message: Message): void {
    const callId = message.callId as string;
    const invocation = this.pending.get(callId);
    if (!invocation || invocation.pluginId !== record.manifest.id) return;
    clearTimeout(invocation.timer);
    this.pending.delete(callId);
    if (message.ok === true) invocation.resolve(message.result);
    else invocation.reject(failure(message.error, 'Plugin invocation failed'));
  }

  /** Grants a capability the extension's manifest requests and tells its frame. */
  grant(pluginId: string, capability: Capability): boolean {
    const record = this.records.get(pluginId);
    if (!record) throw new Error(`Unknown plugin: ${pluginId}`);
    if (!record.manifest.capabilities.includes(capability)) throw new Error(`Plugin did not request ${capability}`);
    record.grants.add(capability);
    this.post(record, { type: 'grants', grants: [...record.grants] });
    return true;
  }

  /**
   * Withdraws a capability: the extension's requests under way are aborted,
   * and the registrations that needed it are forgotten. False when nothing
   * was granted.
   */
  revoke(pluginId: string, capability: Capability): boolean {
    const record = this.records.get(pluginId);
    if (!record) return false;
    const removed = record.grants.delete(capability);
    if (!removed) return false;
    for (const controller of record.activeRequests.values()) controller.abort();
    record.activeRequests.clear();
    for (const [key, registration] of record.registrations) {
      if (REGISTRATION_CAPABILITIES[registration.kind] === capability) record.registrations.delete(key);
    }
    this.post(record, { type: 'grants', grants: [...record.grants] });
    return true;
  }

  /** Every extension's registrations, in installation and registration order; only those of `kind` when given. */
  list(kind?: RegistrationKind): PluginRegistration[] {
    const all = [...this.records.values()].flatMap((record) => [...record.registrations.values()]);
    return kind === undefined ? all : all.filter((registration) => registration.kind === kind);
  }

  hasGrant(pluginId: string, capability: Capability): boolean {
    return this.records.get(pluginId)?.grants.has(capability) ?? false;
  }

  /**
   * Runs an extension's handler for one of its registrations. Without an
   * answer within the invocation time-out the extension is closed and the
   * call rejects with a `PluginUnresponsiveError`.
   */
  invoke(pluginId: string, kind: RegistrationKind, registrationId: string, payload?: unknown): Promise<unknown> {
    const record = this.records.get(pluginId);
    if (!record) return Promise.reject(new Error(`Unknown plugin: ${pluginId}`));
    if (!record.registrations.has(`${kind}:${registrationId}`)) return Promise.reject(new Error(`Unknown ${kind}: ${registrationId}`));
    this.callSequence += 1;
    const callId = `call-${this.callSequence}`;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(callId);
        if (this.isCurrent(record)) this.close(pluginId);
        reject(new PluginUnresponsiveError(record.manifest.name));
      }, this.invocationTimeout);
      this.pending.set(callId, { pluginId, resolve, reject, timer });
      try {
        this.post(record, { type: 'invoke', callId, kind, registrationId, payload: cloneJsonMessage(payload, this.maxMessageBytes) });
      } catch (error) {
        clearTimeout(timer);
        this.pending.delete(callId);
        reject(error as Error);
      }
    });
  }

  /** Stops an extension and removes its frame; false when it is not running. */
  close(pluginId: string): boolean {
    const record = this.records.get(pluginId);
    if (!record) return false;
    try {
      this.post(record, { type: 'shutdown' });
    } catch {
      // A frame that cannot be told is removed all the same.
    }
    const closed = new Error('Plugin closed');
    this.stopStart(record, closed);
    for (const controller of record.activeRequests.values()) controller.abort();
    record.activeRequests.clear();
    record.registrations.clear();
    record.frame.remove();
    this.records.delete(pluginId);
    for (const [callId, invocation] of this.pending) {
      if (invocation.pluginId !== pluginId) continue;
      clearTimeout(invocation.timer);
      this.pending.delete(callId);
      invocation.reject(closed);
    }
    return true;
  }

  /** Closes every extension and stops listening; the host takes no new extension afterwards. */
  destroy(): void {
    if (this.destroyed) return;
    for (const pluginId of [...this.records.keys()]) this.close(pluginId);
    this.messageTarget.removeEventListener('message', this.listener);
    this.destroyed = true;
  }

  private isCurrent(record: PluginRecord): boolean {
    return this.records.get(record.manifest.id) === record;
  }

  private stopStart(record: PluginRecord, error: Error): void {
    clearTimeout(record.startTimer);
    record.rejectStart(error);
  }
}

export function createPluginHost(options?: PluginHostOptions): PluginHost {
  return new PluginHost(options);
}
