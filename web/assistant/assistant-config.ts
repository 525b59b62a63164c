// What the assistant panel asks of a model, and how: the cloud presets, the
// saved preference read back, authentication headers, extra request
// parameters, the actions with their instructions, the prompt and the change
// an answer makes. No interface here.
import type { AIProtocol } from './ai-provider';

export const LOCAL_ENDPOINT = 'http://127.0.0.1:11434/api/chat';
export const DEFAULT_LOCAL_MODEL = 'qwen3.5:4b';
export const LOCAL_MODEL_IDS = ['qwen3.5:0.8b', 'qwen3.5:2b', 'qwen3.5:4b', 'qwen3.5:9b'] as const;

export interface CloudPreset {
  id: string;
  /** The provider's name; null for the custom preset, whose name is a catalog text. */
  label: string | null;
  protocol: AIProtocol;
  auth: 'bearer' | 'x-api-key';
  endpoint: string;
  model: string;
  models: string[];
}

const preset = (id: string, label: string | null, protocol: AIProtocol, auth: CloudPreset['auth'], endpoint: string, models: string[]): CloudPreset => ({
  id,
  label,
  protocol,
  auth,
  endpoint,
  model: models[0] ?? '',
  models,
});

export const CLOUD_PRESETS: readonly CloudPreset[] = [
  preset('openai', 'OpenAI', 'openai-chat', 'bearer', 'https://api.openai.com/v1/chat/completions', ['gpt-5-mini', 'gpt-5.2']),
  preset('anthropic', 'Anthropic', 'anthropic-messages', 'x-api-key', 'https://api.anthropic.com/v1/messages', ['claude-sonnet-5', 'claude-fable-5']),
  preset('google', 'Google Gemini', 'openai-chat', 'bearer', 'https://generativelanguage.googleapis.com/v1beta/openai/chat/completions', ['gemini-3.5-flash', 'gemini-3.1-pro']),
  preset('mistral', 'Mistral AI', 'openai-chat', 'bearer', 'https://api.mistral.ai/v1/chat/completions', ['mistral-small-latest', 'mistral-medium-3-5']),
  preset('groq', 'Groq', 'openai-chat', 'bearer', 'https://api.groq.com/openai/v1/chat/completions', ['qwen/qwen3.6-27b', 'openai/gpt-oss-120b']),
  preset('openrouter', 'OpenRouter', 'openai-chat', 'bearer', 'https://openrouter.ai/api/v1/chat/completions', ['openai/gpt-5.2', 'anthropic/claude-sonnet-5', 'google/gemini-3.5-flash']),
  preset('deepseek', 'DeepSeek', 'openai-chat', 'bearer', 'https://api.deepseek.com/chat/completions', ['deepseek-v4-flash', 'deepseek-v4-pro']),
  preset('xai', 'xAI', 'openai-chat', 'bearer', 'https://api.x.ai/v1/chat/completions', ['grok-4.5']),
  preset('together', 'Together AI', 'openai-chat', 'bearer', 'https://api.together.xyz/v1/chat/completions', ['Qwen/Qwen3.5-9B', 'moonshotai/Kimi-K2.6']),
  preset('custom', null, 'openai-chat', 'bearer', '', []),
];

export const presetById = (id: unknown): CloudPreset => CLOUD_PRESETS.find((candidate) => candidate.id === id) ?? CLOUD_PRESETS[0];

/** The saved provider preference; it never holds the API key. */
export interface ProviderPreference {
  location: 'local' | 'cloud';
  providerId: string;
  endpoint: string;
  model: string;
  protocol: AIProtocol;
}

const text = (value: unknown) => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** A saved preference (or an older setting of the same kind) as the panel uses it. */
export function resolvePreference(saved: unknown): ProviderPreference {
  const record = (saved && typeof saved === 'object' ? saved : {}) as Record<string, unknown>;
  const cloud = record.location === 'cloud' || record.kind === 'cloud' || record.kind === 'openai-compatible';
  if (!cloud) {
    return { location: 'local', providerId: 'ollama', endpoint: LOCAL_ENDPOINT, model: text(record.model) ?? DEFAULT_LOCAL_MODEL, protocol: 'ollama-chat' };
  }
  const chosen = presetById(record.providerId);
  const protocol = record.protocol === 'openai-chat' || record.protocol === 'anthropic-messages' ? record.protocol : chosen.protocol;
  return { location: 'cloud', providerId: chosen.id, endpoint: text(record.endpoint) ?? chosen.endpoint, model: text(record.model) ?? chosen.model, protocol };
}

/** The headers that carry the API key; none for an empty key. */
export function authenticationHeaders(providerId: string, protocol: AIProtocol, apiKey: string): Record<string, string> {
  const key = apiKey.trim();
  if (key === '') return {};
  const chosen = presetById(providerId);
  if (chosen.auth === 'x-api-key' || (chosen.id === 'custom' && protocol === 'anthropic-messages')) return { 'x-api-key': key, 'anthropic-version': '2023-06-01' };
  return { Authorization: `Bearer ${key}` };
}

