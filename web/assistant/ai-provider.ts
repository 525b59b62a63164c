// Requests to a model provider: a provider description, the request body of
// one of three wire protocols, the facts the user confirms before anything is
// sent, and the sending itself under a size and a time limit. Nothing leaves
// the program unless the confirmation answers exactly true.
import { readLimitedStream } from '../core';

export const DEFAULT_AI_TIMEOUT_MS = 120_000;
export const MAX_AI_REQUEST_BYTES = 2_097_152;
export const MAX_AI_RESPONSE_BYTES = 4_194_304;
const MIN_TIMEOUT_MS = 50;
const MAX_TIMEOUT_MS = 300_000;

export type AIProviderKind = 'local' | 'cloud' | 'openai-compatible';
export type AIProtocol = 'openai-chat' | 'ollama-chat' | 'anthropic-messages';
export type NetworkScope = 'this-device' | 'local-network' | 'internet';

const KINDS: readonly string[] = ['local', 'cloud', 'openai-compatible'];
const PROTOCOLS: readonly string[] = ['openai-chat', 'ollama-chat', 'anthropic-messages'];
const ROLES: readonly string[] = ['system', 'developer', 'user', 'assistant', 'tool'];
const RESERVED_PARAMETERS: readonly string[] = ['model', 'messages', 'stream'];
const UNFINISHED_REASONS: readonly string[] = ['length', 'max_tokens', 'model_context_window_exceeded', 'content_filter', 'refusal', 'pause_turn', 'tool_use', 'tool_calls'];
const CREDENTIAL_PARAMETER = /api[-_]?key|access[-_]?token|auth|credential|password|secret|signature/i;

export interface AIProvider {
  readonly kind: AIProviderKind;
  readonly endpoint: string;
  readonly model: string;
  readonly protocol: AIProtocol;
  readonly id: string | null;
  readonly label: string | null;
  readonly networkScope: NetworkScope;
}

export interface AIMessage {
  role: string;
  content: string | unknown[];
}

export interface AIConfirmation {
  readonly destination: { url: string; origin: string; method: 'POST'; scope: NetworkScope; providerKind: AIProviderKind; protocol: AIProtocol };
  readonly payload: Record<string, unknown>;
  readonly serializedPayload: string;
  readonly summary: {
    model: string;
    fields: string[];
    messageCount: number;
    messageRoles: string[];
    contentCharacters: number;
    utf8Bytes: number;
    includesSourceText: boolean;
  };
  readonly requestHeaders: { Accept: 'application/json'; 'Content-Type': 'application/json' };
}

export interface PreparedAIRequest {
  readonly provider: AIProvider;
  readonly destination: AIConfirmation['destination'];
  readonly payload: Record<string, unknown>;
  readonly serializedPayload: string;
  readonly confirmation: AIConfirmation;
}

export type AIFetch = (url: string, init: RequestInit) => Promise<Response>;

export interface InvokeOptions {
  confirm: (confirmation: AIConfirmation) => Promise<unknown> | unknown;
  fetch?: AIFetch;
  headers?: Record<string, string> | Array<[string, string]>;
  signal?: AbortSignal;
  timeoutMs?: number;
}

export type AIInvocation = { status: 'cancelled'; confirmation: AIConfirmation } | { status: 'ok'; responseBody: unknown; text: string | null };

export class AIProviderError extends Error {
  readonly status: number | null;
  readonly code: string;
  readonly responseBody: unknown;

  constructor(message: string, options: { status?: number | null; code?: string; responseBody?: unknown } = {}) {
    super(message);
    this.name = 'AIProviderError';
    this.status = options.status ?? null;
    this.code = options.code ?? 'operation';
    this.responseBody = options.responseBody ?? null;
  }
}

/** An argument error, carrying the field it concerns as `code` where there is one. */
function argumentError(message: string, code?: string): TypeError {
  const error = new TypeError(message);
  if (code !== undefined) Object.assign(error, { code });
  return error;
}

