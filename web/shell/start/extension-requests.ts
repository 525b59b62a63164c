// What an extension may ask the shell to do outside its sandbox: read a file
// the user picks, save a file where the user says, and make one web request
// the user allows. Each handler's failure text goes back to the extension.
import { baseName, mayOpenOverlay, readLimitedStream } from '../../core';
import type { Choice, ChoiceModalOptions } from '../choice-modal/choice-modal';

const FILE_LIMIT = 2_000_000;
const REQUEST_BODY_LIMIT = 256_000;
const RESPONSE_LIMIT = 2_000_000;
const HEADER_LIMIT = 200;
const NAME_LIMIT = 180;

/** A file the open dialog read; the browser edition gives no path. */
interface ReadFile {
  name: string;
  content: string;
}

/** The host members the file requests use. */
export interface ExtensionFileHost {
  choosePublishingFiles(options: { mode: 'open' | 'save'; read?: boolean; multiple?: boolean; accept?: string[]; format?: string; suggestedName?: string }): Promise<unknown>;
  writeFile(path: string, text: string): Promise<{ ok: true } | { ok: false; error: string }>;
}

export interface ExtensionRequestOptions {
  host: ExtensionFileHost;
  message(key: string, values?: Record<string, string>): string;
  showChoice(options: ChoiceModalOptions): Promise<Choice>;
  /** The page's fetch by default. */
  fetch?: typeof fetch;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const asText = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

// Control characters (C0, DEL, C1) and the bidirectional marks, embeddings,
// overrides and isolates that could make a name read otherwise than it is.
const HIDDEN_OR_REORDERING = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/**
 * The file name offered for an extension's output: the last component of
 * the suggested name, without characters no file system takes, control
 * characters and bidirectional controls, trimmed and cut to 180 characters;
 * "Extension output.md" when nothing is left.
 */
export function extensionOutputName(suggested: unknown): string {
  const last = asText(suggested).split(/[\\/]/).pop() ?? '';
  const name = last.replace(HIDDEN_OR_REORDERING, '').replace(/[<>:"|?*]/g, '').trim() || 'Extension output.md';
  return [...name].slice(0, NAME_LIMIT).join('');
}

/** "file.read": one file the user picks, as text. */
export async function readExtensionFile(options: ExtensionRequestOptions): Promise<ReadFile | { cancelled: true }> {
  const chosen = await options.host.choosePublishingFiles({ mode: 'open', read: true, multiple: false });
  const file = (Array.isArray(chosen) ? chosen[0] : chosen) as Partial<ReadFile> | null | undefined;
  if (!file || typeof file.content !== 'string') return { cancelled: true };
  if (utf8Length(file.content) > FILE_LIMIT) throw new Error(options.message('workflow.extensionFileLarge'));
  return { name: asText(file.name), content: file.content };
}

/** "file.write": the extension's text, saved where the user says. */
export async function writeExtensionFile(options: ExtensionRequestOptions, payload: unknown): Promise<{ ok: true; name: string } | { cancelled: true }> {
  const request = (payload ?? {}) as { suggestedName?: unknown; content?: unknown };
  const content = asText(request.content);
  if (utf8Length(content) > FILE_LIMIT) throw new Error(options.message('workflow.extensionOutputLarge'));
  const name = extensionOutputName(request.suggestedName);
  const dot = name.lastIndexOf('.');
  const type = dot >= 0 ? name.slice(dot + 1) : 'md';
  const path = await options.host.choosePublishingFiles({ mode: 'save', suggestedName: name, accept: [type], format: type });
  if (typeof path !== 'string' || !path) return { cancelled: true };
  const written = await options.host.writeFile(path, content);
  if (!written.ok) throw new Error(written.error);
  return { ok: true, name: baseName(path) };
}

/**
 * The address an extension may ask for: https anywhere, plain http only on
 * this computer. The page's policy lets nothing else through, so other
 * addresses are refused before the user is asked about them.
 */
function allowedAddress(url: URL): boolean {
  if (url.username || url.password) return false;
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost');
}

/** A header the extension gave, under its lower-case or capitalised name, when it is short text. */
function passedHeader(headers: unknown, lower: string, capitalised: string): string | undefined {
  const given = headers && typeof headers === 'object' ? (headers as Record<string, unknown>) : {};
  const value = given[lower] ?? given[capitalised];
  return typeof value === 'string' && value.length <= HEADER_LIMIT ? value : undefined;
}

/**
 * "network.fetch": one GET or POST the user allows, without cookies, referrer
 * or redirects. The question never takes the place of another one that is
 * open (the one about unsaved changes, say): the request is refused instead.
 * `onRefused` is told when the user answers no.
 */
export async function extensionFetch(options: ExtensionRequestOptions, payload: unknown, signal?: AbortSignal, onRefused?: () => void) {
  const request = (payload ?? {}) as { url?: unknown; method?: unknown; headers?: unknown; body?: unknown };
  const fail = (key: string) => new Error(options.message(key));
  // A text that is no address at all fails with the parser's own error.
  const url = new URL(asText(request.url));
  if (!allowedAddress(url)) throw fail('workflow.extensionAddress');
  const method = (asText(request.method) || 'GET').toUpperCase();
  if (method !== 'GET' && method !== 'POST') throw fail('workflow.extensionMethod');
  const body = method === 'POST' ? asText(request.body) : undefined;
  if (body !== undefined && utf8Length(body) > REQUEST_BODY_LIMIT) throw fail('workflow.requestLarge');

  if (!mayOpenOverlay({ kind: 'choiceModal' })) throw fail('workflow.requestBusy');
  const answer = await options.showChoice({
    message: options.message('workflow.allowRequest'),
    detail: options.message('workflow.requestDetail', { method, url: url.href }),
    primary: options.message('workflow.allow'),
    secondary: null,
    // The question appears unprompted: a key typed just then must not allow it.
    initialFocus: 'cancel',
  });
  if (answer !== 'save') {
    onRefused?.();
    throw fail('workflow.requestCancelled');
  }

  const headers: Record<string, string> = {};
  const accept = passedHeader(request.headers, 'accept', 'Accept');
  const contentType = passedHeader(request.headers, 'content-type', 'Content-Type');
  if (accept !== undefined) headers.accept = accept;
  if (contentType !== undefined) headers['content-type'] = contentType;
  const response = await (options.fetch ?? globalThis.fetch)(url.href, {
    method,
    headers,
    body,
    cache: 'no-store',
    credentials: 'omit',
    redirect: 'error',
    referrerPolicy: 'no-referrer',
    signal,
  });
  const bytes = response.body ? await readLimitedStream(response.body, RESPONSE_LIMIT, () => fail('workflow.responseLarge')) : new Uint8Array();
  return { ok: response.ok, status: response.status, contentType: response.headers.get('content-type') ?? '', body: new TextDecoder().decode(bytes) };
}

type AskingCapability = 'file.read' | 'file.write' | 'network.fetch';
type RequestContext = { pluginId: string; signal?: AbortSignal };

/**
 * The handlers of the requests that ask the user something (a file dialog or
 * a question), for every extension of one run of the program. Once the user
 * turns one down, the same extension's later requests of that kind are
 * refused unasked until the program starts anew: an extension that asked
 * again at once would otherwise keep its dialog in front of the page.
 */
export function createExtensionRequests(options: ExtensionRequestOptions): Record<AskingCapability, (payload: unknown, context: RequestContext) => Promise<unknown>> {
  const refused = new Set<string>();
  const asking =
    (capability: AskingCapability, ask: (payload: unknown, context: RequestContext, onRefused: () => void) => Promise<unknown>) =>
    async (payload: unknown, context: RequestContext) => {
      const key = `${context.pluginId}\n${capability}`;
      if (refused.has(key)) throw new Error(options.message('workflow.requestsRefused'));
      const onRefused = () => refused.add(key);
      const answer = await ask(payload, context, onRefused);
      if (answer && typeof answer === 'object' && 'cancelled' in answer) onRefused();
      return answer;
    };
  return {
    'file.read': asking('file.read', () => readExtensionFile(options)),
    'file.write': asking('file.write', (payload) => writeExtensionFile(options, payload)),
    'network.fetch': asking('network.fetch', (payload, context, onRefused) => extensionFetch(options, payload, context.signal, onRefused)),
  };
}
