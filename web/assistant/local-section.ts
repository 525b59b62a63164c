// The assistant panel's local section: the device check, the model list and
// the one action button that walks from nothing to a tested local model
// (install or open the official download, start, download, test). No step
// sends document text and every step is started by the user.
import { logFailure } from '../core';
import { bindText, releaseI18nBindings } from '../i18n';
import { assessDevice, installStopStatus, LOCAL_MODELS, nextLocalStep, progressValues, type LocalAIStatus, type LocalSetupState } from './local-setup';

/** The host members of the local runtime. */
export interface LocalAIHost {
  getLocalAIStatus(): Promise<unknown>;
  installLocalAI(): Promise<unknown>;
  cancelLocalAIInstall(): Promise<unknown>;
  openLocalAIDownload(): Promise<unknown>;
  startLocalAI(): Promise<unknown>;
  stopLocalAI(): Promise<unknown>;
  pullLocalAIModel(model: string): Promise<unknown>;
  cancelLocalAIPull(): Promise<unknown>;
  testLocalAIModel(model: string): Promise<unknown>;
  onLocalAIProgress(callback: (payload: unknown) => void): (() => void) | Promise<() => void>;
  onLocalAIInstallProgress(callback: (payload: unknown) => void): (() => void) | Promise<() => void>;
}

export interface LocalSectionOptions {
  root: HTMLElement;
  host: LocalAIHost;
  preferredModel: string | null;
  /** The host name of the runtime's official download page. */
  downloadHost: string;
  isOpen(): boolean;
  setBusy(delta: number): void;
  setStatus(key: string, values?: Record<string, unknown>, error?: boolean): void;
  showError(error: unknown): void;
  /** The chosen model changed: the review starts over. */
  onChange(): void;
  /** A model passed its test: the preference is saved. */
  onModelReady(): void;
}

export interface LocalSection {
  chosenModel(): string;
  /** Whether the engine runs and the chosen model is installed. */
  ready(): boolean;
  /** Why the local engine cannot take a request yet (a message key), or null when it can. */
  blocker(): string | null;
  checkIfNeeded(): void;
  focusAction(): void;
  render(): void;
  subscribe(): void;
  unsubscribe(): void;
  /** Cancels a running install, then stops the engine the program started; failures are ignored. */
  shutDown(): Promise<void>;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, key?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (key) bindText(node, key);
  return node;
}

const STEP_TEXT = {
  check: ['assistant.checkDevice', 'assistant.checkNote'],
  openDownload: ['assistant.openDownload', 'assistant.openDownloadNote'],
  start: ['assistant.startLocal', 'assistant.startLocalNote'],
  ready: ['assistant.localReady', 'assistant.localReadyNote'],
  download: ['assistant.downloadModel', 'assistant.downloadModelNote'],
  choose: ['assistant.chooseModel', null],
} as const;

