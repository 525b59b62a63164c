import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { AIProviderError, createAIProvider, extractAIResponseText, invokeAIRequest, MAX_AI_REQUEST_BYTES, MAX_AI_RESPONSE_BYTES, prepareAIRequest, type AIFetch } from './ai-provider';

const cloud = (endpoint = 'https://api.example.com/v1/chat/completions', protocol = 'openai-chat') => createAIProvider({ kind: 'cloud', endpoint, model: 'm', protocol });
const user = (content: string) => [{ role: 'user', content }];
const prepared = (provider = cloud()) => prepareAIRequest(provider, { messages: user('Hello') });
const answer = (body: string, init: ResponseInit = { headers: { 'content-type': 'application/json' } }): AIFetch => vi.fn(async () => new Response(body, init));
const okBody = JSON.stringify({ choices: [{ message: { content: 'Hi' }, finish_reason: 'stop' }] });

describe('createAIProvider', () => {
  it.each([
    ['  https://api.example.com/v1  ', null, null],
    ['https://user@api.example.com/', 'Credentials must not be embedded in the endpoint URL.', 'credentials'],
    ['https://api.example.com/?apiKey=1', 'Credentials must not be embedded in endpoint query parameters.', 'credentials'],
    ['https://api.example.com/?X-Access_Token=1', 'Credentials must not be embedded in endpoint query parameters.', 'credentials'],
    ['https://api.example.com/#part', 'endpoint must not include a URL fragment.', 'endpoint'],
    ['https://h/#', 'endpoint must not include a URL fragment.', 'endpoint'],
    ['ftp://h/', 'endpoint must use HTTP or HTTPS.', 'endpoint'],
    ['/v1/chat', 'endpoint must be an absolute HTTP or HTTPS URL.', 'endpoint'],
    ['  ', 'endpoint must be a non-empty string.', 'endpoint'],
  ])('endpoint %j', (endpoint, message, code) => {
    const create = () => cloud(endpoint);
    if (message === null) expect(create().endpoint).toBe('https://api.example.com/v1');
    else expect(create).toThrow(expect.objectContaining({ message, code }));
  });

  it.each([
    ['http://172.20.0.5/', 'local-network'],
    ['http://172.32.0.5/', 'internet'],
    ['http://127.0.0.2:8080/', 'this-device'],
    ['http://[::1]/', 'this-device'],
    ['http://printer.local/', 'local-network'],
    ['http://192.168.1.4/', 'local-network'],
  ])('%s lies on %s', (endpoint, scope) => {
    expect(cloud(endpoint).networkScope).toBe(scope);
  });

  it.each([
    ['cloud', 'ollama-chat', 'Ollama chat is available only for local providers.'],
    ['openai-compatible', 'anthropic-messages', 'OpenAI-compatible providers must use the openai-chat protocol.'],
    ['local', 'openai-chat', null],
    ['remote', 'openai-chat', 'kind must be local, cloud, or openai-compatible.'],
    ['cloud', 'grpc', 'protocol must be openai-chat, ollama-chat, or anthropic-messages.'],
  ])('kind %s with protocol %s', (kind, protocol, message) => {
    const create = () => createAIProvider({ kind, protocol, endpoint: 'http://127.0.0.1:11434/api/chat', model: ' m ' });
    if (message === null) expect(create()).toMatchObject({ kind, protocol, model: 'm', id: null, label: null });
    else expect(create).toThrow(message);
  });
});