export type ActionMode = 'replace' | 'insert';

export const ASSISTANT_ACTIONS: ReadonlyArray<{ id: string; mode: ActionMode; instruction: string | null }> = [
  { id: 'clarify', mode: 'replace', instruction: 'Make this clearer and more concise without changing its meaning.' },
  { id: 'tone', mode: 'replace', instruction: 'Use a warm, confident, professional tone while preserving meaning.' },
  { id: 'summarize', mode: 'insert', instruction: 'Write a concise Markdown summary of this material.' },
  { id: 'outline', mode: 'insert', instruction: 'Create a useful structured Markdown outline from this material.' },
  { id: 'tasks', mode: 'insert', instruction: 'Extract concrete actions as a Markdown task list.' },
  { id: 'explain', mode: 'insert', instruction: 'Explain this clearly for a thoughtful general reader.' },
  { id: 'custom', mode: 'replace', instruction: null },
];

/** Parameters beyond the messages that a provider or protocol needs. */
export function extraParameters(providerId: string, protocol: AIProtocol, mode: ActionMode): Record<string, unknown> {
  if (protocol === 'ollama-chat') return { temperature: mode === 'replace' ? 0.25 : 0.45 };
  if (providerId === 'deepseek') return { thinking: { type: 'disabled' } };
  if (providerId === 'together') return { reasoning: { enabled: false } };
  return {};
}

const SYSTEM_PROMPTS: Record<ActionMode, string> = {
  replace: 'Return only the revised Markdown. Preserve YAML front matter, links and destinations, citations, footnotes, code fences, and heading structure exactly. Do not wrap the answer in a code fence.',
  insert: 'Return only the new Markdown requested. Do not wrap the answer in a code fence and do not repeat the source.',
};

export function buildPrompt(mode: ActionMode, instruction: string, source: string) {
  return [
    { role: 'system', content: `${SYSTEM_PROMPTS[mode]} Keep the source language unless the instruction requests another language.` },
    { role: 'user', content: `${instruction}\n\nSource:\n<<<BRINDLEMAR_SOURCE\n${source}\nBRINDLEMAR_SOURCE` },
  ];
}

export interface TextRange {
  start: number;
  end: number;
}

/** The selection when it holds text, else the whole document. */
export function textScope(markdown: string, selection: TextRange | null | undefined): TextRange {
  return selection && selection.end > selection.start ? { start: selection.start, end: selection.end } : { start: 0, end: markdown.length };
}

/** The number of grapheme clusters in `text`. */
export function graphemeCount(text: string): number {
  let count = 0;
  for (const _ of new Intl.Segmenter('und', { granularity: 'grapheme' }).segment(text)) count += 1;
  return count;
}

/** The change an answer makes to the scope, and the whole new document. */
export function buildChange(markdown: string, scope: TextRange, mode: ActionMode, answer: string) {
  const trimmed = answer.trim();
  let change: { start: number; end: number; replacement: string };
  if (mode === 'replace') {
    // Answers come trimmed, so the line break that closes the scope is left out of the change:
    // a rewrite of the whole document keeps its final line feed.
    const lineEnd = /\r?\n$/.exec(markdown.slice(scope.start, scope.end))?.[0] ?? '';
    change = { start: scope.start, end: scope.end - lineEnd.length, replacement: trimmed };
  }
  else {
    const lead = scope.end > 0 && !markdown.slice(0, scope.end).endsWith('\n') ? '\n' : '';
    change = { start: scope.end, end: scope.end, replacement: `${lead}\n${trimmed}\n` };
  }
  return { change, candidate: markdown.slice(0, change.start) + change.replacement + markdown.slice(change.end) };
}

const ERROR_CODES = ['requestSize', 'responseSize', 'json', 'incomplete', 'timeout', 'endpoint', 'credentials', 'protocol', 'model', 'network', 'incompatible', 'localTest'];

/** The catalog key (under "assistant.") and values that describe a failure. */
export function errorMessage(error: unknown): [string, Record<string, unknown>?] {
  const record = (error && typeof error === 'object' ? error : {}) as { name?: unknown; message?: unknown; status?: unknown; code?: unknown };
  const message = typeof record.message === 'string' ? record.message : String(error ?? '');
  if (record.name === 'AbortError' || /cancel|paused/i.test(message)) return ['error.stopped'];
  const status = typeof record.status === 'number' ? record.status : null;
  if (status === 401 || status === 403) return ['error.key'];
  if (status === 404) return ['error.address'];
  if (status === 429) return ['error.limit'];
  if (typeof record.code === 'string' && ERROR_CODES.includes(record.code)) return [`error.${record.code}`];
  // The desktop relay refuses a plain http:// address outside this device and the private networks.
  if (/^unencrypted provider addresses/i.test(message)) return ['error.unencrypted'];
  if (/failed to fetch|could not be reached|networkerror|connection refused/i.test(message)) return ['error.network'];
  if (status !== null && Number.isInteger(status) && status >= 400 && status <= 599) return ['error.http', { status }];
  return ['error.operation'];
}
