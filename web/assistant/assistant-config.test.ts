import { describe, expect, it } from 'vitest';
import { authenticationHeaders, buildChange, buildPrompt, errorMessage, extraParameters, graphemeCount, resolvePreference, textScope } from './assistant-config';

describe('resolvePreference', () => {
  it.each([
    ['nothing saved', undefined, { location: 'local', providerId: 'ollama', endpoint: 'http://127.0.0.1:11434/api/chat', model: 'qwen3.5:4b', protocol: 'ollama-chat' }],
    ['a local model', { location: 'local', model: 'qwen3.5:2b' }, { location: 'local', model: 'qwen3.5:2b' }],
    ['a legacy compatible provider', { kind: 'openai-compatible', endpoint: 'https://llm.example/v1/chat', model: 'm1' }, { location: 'cloud', providerId: 'openai', endpoint: 'https://llm.example/v1/chat', model: 'm1', protocol: 'openai-chat' }],
    ['an unknown provider id', { location: 'cloud', providerId: 'gone' }, { location: 'cloud', providerId: 'openai', endpoint: 'https://api.openai.com/v1/chat/completions', model: 'gpt-5-mini' }],
    ['a custom provider', { location: 'cloud', providerId: 'custom', endpoint: 'http://127.0.0.1:9/v1/messages', model: 'x', protocol: 'anthropic-messages' }, { providerId: 'custom', protocol: 'anthropic-messages', model: 'x' }],
  ])('%s', (_, saved, expected) => {
    expect(resolvePreference(saved)).toMatchObject(expected);
  });
});

describe('request details', () => {
  it.each([
    ['deepseek', 'openai-chat', 'replace', { thinking: { type: 'disabled' } }],
    ['together', 'openai-chat', 'insert', { reasoning: { enabled: false } }],
    ['ollama', 'ollama-chat', 'replace', { temperature: 0.25 }],
    ['ollama', 'ollama-chat', 'insert', { temperature: 0.45 }],
    ['openai', 'openai-chat', 'replace', {}],
  ] as const)('%s over %s for %s sends %j', (provider, protocol, mode, expected) => {
    expect(extraParameters(provider, protocol, mode)).toEqual(expected);
  });

  it.each([
    ['openai', 'openai-chat', ' k ', { Authorization: 'Bearer k' }],
    ['anthropic', 'anthropic-messages', 'k', { 'x-api-key': 'k', 'anthropic-version': '2023-06-01' }],
    ['custom', 'anthropic-messages', 'k', { 'x-api-key': 'k', 'anthropic-version': '2023-06-01' }],
    ['custom', 'openai-chat', 'k', { Authorization: 'Bearer k' }],
    ['openai', 'openai-chat', '  ', {}],
  ] as const)('%s over %s authenticates with %j', (provider, protocol, key, expected) => {
    expect(authenticationHeaders(provider, protocol, key)).toEqual(expected);
  });

  it('wraps the scope between the delimiter lines', () => {
    const [system, user] = buildPrompt('insert', 'Summarise.', 'Body');
    expect(system.content).toBe('Return only the new Markdown requested. Do not wrap the answer in a code fence and do not repeat the source. Keep the source language unless the instruction requests another language.');
    expect(user.content).toBe('Summarise.\n\nSource:\n<<<BRINDLEMAR_SOURCE\nBody\nBRINDLEMAR_SOURCE');
  });
});

describe('changes and scopes', () => {
  it.each([
    ['replace', 'One two three', { start: 4, end: 7 }, ' 2 ', 'One 2 three'],
    ['replace', '# Draft\n\nText.\n', { start: 0, end: 15 }, '# Final\n\nText.\n\n', '# Final\n\nText.\n'],
    ['replace', 'Line one\r\nLine two\r\n', { start: 10, end: 20 }, 'Second', 'Line one\r\nSecond\r\n'],
    ['insert', 'No final line feed', { start: 0, end: 18 }, 'Summary', 'No final line feed\n\nSummary\n'],
    ['insert', 'Ends\n', { start: 0, end: 5 }, 'Summary', 'Ends\n\nSummary\n'],
    ['insert', '', { start: 0, end: 0 }, 'Summary', '\nSummary\n'],
  ] as const)('%s into %j', (mode, markdown, scope, answer, candidate) => {
    expect(buildChange(markdown, scope, mode, answer).candidate).toBe(candidate);
  });

  it('takes the whole document without a selection and counts graphemes', () => {
    expect(textScope('abc', { start: 1, end: 1 })).toEqual({ start: 0, end: 3 });
    expect(textScope('abc', { start: 1, end: 2 })).toEqual({ start: 1, end: 2 });
    expect(graphemeCount('👍🏽 ok')).toBe(4);
  });
});

it.each([
  [{ name: 'AbortError', message: 'aborted' }, ['error.stopped']],
  [new Error('The download was paused'), ['error.stopped']],
  [{ message: 'HTTP', status: 401 }, ['error.key']],
  [{ message: 'HTTP', status: 404 }, ['error.address']],
  [{ message: 'HTTP', status: 429 }, ['error.limit']],
  [{ message: 'x', code: 'timeout' }, ['error.timeout']],
  [new Error('The provider could not be reached: connection refused'), ['error.network']],
  [new Error('Unencrypted provider addresses are allowed only on this device or a private network.'), ['error.unencrypted']],
  [{ message: 'HTTP', status: 502 }, ['error.http', { status: 502 }]],
  [new Error('odd'), ['error.operation']],
])('maps %j to %j', (error, expected) => {
  expect(errorMessage(error)).toEqual(expected);
});
