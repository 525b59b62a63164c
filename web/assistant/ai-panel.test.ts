// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { overlayShown } from '../core/overlay-layers';
import type { AIFetch } from './ai-provider';
import { createAIPanel, type AIPanel, type AssistantContext, type AssistantHost } from './ai-panel';

let panel: AIPanel | null = null;
// The panel loads these on first use; loading them here keeps the first test's waits short.
beforeAll(async () => {
  await Promise.all([import('./ai-provider'), import('./markdown-transform-guard')]);
});
afterEach(async () => {
  await panel?.close();
  panel = null;
  document.body.replaceChildren();
});

const openAIAnswer = (content: string) => new Response(JSON.stringify({ choices: [{ message: { content }, finish_reason: 'stop' }] }), { headers: { 'content-type': 'application/json' } });

function fakeHost(aiFetch: AIFetch): AssistantHost {
  return {
    aiFetch,
    getLocalAIStatus: vi.fn(async () => ({ runtimeInstalled: false, runtimeRunning: false, totalMemoryBytes: 0, models: [] })),
    installLocalAI: vi.fn(),
    cancelLocalAIInstall: vi.fn(async () => undefined),
    openLocalAIDownload: vi.fn(),
    startLocalAI: vi.fn(),
    stopLocalAI: vi.fn(async () => undefined),
    pullLocalAIModel: vi.fn(),
    cancelLocalAIPull: vi.fn(),
    testLocalAIModel: vi.fn(),
    onLocalAIProgress: () => () => undefined,
    onLocalAIInstallProgress: () => () => undefined,
  };
}

function setUp(options: { markdown?: string; answer?: (body: string, signal?: AbortSignal | null) => Response; onProposal?: (proposal: unknown) => boolean | Promise<boolean>; saved?: unknown } = {}) {
  const context: AssistantContext = { markdown: options.markdown ?? 'See [home](a.md) now.', selection: null, documentIdentity: { generation: 3, path: '/n.md' } };
  const requests: Array<{ url: string; headers: Record<string, string>; body: string }> = [];
  const aiFetch: AIFetch = vi.fn(async (url, init) => {
    requests.push({ url, headers: init.headers as Record<string, string>, body: String(init.body) });
    return (options.answer ?? (() => openAIAnswer('OK')))(String(init.body), init.signal);
  });
  const onProposal = vi.fn(options.onProposal ?? (() => true));
  const onProviderChange = vi.fn();
  const host = fakeHost(aiFetch);
  panel = createAIPanel({
    getContext: () => ({ ...context, selection: context.selection && { ...context.selection } }),
    onProposal,
    initialProvider: () => options.saved ?? { location: 'cloud', providerId: 'custom', endpoint: 'http://127.0.0.1:9/v1/chat/completions', model: 'test-model', protocol: 'openai-chat' },
    onProviderChange,
    onOpenWritingReview: vi.fn(),
    host,
    localDownloadHost: 'downloads.example',
  });
  return { context, requests, onProposal, onProviderChange, host };
}

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const status = () => $('.ai-status').textContent;
const typeKey = (value: string) => {
  const key = $<HTMLInputElement>('input[name="apiKey"]');
  key.value = value;
  key.dispatchEvent(new Event('input', { bubbles: true }));
};