describe('prepareAIRequest', () => {
  it('builds each protocol body, with the parameters where the protocol takes them', () => {
    const local = createAIProvider({ kind: 'local', protocol: 'ollama-chat', endpoint: 'http://127.0.0.1:11434/api/chat', model: 'q' });
    expect(prepareAIRequest(local, { messages: user('x'), parameters: { temperature: 0.25 } }).payload).toEqual({
      model: 'q', messages: [{ role: 'user', content: 'x' }], stream: false, think: false, keep_alive: '60s', options: { temperature: 0.25 },
    });
    expect(prepareAIRequest(cloud(), { messages: user('x'), parameters: { temperature: 0.25 } }).payload).toEqual({ model: 'm', messages: [{ role: 'user', content: 'x' }], stream: false, temperature: 0.25 });
    const anthropic = cloud('https://api.example.com/v1/messages', 'anthropic-messages');
    expect(prepareAIRequest(anthropic, { messages: [{ role: 'system', content: 'S' }, { role: ' user ', content: 'U' }] }).payload).toEqual({
      model: 'm', max_tokens: 1600, system: 'S', messages: [{ role: 'user', content: 'U' }],
    });
    expect(prepareAIRequest(anthropic, { messages: user('U') }).payload).not.toHaveProperty('system');
  });

  it.each([
    [{ messages: [] }, 'messages must be a non-empty array.'],
    [{ messages: [[]] }, 'messages[0] must be an object.'],
    [{ messages: [{ role: 'robot', content: 'x' }] }, 'messages[0].role is not supported.'],
    [{ messages: [{ role: 'user', content: 3 }] }, 'messages[0].content must be text or a content-part array.'],
    [{ messages: user('x'), parameters: [] }, 'parameters must be an object.'],
    [{ messages: user('x'), parameters: { stream: true } }, 'parameters.stream is reserved.'],
  ])('refuses %j', (options, message) => {
    expect(() => prepareAIRequest(cloud(), options)).toThrow(message);
  });

  it('accepts a body of exactly the limit and refuses one byte more', () => {
    const overhead = JSON.stringify({ model: 'm', messages: user(''), stream: false }).length;
    const fits = prepareAIRequest(cloud(), { messages: user('a'.repeat(MAX_AI_REQUEST_BYTES - overhead)) });
    expect(fits.confirmation.summary.utf8Bytes).toBe(MAX_AI_REQUEST_BYTES);
    expect(Object.isFrozen(fits.confirmation.summary.messageRoles)).toBe(true);
    expect(() => prepareAIRequest(cloud(), { messages: user('é'.repeat((MAX_AI_REQUEST_BYTES - overhead) / 2) + 'a') })).toThrow(
      expect.objectContaining({ code: 'requestSize', message: 'The request is larger than 2048 KB. Select less text and try again.' }),
    );
  });

  it('summarises what the user confirms', () => {
    const { confirmation } = prepared();
    expect(confirmation.destination).toEqual({ url: 'https://api.example.com/v1/chat/completions', origin: 'https://api.example.com', method: 'POST', scope: 'internet', providerKind: 'cloud', protocol: 'openai-chat' });
    expect(confirmation.summary).toEqual({ model: 'm', fields: ['model', 'messages', 'stream'], messageCount: 1, messageRoles: ['user'], contentCharacters: 5, utf8Bytes: confirmation.serializedPayload.length, includesSourceText: true });
  });
});