function requiredText(value: unknown, name: string): string {
  if (typeof value !== 'string' || value.trim() === '') throw argumentError(`${name} must be a non-empty string.`, name);
  return value.trim();
}

function normalizeEndpoint(value: unknown): string {
  const text = requiredText(value, 'endpoint');
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw argumentError('endpoint must be an absolute HTTP or HTTPS URL.', 'endpoint');
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw argumentError('endpoint must use HTTP or HTTPS.', 'endpoint');
  if (url.username || url.password) throw argumentError('Credentials must not be embedded in the endpoint URL.', 'credentials');
  for (const name of url.searchParams.keys()) {
    if (CREDENTIAL_PARAMETER.test(name)) throw argumentError('Credentials must not be embedded in endpoint query parameters.', 'credentials');
  }
  // A bare "#" leaves `hash` empty yet is a fragment all the same.
  if (url.hash || text.includes('#')) throw argumentError('endpoint must not include a URL fragment.', 'endpoint');
  return url.href;
}

function dottedIPv4(host: string): number[] | null {
  const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!match) return null;
  const parts = match.slice(1).map(Number);
  return parts.every((part) => part <= 255) ? parts : null;
}

/** Where an endpoint's host lies: this device, the local network or the internet. */
export function networkScopeOf(endpoint: string): NetworkScope {
  const host = new URL(endpoint).hostname.replace(/^\[/, '').replace(/\]$/, '').toLowerCase();
  if (host === 'localhost' || host === '::1') return 'this-device';
  const ip = dottedIPv4(host);
  if (ip) {
    if (ip[0] === 127) return 'this-device';
    if (ip[0] === 10 || (ip[0] === 192 && ip[1] === 168) || (ip[0] === 172 && ip[1] >= 16 && ip[1] <= 31)) return 'local-network';
  }
  return host.endsWith('.local') ? 'local-network' : 'internet';
}

export function createAIProvider(options: { kind?: unknown; endpoint?: unknown; model?: unknown; protocol?: unknown; label?: unknown; id?: unknown }): AIProvider {
  const protocol = options.protocol ?? 'openai-chat';
  if (typeof options.kind !== 'string' || !KINDS.includes(options.kind)) throw argumentError('kind must be local, cloud, or openai-compatible.');
  if (typeof protocol !== 'string' || !PROTOCOLS.includes(protocol)) throw argumentError('protocol must be openai-chat, ollama-chat, or anthropic-messages.', 'protocol');
  const endpoint = normalizeEndpoint(options.endpoint);
  if (options.kind === 'openai-compatible' && protocol !== 'openai-chat') throw argumentError('OpenAI-compatible providers must use the openai-chat protocol.', 'protocol');
  if (options.kind !== 'local' && protocol === 'ollama-chat') throw argumentError('Ollama chat is available only for local providers.', 'protocol');
  const model = requiredText(options.model, 'model');
  const id = options.id === undefined || options.id === null ? null : requiredText(options.id, 'id');
  const label = options.label === undefined || options.label === null ? null : requiredText(options.label, 'label');
  return Object.freeze({ kind: options.kind as AIProviderKind, endpoint, model, protocol: protocol as AIProtocol, id, label, networkScope: networkScopeOf(endpoint) });
}

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

const isPlainObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function requestBody(provider: AIProvider, messages: AIMessage[], parameters: Record<string, unknown>): Record<string, unknown> {
  const hasParameters = Object.keys(parameters).length > 0;
  switch (provider.protocol) {
    case 'ollama-chat':
      return { model: provider.model, messages, stream: false, think: false, keep_alive: '60s', ...(hasParameters ? { options: parameters } : {}) };
    case 'anthropic-messages': {
      const system = messages
        .filter((message) => message.role === 'system' || message.role === 'developer')
        .map((message) => message.content)
        .join('\n\n');
      const conversation = messages.filter((message) => message.role === 'user' || message.role === 'assistant');
      return { model: provider.model, max_tokens: 1600, ...(system ? { system } : {}), messages: conversation, ...parameters };
    }
    default:
      return { model: provider.model, messages, stream: false, ...parameters };
  }
}