export function createLocalSection(options: LocalSectionOptions): LocalSection {
  const { root, host } = options;
  const summary = element('p', { 'data-device-summary': '' }, 'assistant.notChecked');
  const note = element('small', {}, 'assistant.noDownload');
  const check = element('button', { type: 'button', 'data-local-check': '', 'data-busy-lock': '' }, 'assistant.checkAgain');
  const list = element('div', { class: 'ai-model-list', role: 'radiogroup' });
  const toggle = element('button', { type: 'button', 'data-model-toggle': '' }, 'assistant.showOther');
  const action = element('button', { type: 'button', 'data-local-action': '' });
  const detail = element('small', { 'data-local-detail': '' });
  const progress = element('progress', { class: 'ai-download-progress', max: '100' });
  bindText(progress, 'assistant.progress');
  const pause = element('button', { type: 'button', 'data-pull-cancel': '' }, 'assistant.pauseDownload');
  root.append(summary, note, check, list, toggle, action, detail, progress, pause);
  progress.hidden = true;
  pause.hidden = true;

  const state: LocalSetupState = { checked: false, status: null, assessment: null, chosen: null, tested: null, useDownloadPage: false };
  let expanded = false;
  let installRunning = false;
  let busy = false;
  let checkGeneration = 0;
  const unsubscribers: Array<() => void> = [];
  let subscribed = true;

  const chosenEntry = () => state.assessment?.models.find((entry) => entry.model.id === state.chosen) ?? null;

  function renderList() {
    releaseI18nBindings(list);
    list.replaceChildren();
    const assessment = state.assessment;
    if (!assessment) return;
    for (const entry of assessment.models) {
      const label = element('label', { class: 'ai-model', 'data-fit': entry.fit, 'data-model-id': entry.model.id });
      const input = element('input', { type: 'radio', name: 'localModel', value: entry.model.id });
      input.checked = entry.model.id === state.chosen;
      input.disabled = !entry.supported;
      input.addEventListener('change', () => {
        state.chosen = entry.model.id;
        renderList();
        render();
        options.onChange();
      });
      const name = element('strong');
      name.textContent = entry.model.label;
      label.append(input, name);
      if (entry.model.id === assessment.recommended.id) label.append(element('span', { class: 'ai-badge' }, 'assistant.model.recommended'));
      if (!entry.supported) label.append(element('small', {}, 'assistant.model.tooLarge'));
      else {
        label.append(element('small', {}, `assistant.model.${entry.model.id}`));
        const size = element('small');
        if (entry.installed) bindText(size, 'assistant.model.installed');
        else bindText(size, 'assistant.model.download', { size: entry.model.downloadGB });
        label.append(size);
      }
      label.hidden = !expanded && entry.model.id !== state.chosen;
      list.append(label);
    }
    bindText(toggle, expanded ? 'assistant.showSelected' : 'assistant.showOther');
  }

  function render() {
    const step = nextLocalStep(state);
    const chosen = chosenEntry();
    if (step === 'install') {
      bindText(action, 'assistant.installEngine');
      bindText(detail, `assistant.installNote.${state.status?.os === 'macos' || state.status?.os === 'windows' ? state.status.os : 'linux'}`);
    } else if (step === 'test') {
      bindText(action, 'assistant.modelTest');
      bindText(detail, chosen?.lowMemory ? 'assistant.model.lowMemory' : 'assistant.modelTestNote');
    } else if (step === 'download') {
      bindText(action, 'assistant.downloadModel', { size: chosen?.model.downloadGB ?? 0 });
      bindText(detail, 'assistant.downloadModelNote');
    } else {
      const [button, text] = STEP_TEXT[step];
      bindText(action, button);
      if (text === 'assistant.openDownloadNote') bindText(detail, text, { host: options.downloadHost });
      else if (text) bindText(detail, text);
      else {
        releaseI18nBindings(detail);
        detail.textContent = '';
      }
    }
    action.disabled = busy || step === 'ready';
    check.disabled = busy;
  }

  async function runCheck(afterStep = false) {
    const generation = ++checkGeneration;
    busy = true;
    options.setBusy(1);
    if (!afterStep) options.setStatus('status.checking');
    try {
      const status = (await host.getLocalAIStatus()) as LocalAIStatus;
      if (generation !== checkGeneration || !options.isOpen()) return;
      state.checked = true;
      state.status = status;
      if (status.runtimeInstalled) state.useDownloadPage = false;
      state.assessment = assessDevice(status);
      const ids = LOCAL_MODELS.map((model) => model.id);
      const preferred = [state.chosen, options.preferredModel, state.tested, state.assessment.recommended.id].find((id) => id && ids.includes(id));
      state.chosen = preferred ?? state.assessment.recommended.id;
      if (state.assessment.totalGB === 0) bindText(summary, 'assistant.memoryUnknown');
      else bindText(summary, 'assistant.memory', { size: Math.round(state.assessment.totalGB), model: state.assessment.recommended.label });
      renderList();
      if (!status.runtimeInstalled) options.setStatus('status.notInstalled');
      else if (!status.runtimeRunning) options.setStatus('status.notRunning');
      else options.setStatus('status.engineReady', { count: (status.models ?? []).length });
    } catch (error) {
      if (generation !== checkGeneration || !options.isOpen()) return;
      state.status = null;
      state.assessment = null;
      options.showError(error);
    } finally {
      if (generation === checkGeneration && options.isOpen()) {
        busy = false;
        options.setBusy(-1);
        render();
      }
    }
  }

  async function test(model: string) {
    options.setStatus('status.testing');
    const answer = (await host.testLocalAIModel(model)) as { ready?: unknown; tokensPerSecond?: unknown };
    if (!options.isOpen()) return;
    if (answer?.ready !== true) throw Object.assign(new Error('The local model did not pass its test.'), { code: 'localTest' });
    state.tested = model;
    const speed = Number(answer.tokensPerSecond);
    options.setStatus('status.modelReady', speed ? { measured: 'yes', speed } : { measured: 'no' });
    render();
    options.onModelReady();
  }

  async function press() {
    const step = nextLocalStep(state);
    if (step === 'check') return runCheck();
    if (step === 'ready' || step === 'choose') return;
    busy = true;
    options.setBusy(1);
    render();
    try {
      if (step === 'openDownload') {
        await host.openLocalAIDownload();
        if (options.isOpen()) options.setStatus('status.downloadOpen');
      } else if (step === 'install') {
        installRunning = true;
        progress.hidden = false;
        progress.removeAttribute('value');
        pause.hidden = false;
        bindText(pause, 'assistant.pauseSetup');
        options.setStatus('status.installCheck');
        const result = (await host.installLocalAI()) as { outcome?: string; reason?: string };
        if (!options.isOpen()) return;
        const outcome = result?.outcome ?? 'fallback';
        if (outcome === 'installed') {
          options.setStatus('status.installed');
          await host.startLocalAI();
          if (options.isOpen()) await runCheck(true);
        } else if (outcome === 'installerOpened') {
          options.setStatus('status.installerOpened');
          state.checked = false;
          state.status = null;
        } else {
          if (outcome === 'fallback') state.useDownloadPage = true;
          options.setStatus(installStopStatus(outcome, result?.reason), undefined, outcome === 'fallback');
        }
      } else if (step === 'start') {
        options.setStatus('status.starting');
        await host.startLocalAI();
        if (options.isOpen()) await runCheck(true);
      } else {
        const chosen = chosenEntry()!;
        if (step === 'download') {
          progress.hidden = false;
          progress.value = 0;
          pause.hidden = false;
          bindText(pause, 'assistant.pauseDownload');
          options.setStatus('status.downloading', { model: chosen.model.label });
          await host.pullLocalAIModel(chosen.model.id);
          if (!options.isOpen()) return;
          await runCheck(true);
          if (!options.isOpen()) return;
        }
        await test(chosen.model.id);
      }
    } catch (error) {
      if (options.isOpen()) options.showError(error);
    } finally {
      installRunning = false;
      if (options.isOpen()) {
        progress.hidden = true;
        pause.hidden = true;
        busy = false;
        options.setBusy(-1);
        render();
      }
    }
  }

  action.addEventListener('click', () => void press());
  check.addEventListener('click', () => void runCheck());
  toggle.addEventListener('click', () => {
    expanded = !expanded;
    renderList();
  });
  pause.addEventListener('click', () => void (installRunning ? host.cancelLocalAIInstall() : host.cancelLocalAIPull()).catch(options.showError));

  const onPull = (payload: unknown) => {
    if (!options.isOpen()) return;
    const values = progressValues((payload ?? {}) as Record<string, unknown>, 'model');
    if (values.known === 'yes') progress.value = Math.min(100, Math.max(0, values.percent * 100));
    options.setStatus('progressReport', values);
  };
  const onInstall = (payload: unknown) => {
    if (!options.isOpen()) return;
    const record = (payload ?? {}) as { phase?: unknown; canCancel?: unknown; canResume?: unknown };
    const values = progressValues(record as Record<string, unknown>, typeof record.phase === 'string' ? record.phase : 'other');
    progress.hidden = false;
    if (values.known === 'yes') progress.value = values.percent * 100;
    else progress.removeAttribute('value');
    pause.hidden = record.canCancel !== true;
    bindText(pause, record.canResume === true ? 'assistant.pauseSetup' : 'assistant.cancelSetup');
    options.setStatus('progressReport', values);
  };

  function blocker(): string | null {
    if (!state.status?.runtimeInstalled) return 'assistant.reason.noEngine';
    if (!state.status.runtimeRunning) return 'assistant.reason.notRunning';
    return chosenEntry()?.installed ? null : 'assistant.reason.noModel';
  }

  render();
  return {
    chosenModel: () => state.chosen ?? '',
    ready: () => blocker() === null,
    blocker,
    checkIfNeeded: () => {
      if (!state.checked && !busy) void runCheck();
    },
    focusAction: () => action.focus(),
    render,
    subscribe() {
      for (const subscribe of [() => host.onLocalAIProgress(onPull), () => host.onLocalAIInstallProgress(onInstall)]) {
        void Promise.resolve()
          .then(subscribe)
          .then((stop) => {
            if (subscribed) unsubscribers.push(stop);
            else stop();
          })
          .catch(logFailure('Following local setup progress'));
      }
    },
    unsubscribe() {
      subscribed = false;
      checkGeneration += 1;
      for (const stop of unsubscribers.splice(0)) stop();
    },
    async shutDown() {
      if (installRunning) await host.cancelLocalAIInstall().catch(() => undefined);
      await host.stopLocalAI().catch(() => undefined);
    },
  };
}