describe('assistant panel', () => {
  it('checks the connection with a fixed text and saves the preference without the key', async () => {
    const { requests, onProviderChange } = setUp();
    await panel!.open();
    typeKey('secret-key');
    $<HTMLButtonElement>('[data-cloud-check]').click();
    await vi.waitFor(() => expect(status()).toBe('The provider is ready. No document text was sent.'));
    expect(requests).toHaveLength(1);
    expect(JSON.parse(requests[0].body).messages).toEqual([{ role: 'user', content: 'Reply with the single word OK.' }]);
    expect(requests[0].headers.Authorization).toBe('Bearer secret-key');
    expect(onProviderChange).toHaveBeenCalledWith({ location: 'cloud', providerId: 'custom', endpoint: 'http://127.0.0.1:9/v1/chat/completions', model: 'test-model', protocol: 'openai-chat' });
    expect(JSON.stringify(onProviderChange.mock.calls)).not.toContain('secret-key');
  });

  it('reads a blank answer to the check as incompatible', async () => {
    setUp({ answer: () => openAIAnswer('  ') });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-cloud-check]').click();
    await vi.waitFor(() => expect(status()).toBe('This service did not return a compatible answer. Try another model.'));
  });

  it('sends a custom Anthropic-protocol request with the key headers', async () => {
    const { requests } = setUp({
      saved: { location: 'cloud', providerId: 'custom', endpoint: 'http://127.0.0.1:9/v1/messages', model: 'm', protocol: 'anthropic-messages' },
      answer: () => new Response(JSON.stringify({ content: [{ type: 'text', text: 'OK' }] }), { headers: { 'content-type': 'application/json' } }),
    });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-cloud-check]').click();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0].headers).toMatchObject({ 'x-api-key': 'k', 'anthropic-version': '2023-06-01' });
    expect(requests[0].headers).not.toHaveProperty('Authorization');
  });

  it('"Review before processing" is disabled with its reason beside it until the chosen engine can take the request', async () => {
    setUp({ saved: { location: 'local', providerId: 'ollama', endpoint: '', model: '', protocol: 'ollama-chat' } });
    await panel!.open();
    const send = $<HTMLButtonElement>('[data-send]');
    const reason = $('#ai-send-reason');
    await vi.waitFor(() => expect(status()).toBe('Local assistance is not installed. Nothing has been downloaded.'));
    expect([send.disabled, reason.hidden, reason.textContent]).toEqual([true, false, 'No local engine is installed.']);
    expect(send.getAttribute('aria-describedby')).toBe('ai-send-reason');
    $<HTMLInputElement>('input[value="cloud"]').click();
    await vi.waitFor(() => expect(reason.textContent).toBe("Enter the provider's key, address and model first."));
    expect(send.disabled).toBe(true);
    typeKey('k');
    expect([send.disabled, reason.hidden]).toEqual([false, true]);
  });

  it('reviews, then sends, and hands the guarded proposal to the host', async () => {
    const { requests, onProposal } = setUp({ answer: () => openAIAnswer('Look at [home](a.md) today.') });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect($('[data-destination]').textContent).toBe('http://127.0.0.1:9/v1/chat/completions'));
    expect($('[data-scope]').textContent).toBe('This device');
    expect($('[data-text-scope]').textContent).toBe('Whole document · 21 characters');
    expect(requests).toHaveLength(0);
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect(onProposal).toHaveBeenCalled());
    expect(onProposal.mock.calls[0][0]).toMatchObject({ before: 'See [home](a.md) now.', candidate: 'Look at [home](a.md) today.', change: { start: 0, end: 21 }, action: 'Clarify', documentIdentity: { generation: 3, path: '/n.md' } });
    await vi.waitFor(() => expect(document.getElementById('ai-overlay')).toBeNull());
  });

  it('re-reviews without sending when the document changed between review and send', async () => {
    const { context, requests } = setUp();
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect(status()).toBe('Review the text scope and exact destination, then confirm once more.'));
    context.markdown += 'x';
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect($('[data-text-scope]').textContent).toBe('Whole document · 22 characters'));
    expect(requests).toHaveLength(0);
  });

  it('blocks an answer that retargets a link and lists why', async () => {
    const { onProposal } = setUp({ answer: () => openAIAnswer('See [home](b.md) now.') });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect($('.ai-confirmation').hidden).toBe(false));
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect(status()).toBe('Suggestion blocked. Your source was not changed.'));
    expect([...document.querySelectorAll('.ai-issues li')].map((item) => item.textContent)).toEqual(['A link or its destination was changed.']);
    expect(onProposal).not.toHaveBeenCalled();
  });

  it('keeps the panel open with the not-applied error when the host declines', async () => {
    setUp({ answer: () => openAIAnswer('Fine.'), markdown: 'Plain.', onProposal: () => false });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect($('.ai-confirmation').hidden).toBe(false));
    $<HTMLButtonElement>('[data-send]').click();
    await vi.waitFor(() => expect($('.ai-status').dataset.kind).toBe('error'));
    expect(status()).toContain('The response was not applied.');
    expect(document.getElementById('ai-overlay')).not.toBeNull();
  });

  it.each([
    [() => new Response('{}', { status: 401, headers: { 'content-type': 'application/json' } }), 'The API key was rejected. Check it and try again.'],
    [() => Promise.reject(new Error('The provider could not be reached: connection refused')) as unknown as Response, 'The provider could not be reached. Check the connection and try again.'],
  ])('maps a failed check to its text (%#)', async (answer, text) => {
    setUp({ answer });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-cloud-check]').click();
    await vi.waitFor(() => expect(status()).toBe(text));
  });

  it('clears the typed key when another provider\'s host is chosen, and keeps it for the same host', async () => {
    setUp({ saved: { location: 'cloud', providerId: 'openai', endpoint: 'https://api.openai.com/v1/chat/completions', model: 'gpt-5-mini', protocol: 'openai-chat' } });
    await panel!.open();
    const key = $<HTMLInputElement>('input[name="apiKey"]');
    const provider = $<HTMLSelectElement>('select[name="cloudProvider"]');
    const choose = (id: string) => {
      provider.value = id;
      provider.dispatchEvent(new Event('change', { bubbles: true }));
    };
    typeKey('openai-key');
    choose('openai');
    expect(key.value).toBe('openai-key');
    choose('anthropic');
    expect([key.value, $<HTMLInputElement>('input[name="cloudEndpoint"]').value]).toEqual(['', 'https://api.anthropic.com/v1/messages']);
  });

  it('Escape in the model field\'s suggestions closes only them; the next Escape closes the panel and gives the focus back', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    setUp();
    await panel!.open();
    typeKey('k');
    const model = $<HTMLInputElement>('input[list]');
    model.focus();
    model.value = 'gpt';
    model.dispatchEvent(new Event('input', { bubbles: true }));
    const escape = () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    escape();
    expect([document.querySelector('.ai-panel') !== null, $<HTMLInputElement>('input[name="apiKey"]').value]).toEqual([true, 'k']);
    escape();
    await vi.waitFor(() => expect(document.querySelector('input[name="apiKey"]')).toBeNull());
    expect(document.activeElement).toBe(opener);
  });

  it('leaves Escape to a higher overlay, aborts a running request on Escape, and stops the engine on close', async () => {
    const { host, requests } = setUp({
      answer: (_, signal) => new Promise<Response>((_, reject) => signal?.addEventListener('abort', () => reject(signal.reason))) as unknown as Response,
    });
    await panel!.open();
    typeKey('k');
    $<HTMLButtonElement>('[data-cloud-check]').click();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect($('[data-stop]').hidden).toBe(false);
    const review = overlayShown({ kind: 'changeReview' });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect($('[data-stop]').hidden).toBe(false);
    review();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await vi.waitFor(() => expect(status()).toBe('Connection check stopped. No document text was sent.'));
    expect(document.getElementById('ai-overlay')).not.toBeNull();
    await panel!.close();
    expect(host.stopLocalAI).toHaveBeenCalledTimes(1);
    expect(document.getElementById('ai-overlay')).toBeNull();
  });

  it('checks the device on switching to local and offers the official download after a fallback', async () => {
    const { host } = setUp({ saved: { location: 'local' } });
    vi.mocked(host.getLocalAIStatus).mockResolvedValue({ runtimeInstalled: false, runtimeRunning: false, automaticInstallSupported: true, totalMemoryBytes: 16 * 1024 ** 3, models: [] });
    vi.mocked(host.installLocalAI).mockResolvedValue({ outcome: 'fallback' });
    await panel!.open();
    await vi.waitFor(() => expect($('[data-local-action]').textContent).toBe('Install local engine'));
    expect($('[data-device-summary]').textContent).toBe('16 GiB memory · Qwen 3.5 · 4B recommended');
    $<HTMLButtonElement>('[data-local-action]').click();
    await vi.waitFor(() => expect($('[data-local-action]').textContent).toBe('Open official download'));
    expect(status()).toBe('Automatic setup could not finish. Use the official download page, then check again.');
    expect($('[data-local-detail]').textContent).toBe('Opens downloads.example. Brindlemar will not download or run anything for you.');
  });

  it.each([
    [{ outcome: 'paused', reason: 'offline', message: 'The release list could not be reached: Could not resolve host' }, 'Setup is paused: the release server could not be reached. Connect to the internet, then resume.'],
    [{ outcome: 'paused', message: 'Local engine setup is already running.' }, 'Setup is paused. You can resume it when ready.'],
  ])('says why an install paused: %j', async (answer, shownText) => {
    const { host } = setUp({ saved: { location: 'local' } });
    vi.mocked(host.getLocalAIStatus).mockResolvedValue({ runtimeInstalled: false, runtimeRunning: false, automaticInstallSupported: true, totalMemoryBytes: 16 * 1024 ** 3, models: [] });
    vi.mocked(host.installLocalAI).mockResolvedValue(answer);
    await panel!.open();
    await vi.waitFor(() => expect($('[data-local-action]').textContent).toBe('Install local engine'));
    $<HTMLButtonElement>('[data-local-action]').click();
    await vi.waitFor(() => expect(status()).toBe(shownText));
    expect($('[data-local-action]').textContent).toBe('Install local engine');
  });
});