export function prepareAIRequest(provider: AIProvider, options: { messages?: unknown; parameters?: unknown } = {}): PreparedAIRequest {
  if (!isPlainObject(provider) || !KINDS.includes(provider.kind as string)) throw argumentError('provider must come from createAIProvider.');
  const { messages, parameters } = options;
  if (!Array.isArray(messages) || messages.length === 0) throw argumentError('messages must be a non-empty array.');
  const copied: AIMessage[] = messages.map((message: unknown, index) => {
    if (!isPlainObject(message)) throw argumentError(`messages[${index}] must be an object.`);
    const role = requiredText(message.role, `messages[${index}].role`);
    if (!ROLES.includes(role)) throw argumentError(`messages[${index}].role is not supported.`);
    if (typeof message.content !== 'string' && !Array.isArray(message.content)) throw argumentError(`messages[${index}].content must be text or a content-part array.`);
    return { ...copy(message), role } as AIMessage;
  });
  let extra: Record<string, unknown> = {};
  if (parameters !== undefined && parameters !== null) {
    if (!isPlainObject(parameters)) throw argumentError('parameters must be an object.');
    extra = copy(parameters);
    for (const name of RESERVED_PARAMETERS) if (name in extra) throw argumentError(`parameters.${name} is reserved.`);
  }
  const payload = requestBody(provider, copied, extra);
  const serializedPayload = JSON.stringify(payload);
  const utf8Bytes = new TextEncoder().encode(serializedPayload).length;
  if (utf8Bytes > MAX_AI_REQUEST_BYTES) {
    throw new AIProviderError(`The request is larger than ${Math.round(MAX_AI_REQUEST_BYTES / 1024)} KB. Select less text and try again.`, { code: 'requestSize' });
  }
  const contentCharacters = copied.reduce((sum, message) => sum + (typeof message.content === 'string' ? message.content.length : JSON.stringify(message.content).length), 0);
  const destination = { url: provider.endpoint, origin: new URL(provider.endpoint).origin, method: 'POST' as const, scope: provider.networkScope, providerKind: provider.kind, protocol: provider.protocol };
  const confirmation: AIConfirmation = deepFreeze({
    destination: { ...destination },
    payload: copy(payload),
    serializedPayload,
    summary: {
      model: provider.model,
      fields: Object.keys(payload),
      messageCount: copied.length,
      messageRoles: copied.map((message) => message.role),
      contentCharacters,
      utf8Bytes,
      includesSourceText: contentCharacters > 0,
    },
    requestHeaders: { Accept: 'application/json', 'Content-Type': 'application/json' },
  });
  return deepFreeze({ provider, destination, payload, serializedPayload, confirmation });
}

function requestHeaders(given: InvokeOptions['headers']): Record<string, string> {
  const headers: Record<string, string> = {};
  const entries = Array.isArray(given) ? given : Object.entries(given ?? {});
  for (const [name, value] of entries) {
    const lower = String(name).toLowerCase();
    if (lower === 'cookie' || lower === 'host' || lower === 'content-length') throw argumentError(`${name} cannot be supplied to an AI provider request.`);
    if (lower === 'content-type' || lower === 'accept') continue;
    headers[String(name)] = String(value);
  }
  headers.Accept = 'application/json';
  headers['Content-Type'] = 'application/json';
  return headers;
}

const tooLarge = (status: number) => new AIProviderError('The provider response is too large.', { code: 'responseSize', status });