describe('invokeAIRequest', () => {
  it.each([[1], ['yes'], [false], [undefined]])('sends nothing when the confirmation answers %j', async (answerValue) => {
    const fetch = answer(okBody);
    expect(await invokeAIRequest(prepared(), { confirm: async () => answerValue, fetch })).toMatchObject({ status: 'cancelled' });
    expect(fetch).not.toHaveBeenCalled();
  });

  it('sends the body byte for byte with the caller headers, its own content headers and no credentials', async () => {
    const fetch = answer(okBody);
    const request = prepared();
    const result = await invokeAIRequest(request, { confirm: async () => true, fetch, headers: { Authorization: 'Bearer k', Accept: 'text/html', 'content-type': 'text/plain' } });
    expect(result).toEqual({ status: 'ok', responseBody: JSON.parse(okBody), text: 'Hi' });
    const [url, init] = vi.mocked(fetch).mock.calls[0];
    expect(url).toBe('https://api.example.com/v1/chat/completions');
    expect(init).toMatchObject({ method: 'POST', body: request.serializedPayload, cache: 'no-store', credentials: 'omit', redirect: 'error', referrerPolicy: 'no-referrer' });
    expect(init.headers).toEqual({ Authorization: 'Bearer k', Accept: 'application/json', 'Content-Type': 'application/json' });
  });

  it('refuses a Cookie header before sending', async () => {
    const fetch = answer(okBody);
    await expect(invokeAIRequest(prepared(), { confirm: async () => true, fetch, headers: [['Cookie', 'a=b']] })).rejects.toThrow('Cookie cannot be supplied to an AI provider request.');
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    [10, 50],
    [0, 120_000],
    [400_000, 300_000],
  ])('a time limit of %i ms becomes %i ms', async (given, used) => {
    vi.useFakeTimers();
    try {
      const fetch: AIFetch = (_, init) => new Promise((_, reject) => init.signal?.addEventListener('abort', () => reject(init.signal?.reason)));
      const invocation = invokeAIRequest(prepared(), { confirm: async () => true, fetch, timeoutMs: given });
      const outcome = invocation.catch((error: unknown) => error);
      await vi.advanceTimersByTimeAsync(used - 1);
      let settled = false;
      void outcome.then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toMatchObject({ code: 'timeout', message: 'The provider took too long to respond. Try again or choose another model.' });
    } finally {
      vi.useRealTimers();
    }
  });

  it("passes the caller's abort on as it is", async () => {
    const controller = new AbortController();
    controller.abort();
    const fetch: AIFetch = async (_, init) => {
      throw init.signal?.reason;
    };
    await expect(invokeAIRequest(prepared(), { confirm: async () => true, fetch, signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
  });

  it.each([
    ['text/plain', 'not json', 'not json'],
    ['application/json', 'not json', new AIProviderError('The provider returned invalid JSON.', { code: 'json' })],
  ])('reads a %s answer', async (type, body, expected) => {
    const invocation = invokeAIRequest(prepared(), { confirm: async () => true, fetch: answer(body, { headers: { 'content-type': type } }) });
    if (expected instanceof Error) await expect(invocation).rejects.toMatchObject({ code: 'json', status: 200 });
    else expect(await invocation).toMatchObject({ responseBody: expected, text: null });
  });

  it('raises the HTTP status with the parsed body', async () => {
    const fetch = answer('{"error":"no key"}', { status: 401, headers: { 'content-type': 'application/json' } });
    await expect(invokeAIRequest(prepared(), { confirm: async () => true, fetch })).rejects.toMatchObject({ message: 'The provider returned HTTP 401.', status: 401, code: 'operation', responseBody: { error: 'no key' } });
  });
});

describe('answers over the size limit', () => {
  let server: Server;
  let base = '';
  beforeAll(async () => {
    server = createServer((request, response) => {
      const size = MAX_AI_RESPONSE_BYTES + 1;
      if (request.url === '/declared') {
        response.writeHead(200, { 'content-type': 'application/json', 'content-length': String(size) });
      } else {
        response.writeHead(200, { 'content-type': 'application/json' });
      }
      const chunk = Buffer.alloc(64 * 1024, 'a');
      let sent = 0;
      const more = () => {
        while (sent < size) {
          const part = chunk.subarray(0, Math.min(chunk.length, size - sent));
          sent += part.length;
          if (!response.write(part)) return void response.once('drain', more);
        }
        response.end();
      };
      response.on('error', () => undefined);
      more();
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => {
    server.closeAllConnections();
    return new Promise<void>((done) => server.close(() => done()));
  });

  it.each(['/declared', '/chunked'])('refuses 4 MiB + 1 from %s', async (path) => {
    const provider = createAIProvider({ kind: 'openai-compatible', endpoint: base + path, model: 'm' });
    await expect(invokeAIRequest(prepareAIRequest(provider, { messages: user('x') }), { confirm: async () => true })).rejects.toMatchObject({ code: 'responseSize', message: 'The provider response is too large.' });
  });
});

describe('extractAIResponseText', () => {
  it.each([
    [{ choices: [{ message: { content: 'Hi' }, finish_reason: 'stop' }] }, 'openai-chat', 'Hi'],
    [{ choices: [{ message: { content: [{ type: 'text', text: 'A' }, { type: 'image' }, { type: 'text', text: 'B' }] } }] }, 'openai-chat', 'AB'],
    [{ content: [{ type: 'text', text: 'A' }, { type: 'text', text: 'B' }], stop_reason: 'end_turn' }, 'anthropic-messages', 'AB'],
    [{ message: { content: 'Local' }, done_reason: 'stop' }, 'ollama-chat', 'Local'],
    [{ message: {} }, 'ollama-chat', null],
    ['plain', 'openai-chat', null],
  ] as const)('reads %j', (body, protocol, text) => {
    expect(extractAIResponseText(body, protocol)).toBe(text);
  });

  it.each([
    [{ choices: [{ message: { content: 'Partial' }, finish_reason: 'length' }] }, 'openai-chat'],
    [{ content: [{ type: 'text', text: 'x' }], stop_reason: 'max_tokens' }, 'anthropic-messages'],
    [{ message: { content: 'x' }, done_reason: 'length' }, 'ollama-chat'],
  ] as const)('refuses an unfinished answer %j', (body, protocol) => {
    expect(() => extractAIResponseText(body, protocol)).toThrow(expect.objectContaining({ code: 'incomplete' }));
  });
});
