// The assistant panel: asks a model, on this device or at a cloud provider
// with the user's own key, to rewrite or extend the open document. Nothing is
// sent before two explicit steps (review, then send); an answer is checked by
// the transform guard and handed to the host, which shows it in the change
// review. Every asynchronous result is dropped when the panel closed or the
// document or configuration changed meanwhile.
import type { OverlayEntry } from '../core/overlay-layers';
import { panelKeys, showPanelOverlay } from '../core/panel-overlay';
import { applyI18nAttributes, bindText, lookupMessage, releaseI18nBindings } from '../i18n';
import type { AIProvider, AIFetch, PreparedAIRequest } from './ai-provider';
import { registerAssistantCatalog } from './assistant-catalog';
import {
  ASSISTANT_ACTIONS,
  CLOUD_PRESETS,
  LOCAL_ENDPOINT,
  authenticationHeaders,
  buildChange,
  buildPrompt,
  errorMessage,
  extraParameters,
  graphemeCount,
  presetById,
  resolvePreference,
  textScope,
  type ProviderPreference,
  type TextRange,
} from './assistant-config';
import { createLocalSection, type LocalAIHost, type LocalSection } from './local-section';
import '../core/panel-dialog.css';
import './ai-panel.css';

export interface AssistantContext {
  markdown: string;
  selection: TextRange | null;
  documentIdentity: { generation: number; path: string | null };
}

export interface AssistantProposal {
  before: string;
  documentIdentity: AssistantContext['documentIdentity'];
  candidate: string;
  change: { start: number; end: number; replacement: string };
  prompt: string;
  provider: AIProvider;
  action: string;
}

/** The host members the panel calls. */
export interface AssistantHost extends LocalAIHost {
  aiFetch: AIFetch;
}

export interface AIPanelOptions {
  getContext(): AssistantContext;
  onProposal(proposal: AssistantProposal): Promise<boolean> | boolean;
  initialProvider(): unknown;
  onProviderChange(preference: ProviderPreference): unknown;
  onOpenWritingReview(): unknown;
  host: AssistantHost;
  /** The host name of the local runtime's official download page. */
  localDownloadHost: string;
}

export interface AIPanel {
  open(): Promise<void>;
  close(): Promise<void>;
}

interface Configuration {
  location: 'local' | 'cloud';
  providerId: string;
  protocol: ProviderPreference['protocol'];
  endpoint: string;
  model: string;
  actionId: string;
  instruction: string;
}

interface PendingReview {
  prepared: PreparedAIRequest;
  configuration: Configuration;
  context: AssistantContext;
  scope: TextRange;
}

/** The host an endpoint address names, in lower case; empty for text that is no address. */
function endpointHost(endpoint: string): string {
  try {
    return new URL(endpoint.trim()).host.toLowerCase();
  } catch {
    return '';
  }
}

const FIELDS: Array<keyof Configuration> = ['location', 'providerId', 'protocol', 'endpoint', 'model', 'actionId', 'instruction'];

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, key?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (key) node.setAttribute('data-i18n', key);
  return node;
}

function labelled(key: string, control: HTMLElement, className = 'ai-field'): HTMLLabelElement {
  const label = element('label', { class: className });
  label.append(element('span', {}, key), control);
  return label;
}