/** The answer's body under the size limit, parsed as JSON where it says so. */
async function readAnswer(response: Response): Promise<unknown> {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > MAX_AI_RESPONSE_BYTES) throw tooLarge(response.status);
  let text: string;
  const stream = response.body;
  if (!stream || typeof stream.getReader !== 'function') {
    text = await response.text();
    if (new TextEncoder().encode(text).length > MAX_AI_RESPONSE_BYTES) throw tooLarge(response.status);
  } else {
    text = new TextDecoder('utf-8').decode(await readLimitedStream(stream, MAX_AI_RESPONSE_BYTES, () => tooLarge(response.status)));
  }
  if (/json/i.test(response.headers.get('content-type') ?? '')) {
    try {
      return JSON.parse(text);
    } catch {
      throw new AIProviderError('The provider returned invalid JSON.', { code: 'json', status: response.status });
    }
  }
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function invokeAIRequest(prepared: PreparedAIRequest, options: InvokeOptions): Promise<AIInvocation> {
  if (!prepared || !prepared.confirmation || typeof prepared.serializedPayload !== 'string') throw argumentError('prepared must come from prepareAIRequest.');
  if (typeof options?.confirm !== 'function') throw argumentError('A confirmation callback is required before any network request.');
  if ((await options.confirm(prepared.confirmation)) !== true) return { status: 'cancelled', confirmation: prepared.confirmation };
  const send = options.fetch ?? (typeof fetch === 'function' ? (fetch as AIFetch) : undefined);
  if (!send) throw new AIProviderError('Fetch is unavailable.', { code: 'network' });
  const requested = Number(options.timeoutMs);
  const timeout = Math.min(MAX_TIMEOUT_MS, Math.max(MIN_TIMEOUT_MS, !requested || Number.isNaN(requested) ? DEFAULT_AI_TIMEOUT_MS : requested));
  const controller = new AbortController();
  const onAbort = () => controller.abort(options.signal?.reason);
  if (options.signal?.aborted) onAbort();
  else options.signal?.addEventListener('abort', onAbort, { once: true });
  const timer = setTimeout(() => controller.abort(new DOMException('The provider took too long.', 'TimeoutError')), timeout);
  try {
    const headers = requestHeaders(options.headers);
    const response = await send(prepared.confirmation.destination.url, {
      method: 'POST',
      headers,
      body: prepared.serializedPayload,
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
      referrerPolicy: 'no-referrer',
      signal: controller.signal,
    });
    const body = await readAnswer(response);
    if (response.status < 200 || response.status > 299) throw new AIProviderError(`The provider returned HTTP ${response.status}.`, { status: response.status, responseBody: body });
    return { status: 'ok', responseBody: body, text: extractAIResponseText(body, prepared.provider.protocol) };
  } catch (error) {
    if (controller.signal.aborted && !options.signal?.aborted) {
      throw new AIProviderError('The provider took too long to respond. Try again or choose another model.', { code: 'timeout' });
    }
    throw error;
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', onAbort);
  }
}

/** The text of content parts whose type is "text", joined. */
function textParts(parts: unknown[]): string {
  return parts
    .filter((part): part is { type: string; text: string } => isPlainObject(part) && part.type === 'text' && typeof part.text === 'string')
    .map((part) => part.text)
    .join('');
}

export function extractAIResponseText(body: unknown, protocol: AIProtocol = 'openai-chat'): string | null {
  const record = isPlainObject(body) ? body : {};
  const firstChoice = Array.isArray(record.choices) && isPlainObject(record.choices[0]) ? record.choices[0] : {};
  const reason = protocol === 'ollama-chat' ? record.done_reason : protocol === 'anthropic-messages' ? record.stop_reason : firstChoice.finish_reason;
  if (typeof reason === 'string' && UNFINISHED_REASONS.includes(reason)) {
    throw new AIProviderError('The provider did not finish the suggestion. Try a smaller selection; nothing was replaced.', { code: 'incomplete' });
  }
  if (protocol === 'ollama-chat') {
    const message = isPlainObject(record.message) ? record.message : {};
    return typeof message.content === 'string' ? message.content : null;
  }
  if (protocol === 'anthropic-messages') return Array.isArray(record.content) ? textParts(record.content) : null;
  const message = isPlainObject(firstChoice.message) ? firstChoice.message : {};
  if (typeof message.content === 'string') return message.content;
  return Array.isArray(message.content) ? textParts(message.content) : null;
}