function buildDialog() {
  const overlay = element('div', { id: 'ai-overlay', class: 'panel-overlay ai-overlay' });
  const panel = element('section', { id: 'ai-panel', class: 'panel-dialog ai-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'ai-title', 'aria-describedby': 'ai-description' });
  const header = element('header', { class: 'panel-header ai-header' });
  const closeButton = element('button', { type: 'button', class: 'panel-close ai-close', 'data-i18n-aria-label': 'assistant.close' });
  closeButton.textContent = '✕';
  header.append(element('p', { class: 'panel-note ai-eyebrow' }, 'assistant.eyebrow'), element('h2', { id: 'ai-title' }, 'assistant.title'), element('p', { id: 'ai-description', class: 'panel-note' }, 'assistant.description'), closeButton);

  const form = element('form', { class: 'panel-content ai-form' });
  const scopeLine = element('div', { class: 'ai-scope-line' });
  const currentScope = element('span', { 'data-current-scope': '' });
  const writingReview = element('button', { type: 'button', 'data-writing-review': '' }, 'assistant.writingReview');
  scopeLine.append(currentScope, writingReview);

  const action = element('select', { name: 'action' });
  for (const entry of ASSISTANT_ACTIONS) action.append(element('option', { value: entry.id }, `assistant.action.${entry.id}`));
  const instruction = element('textarea', { name: 'instruction', rows: '3', 'data-i18n-placeholder': 'assistant.instructionPlaceholder' });
  const instructionRow = labelled('assistant.instruction', instruction, 'ai-field ai-instruction-row');

  const location = element('fieldset', { class: 'ai-location' });
  location.append(element('legend', {}, 'assistant.location'));
  const radios = (['local', 'cloud'] as const).map((value) => {
    const input = element('input', { type: 'radio', name: 'assistantLocation', value });
    const label = element('label');
    label.append(input, element('strong', {}, `assistant.${value}`), element('small', {}, `assistant.${value}Note`));
    location.append(label);
    return input;
  });

  const localHolder = element('div', { class: 'ai-local-setup' });

  const cloudSection = element('div', { class: 'ai-cloud-setup' });
  const provider = element('select', { name: 'cloudProvider' });
  for (const entry of CLOUD_PRESETS) {
    const option = element('option', { value: entry.id }, entry.label === null ? 'assistant.customProvider' : undefined);
    if (entry.label !== null) option.textContent = entry.label;
    provider.append(option);
  }
  const apiKey = element('input', { type: 'password', name: 'apiKey', autocomplete: 'off', spellcheck: 'false' });
  const summary = element('p', { 'data-cloud-summary': '' });
  const check = element('button', { type: 'button', 'data-cloud-check': '' }, 'assistant.checkConnection');
  const details = element('details');
  const model = element('input', { name: 'cloudModel', list: 'ai-cloud-models', autocomplete: 'off', spellcheck: 'false' });
  const models = element('datalist', { id: 'ai-cloud-models' });
  const endpoint = element('input', { name: 'cloudEndpoint', type: 'url', autocomplete: 'off', spellcheck: 'false' });
  const protocol = element('select', { name: 'cloudProtocol' });
  protocol.append(element('option', { value: 'openai-chat' }, 'assistant.protocolOpenAI'), element('option', { value: 'anthropic-messages' }, 'assistant.protocolAnthropic'));
  details.append(element('summary', {}, 'assistant.details'), labelled('assistant.model', model), models, labelled('assistant.endpoint', endpoint), labelled('assistant.protocol', protocol, 'ai-field ai-custom-protocol'));
  cloudSection.append(
    labelled('assistant.provider', provider),
    labelled('assistant.key', apiKey),
    element('small', {}, 'assistant.keyNote'),
    summary,
    check,
    element('small', {}, 'assistant.checkConnectionNote'),
    details,
  );

  const confirmation = element('dl', { class: 'ai-confirmation', tabindex: '-1' });
  const confirmationValues: Record<string, HTMLElement> = {};
  for (const [key, attribute] of [['assistant.TextScope', 'data-text-scope'], ['assistant.destination', 'data-destination'], ['assistant.network', 'data-scope'], ['assistant.request', 'data-size']]) {
    const value = element('dd', { [attribute]: '' });
    confirmationValues[attribute] = value;
    confirmation.append(element('dt', {}, key), value);
  }
  const status = element('p', { class: 'ai-status', role: 'status' });
  const issues = element('ul', { class: 'ai-issues' });
  form.append(scopeLine, labelled('assistant.action', action), instructionRow, location, localHolder, cloudSection, confirmation, status, issues);

  const footer = element('footer', { class: 'ai-footer' });
  const cancel = element('button', { type: 'button', 'data-cancel': '' }, 'assistant.cancel');
  const stop = element('button', { type: 'button', 'data-stop': '' }, 'assistant.stop');
  const send = element('button', { type: 'button', 'data-send': '', class: 'ai-primary', 'aria-describedby': 'ai-send-reason' });
  const sendReason = element('small', { class: 'ai-send-reason', id: 'ai-send-reason' });
  footer.append(cancel, stop, sendReason, send);
  panel.append(header, form, footer);
  overlay.append(panel);
  return { overlay, panel, closeButton, form, currentScope, writingReview, action, instruction, instructionRow, radios, localHolder, cloudSection, provider, apiKey, summary, check, model, models, endpoint, protocol, confirmation, confirmationValues, status, issues, cancel, stop, sendReason, send };
}

type Dialog = ReturnType<typeof buildDialog>;

export function createAIPanel(options: AIPanelOptions): AIPanel {
  let dom: Dialog | null = null;
  let closing: Promise<void> = Promise.resolve();
  let hideOverlay: (() => void) | null = null;
  let request: AbortController | null = null;
  let pending: PendingReview | null = null;
  let busy = 0;
  const locked = new Map<HTMLElement, boolean>();
  let local: LocalSection | null = null;
  let modules: Promise<[typeof import('./ai-provider'), typeof import('./markdown-transform-guard')]> | null = null;

  const loadModules = () => {
    modules ??= Promise.all([import('./ai-provider'), import('./markdown-transform-guard')]).catch((error: unknown) => {
      modules = null;
      throw error;
    });
    return modules;
  };

  /** Whether `dialog` is still the open one after a wait. */
  const still = (dialog: Dialog) => dom === dialog;

  function setStatus(key: string, values?: Record<string, unknown>, error = false) {
    if (!dom) return;
    bindText(dom.status, `assistant.${key}`, values);
    dom.status.setAttribute('role', error ? 'alert' : 'status');
    if (error) dom.status.dataset.kind = 'error';
    else delete dom.status.dataset.kind;
    releaseI18nBindings(dom.issues);
    dom.issues.replaceChildren();
  }

  const showError = (error: unknown) => {
    const [key, values] = errorMessage(error);
    setStatus(key, values, true);
  };

  function configuration(): Configuration {
    const d = dom!;
    const location = d.radios[1].checked ? 'cloud' : 'local';
    const actionId = d.action.value;
    const action = ASSISTANT_ACTIONS.find((entry) => entry.id === actionId) ?? ASSISTANT_ACTIONS[0];
    const instruction = action.instruction ?? d.instruction.value.trim();
    if (location === 'local') return { location, providerId: 'ollama', protocol: 'ollama-chat', endpoint: LOCAL_ENDPOINT, model: local?.chosenModel() ?? '', actionId, instruction };
    return { location, providerId: d.provider.value, protocol: d.protocol.value as Configuration['protocol'], endpoint: d.endpoint.value.trim(), model: d.model.value.trim(), actionId, instruction };
  }

  const savePreference = (config: Configuration) => {
    void Promise.resolve(options.onProviderChange({ location: config.location, providerId: config.providerId, endpoint: config.endpoint, model: config.model, protocol: config.protocol })).catch(() => undefined);
  };

  function updateSend() {
    if (!dom) return;
    const config = configuration();
    // A review that cannot start says why beside its button.
    let reason: string | null = null;
    if (request || busy > 0 || pending) reason = null;
    else if (!config.instruction) reason = 'assistant.reason.instruction';
    else if (config.location === 'cloud') reason = dom.apiKey.value.trim() !== '' && config.endpoint !== '' && config.model !== '' ? null : 'assistant.reason.provider';
    else reason = local ? local.blocker() : 'assistant.reason.noEngine';
    dom.send.disabled = Boolean(request) || busy > 0 || (!pending && reason !== null);
    dom.sendReason.hidden = reason === null;
    if (reason) bindText(dom.sendReason, reason);
  }

  function resetReview(statusKey = 'status.reviewFirst', error = false) {
    if (!dom) return;
    pending = null;
    bindText(dom.send, 'assistant.review');
    dom.confirmation.hidden = true;
    setStatus(statusKey, undefined, error);
    updateSend();
  }

  function setBusy(delta: number) {
    if (!dom) return;
    busy += delta;
    dom.panel.setAttribute('aria-busy', String(busy > 0));
    const controls = dom.panel.querySelectorAll<HTMLElement>('[data-busy-lock]');
    for (const control of controls) {
      const button = control as HTMLButtonElement;
      if (busy > 0 && !locked.has(control)) {
        locked.set(control, button.disabled);
        button.disabled = true;
      } else if (busy === 0 && locked.has(control)) {
        button.disabled = locked.get(control)!;
        locked.delete(control);
      }
    }
    updateSend();
    local?.render();
  }

  function showScope() {
    if (!dom) return;
    const context = options.getContext();
    const scope = textScope(context.markdown, context.selection);
    const count = graphemeCount(context.markdown.slice(scope.start, scope.end));
    bindText(dom.currentScope, context.selection && context.selection.end > context.selection.start ? 'assistant.scope.selected' : 'assistant.scope.whole', { count });
  }

  /** Fills the provider's endpoint and model; a key typed for another host is cleared so it is never sent to this one. */
  function applyPreset(id: string) {
    if (!dom) return;
    const chosen = presetById(id);
    if (endpointHost(dom.endpoint.value) !== endpointHost(chosen.endpoint)) dom.apiKey.value = '';
    dom.provider.value = chosen.id;
    dom.endpoint.value = chosen.endpoint;
    dom.model.value = chosen.model;
    dom.protocol.value = chosen.protocol;
    (dom.protocol.closest('.ai-custom-protocol') as HTMLElement).hidden = chosen.id !== 'custom';
    dom.models.replaceChildren(...chosen.models.map((value) => element('option', { value })));
    if (chosen.label === null) bindText(dom.summary, 'assistant.customSummary');
    else bindText(dom.summary, 'assistant.providerSummary', { provider: chosen.label, model: chosen.model });
    resetReview();
  }

  function applyLocation() {
    if (!dom) return;
    const cloud = dom.radios[1].checked;
    dom.cloudSection.hidden = !cloud;
    dom.localHolder.hidden = cloud;
    resetReview(cloud ? 'status.cloudPrivacy' : 'status.localPrivacy');
    if (!cloud) local?.checkIfNeeded();
  }

  const presetLabel = (config: Configuration) => presetById(config.providerId).label ?? 'custom';

  async function createProvider(config: Configuration): Promise<AIProvider> {
    const [{ createAIProvider }] = await loadModules();
    if (config.location === 'local') return createAIProvider({ kind: 'local', protocol: 'ollama-chat', endpoint: LOCAL_ENDPOINT, model: config.model, label: lookupMessage('assistant.local') });
    const chosen = presetById(config.providerId);
    return createAIProvider({ kind: 'cloud', id: chosen.id, protocol: config.protocol, endpoint: config.endpoint, model: config.model, label: chosen.label ?? lookupMessage('assistant.customProvider') });
  }

  function startRequest(dialog: Dialog): AbortController {
    const controller = new AbortController();
    request = controller;
    dialog.stop.hidden = false;
    updateSend();
    return controller;
  }

  function endRequest(dialog: Dialog, controller: AbortController) {
    if (request === controller) request = null;
    if (!still(dialog)) return;
    dialog.stop.hidden = true;
    updateSend();
  }

  async function checkConnection() {
    const dialog = dom;
    if (!dialog) return;
    const config = configuration();
    if (dialog.apiKey.value.trim() === '' || !config.endpoint || !config.model) {
      setStatus('error.connectionFields', undefined, true);
      return;
    }
    const controller = startRequest(dialog);
    setStatus('status.checkingProvider', { provider: presetLabel(config) });
    try {
      const [{ prepareAIRequest, invokeAIRequest }] = await loadModules();
      const provider = await createProvider(config);
      const prepared = prepareAIRequest(provider, { messages: [{ role: 'user', content: 'Reply with the single word OK.' }], parameters: extraParameters(config.providerId, config.protocol, 'replace') });
      const result = await invokeAIRequest(prepared, {
        confirm: async () => still(dialog) && !controller.signal.aborted,
        headers: authenticationHeaders(config.providerId, config.protocol, dialog.apiKey.value),
        signal: controller.signal,
        fetch: options.host.aiFetch,
      });
      if (!still(dialog)) return;
      if (result.status !== 'ok' || typeof result.text !== 'string' || result.text.trim() === '') throw Object.assign(new Error('incompatible'), { code: 'incompatible' });
      savePreference(config);
      setStatus('status.providerReady', { provider: presetLabel(config) });
    } catch (error) {
      if (!still(dialog)) return;
      if (controller.signal.aborted) setStatus('status.checkStopped');
      else showError(error);
    } finally {
      endRequest(dialog, controller);
    }
  }

  const sameContext = (a: AssistantContext, b: AssistantContext, scope: TextRange) => {
    const range = textScope(b.markdown, b.selection);
    return a.documentIdentity.generation === b.documentIdentity.generation && a.documentIdentity.path === b.documentIdentity.path && a.markdown === b.markdown && range.start === scope.start && range.end === scope.end;
  };

  async function review() {
    const dialog = dom;
    if (!dialog) return;
    const config = configuration();
    if (!config.instruction) {
      setStatus('error.instruction', undefined, true);
      dialog.instruction.focus();
      return;
    }
    if (config.location === 'cloud' && dialog.apiKey.value.trim() === '') {
      setStatus('error.missingKey', undefined, true);
      dialog.apiKey.focus();
      return;
    }
    if (config.location === 'local' && !local?.ready()) {
      setStatus('error.setup', undefined, true);
      local?.focusAction();
      return;
    }
    setBusy(1);
    try {
      const [{ prepareAIRequest }] = await loadModules();
      const provider = await createProvider(config);
      const live = options.getContext();
      const context: AssistantContext = { markdown: live.markdown, selection: live.selection ? { ...live.selection } : null, documentIdentity: { ...live.documentIdentity } };
      const scope = textScope(context.markdown, context.selection);
      const mode = ASSISTANT_ACTIONS.find((entry) => entry.id === config.actionId)?.mode ?? 'replace';
      const prepared = prepareAIRequest(provider, { messages: buildPrompt(mode, config.instruction, context.markdown.slice(scope.start, scope.end)), parameters: extraParameters(config.providerId, config.protocol, mode) });
      if (!still(dialog)) return;
      const facts = prepared.confirmation;
      if (!facts?.destination?.url || !facts.destination.scope || !Number.isFinite(facts.summary?.utf8Bytes)) throw new Error('The prepared request cannot be reviewed safely.');
      const count = graphemeCount(context.markdown.slice(scope.start, scope.end));
      const selected = context.selection && context.selection.end > context.selection.start;
      bindText(dialog.confirmationValues['data-text-scope'], selected ? 'assistant.scope.selected' : 'assistant.scope.whole', { count });
      dialog.confirmationValues['data-destination'].textContent = facts.destination.url;
      bindText(dialog.confirmationValues['data-scope'], `assistant.network.${facts.destination.scope}`);
      bindText(dialog.confirmationValues['data-size'], 'assistant.bytes', { count: facts.summary.utf8Bytes });
      dialog.confirmation.hidden = false;
      if (config.location === 'local') bindText(dialog.send, 'assistant.sendLocal');
      else bindText(dialog.send, 'assistant.sendCloud', { provider: presetLabel(config) });
      pending = { prepared, configuration: config, context, scope };
      setStatus('status.confirm');
      dialog.confirmation.focus();
      savePreference(config);
    } catch (error) {
      if (still(dialog)) showError(error);
    } finally {
      if (still(dialog)) setBusy(-1);
    }
  }

  async function send() {
    const dialog = dom;
    const review = pending;
    if (!dialog || !review) return;
    const config = configuration();
    if (FIELDS.some((field) => config[field] !== review.configuration[field])) {
      resetReview('status.configChanged');
      return reviewStep();
    }
    if (!sameContext(review.context, options.getContext(), review.scope)) {
      resetReview('status.sourceChanged');
      return reviewStep();
    }
    const controller = startRequest(dialog);
    setStatus(config.location === 'local' ? 'status.workingLocal' : 'status.waiting');
    try {
      const [{ invokeAIRequest }, guard] = await loadModules();
      const result = await invokeAIRequest(review.prepared, {
        confirm: async () => {
          if (!still(dialog) || controller.signal.aborted) return false;
          if (!sameContext(review.context, options.getContext(), review.scope)) {
            resetReview('status.sourceChanged');
            return false;
          }
          return true;
        },
        headers: config.location === 'cloud' ? authenticationHeaders(config.providerId, config.protocol, dialog.apiKey.value) : {},
        signal: controller.signal,
        fetch: options.host.aiFetch,
      });
      if (!still(dialog) || result.status === 'cancelled') return;
      if (typeof result.text !== 'string' || result.text.trim() === '') throw Object.assign(new Error('incompatible'), { code: 'incompatible' });
      const mode = ASSISTANT_ACTIONS.find((entry) => entry.id === config.actionId)?.mode ?? 'replace';
      const before = review.context.markdown;
      const { change, candidate } = buildChange(before, review.scope, mode, result.text);
      const inspection = mode === 'replace' ? guard.inspectMarkdownTransform(before, candidate) : guard.inspectMarkdownInsertion(change.replacement);
      if (!inspection.safe) {
        setStatus('blocked', undefined, true);
        for (const issue of inspection.issues) {
          const item = element('li');
          bindText(item, `assistant.guard.${issue.code}`);
          dialog.issues.append(item);
        }
        pending = null;
        return;
      }
      const applied = await options.onProposal({
        before,
        documentIdentity: { ...review.context.documentIdentity },
        candidate,
        change,
        prompt: config.instruction,
        provider: review.prepared.provider,
        action: lookupMessage(`assistant.action.${config.actionId}`),
      });
      if (!still(dialog)) return;
      if (applied === false) {
        endRequest(dialog, controller);
        resetReview('status.notApplied', true);
        return;
      }
      await close();
    } catch (error) {
      if (!still(dialog)) return;
      if (controller.signal.aborted) setStatus('error.stopped', undefined, true);
      else showError(error);
    } finally {
      endRequest(dialog, controller);
    }
  }

  /** The send button: the review step while none is pending, else the send step. */
  function reviewStep(): Promise<void> {
    return pending ? send() : review();
  }

  function focusables(): HTMLElement[] {
    if (!dom) return [];
    return [...dom.panel.querySelectorAll<HTMLElement>('button, input, select, textarea, summary, [tabindex]')].filter(
      (control) => !(control as HTMLButtonElement).disabled && control.getClientRects().length > 0 && control.tabIndex >= 0 && !control.closest('[hidden]'),
    );
  }

  // Escape while the model's suggestions are showing closes only them: the
  // browser closes the list, and the key goes no further than the field.
  function keepEscapeForSuggestions(model: HTMLInputElement) {
    let suggesting = false;
    model.addEventListener('input', () => (suggesting = true));
    model.addEventListener('mousedown', () => (suggesting = true));
    model.addEventListener('change', () => (suggesting = false));
    model.addEventListener('blur', () => (suggesting = false));
    model.addEventListener('keydown', (event) => {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') suggesting = true;
      else if (event.key === 'Escape' && suggesting) {
        suggesting = false;
        event.stopPropagation();
      }
    });
  }

  function wire(dialog: Dialog) {
    keepEscapeForSuggestions(dialog.model);
    dialog.closeButton.addEventListener('click', () => void close());
    dialog.cancel.addEventListener('click', () => void close());
    dialog.overlay.addEventListener('click', (event) => {
      if (event.target === dialog.overlay) void close();
    });
    dialog.stop.addEventListener('click', () => request?.abort());
    dialog.send.addEventListener('click', () => void reviewStep());
    dialog.check.addEventListener('click', () => void checkConnection());
    dialog.writingReview.addEventListener('click', () => {
      void close().then(() => options.onOpenWritingReview());
    });
    dialog.provider.addEventListener('change', () => applyPreset(dialog.provider.value));
    for (const radio of dialog.radios) radio.addEventListener('change', applyLocation);
    dialog.action.addEventListener('change', () => {
      dialog.instructionRow.hidden = dialog.action.value !== 'custom';
      resetReview();
    });
    dialog.form.addEventListener('input', (event) => {
      const target = event.target as HTMLElement;
      if (target === dialog.provider || target.getAttribute('name') === 'assistantLocation' || target.getAttribute('name') === 'localModel' || target === dialog.action) return;
      resetReview();
    });
    dialog.form.addEventListener('submit', (event) => event.preventDefault());
    for (const control of [dialog.send, dialog.check, dialog.action, dialog.provider, ...dialog.radios]) control.setAttribute('data-busy-lock', '');
  }

  async function open() {
    await closing;
    await registerAssistantCatalog();
    if (dom) return;
    const preference = resolvePreference(options.initialProvider());
    const dialog = buildDialog();
    dom = dialog;
    local = createLocalSection({
      root: dialog.localHolder,
      host: options.host,
      preferredModel: preference.location === 'local' ? preference.model : null,
      downloadHost: options.localDownloadHost,
      isOpen: () => still(dialog),
      setBusy,
      setStatus,
      showError,
      onChange: () => {
        resetReview(undefined);
        updateSend();
      },
      onModelReady: () => savePreference(configuration()),
    });
    applyI18nAttributes(dialog.overlay);
    showScope();
    const layer: OverlayEntry = { kind: 'panel', id: 'assistant', isShown: () => dialog.overlay.isConnected };
    const keys = panelKeys(layer, {
      escape: () => {
        if (request) request.abort();
        else void close();
      },
      stops: focusables,
    });
    hideOverlay = showPanelOverlay(dialog.overlay, layer, keys);
    document.getElementById('app')?.setAttribute('inert', '');
    dialog.stop.hidden = true;
    dialog.confirmation.hidden = true;
    applyPreset(preference.location === 'cloud' ? preference.providerId : 'openai');
    if (preference.location === 'cloud') {
      dialog.endpoint.value = preference.endpoint;
      dialog.model.value = preference.model;
      dialog.protocol.value = preference.protocol;
    }
    dialog.instructionRow.hidden = true;
    dialog.radios[preference.location === 'cloud' ? 1 : 0].checked = true;
    applyLocation();
    local.subscribe();
    wire(dialog);
    dialog.action.focus();
  }

  function close(): Promise<void> {
    const dialog = dom;
    if (!dialog) return closing;
    request?.abort();
    request = null;
    const section = local;
    local = null;
    section?.unsubscribe();
    releaseI18nBindings(dialog.overlay);
    dom = null;
    pending = null;
    busy = 0;
    locked.clear();
    document.getElementById('app')?.removeAttribute('inert');
    hideOverlay?.();
    hideOverlay = null;
    // The engine this program started lives only while the panel is open; the next opening waits for it to end.
    closing = section ? section.shutDown() : Promise.resolve();
    return closing;
  }

  return { open, close };
}
