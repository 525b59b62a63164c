// The extensions panel: the one place where the user installs, reviews,
// updates, enables, grants and removes extensions, and runs the actions they
// registered. The extension host is created on first use. Opening the panel
// starts nothing: the actions an extension declared when it last ran are
// listed, and the extension starts when one of them runs (or when it is
// installed, enabled or given a permission). It keeps running after the panel
// closes, until an action goes unanswered and the host stops it.
import { createGenerationGuard, createTaskQueue, isCovered, panelKeys, showPanelOverlay, type GenerationToken, type OverlayEntry } from '../../core';
import { lookupMessage, onLanguageChange, releaseI18nBindings } from '../../i18n';
import { registerExtensionsCatalog } from '../extensions-catalog';
import { createPluginHost, PluginUnresponsiveError, REGISTRATION_CAPABILITIES, type Capability, type MessageEventTarget, type PluginHandle, type PluginHost, type PluginHostOptions, type PluginRegistration, type RequestHandlers } from '../host';
import {
  ExtensionLibrary,
  createIndexedDbExtensionStorage,
  packageErrorCode,
  parsePackageText,
  verifyExtensionPackage,
  type ExtensionOrigin,
  type ExtensionStorage,
  type PublicExtensionEntry as ExtensionEntry,
  type RestoreRuntime,
  type VerifiedPackage,
} from '../packages';
import { packageError } from '../packages/package-error';
import { capabilityTitle, drawActionsList, drawInstalledList, drawReviewCard, type InstalledHandlers } from './extensions-cards';
import { buildExtensionsDialog, tabbableControls, type ExtensionsDialog } from './extensions-dialog';
import '../../core/panel-dialog.css';
import './extensions-panel.css';

const PACKAGE_SIZE_LIMIT = 1_000_000;

export type ExtensionStatusKind = 'info' | 'ok' | 'error';

/** The application's question, answering "save" for its primary button. */
export type ShowChoice = (options: { message: string; detail: string; primary: string; secondary: null }) => Promise<string>;

export interface ExtensionsPanelOptions {
  /** The services extensions may ask for: "file.read", "file.write", "network.fetch". */
  requestHandlers?: RequestHandlers;
  createFrame?: PluginHostOptions['createFrame'];
  /** How long an action may take before its extension is stopped, in milliseconds (the host's default without). */
  invocationTimeout?: number;
  messageTarget?: MessageEventTarget;
  /** What an action receives; an empty object by default. */
  getInvocationPayload?: (registration: PluginRegistration) => unknown;
  /** Applies what an action answered; a failure is shown as the panel's status. */
  onInvocationResult?: (result: unknown, registration: PluginRegistration, payload: unknown) => unknown;
  /** Told every status the panel shows, translated. */
  onStatus?: (text: string, kind: ExtensionStatusKind) => void;
  extensionStorage?: ExtensionStorage;
  extensionLibrary?: ExtensionLibrary;
  /** Asks before an extension is removed: the application's choice dialog. */
  showChoice: ShowChoice;
}

export interface ExtensionsPanel {
  /** Opens the dialog and restores the enabled extensions; nothing when open. Fails after `destroy`. */
  open(): Promise<void>;
  close(): void;
  /** Closes the dialog and every running extension for good. */
  destroy(): void;
  renderRegistrations(): void;
  /** The extension host, once the first extension was started. */
  getHost(): PluginHost | null;
  getLibrary(): ExtensionLibrary;
}

interface Review {
  verified: VerifiedPackage;
  origin: Pick<ExtensionOrigin, 'kind' | 'label'>;
  /** The installed version's key did not sign this update. */
  signerChanged: boolean;
  /** The ticked capabilities, in the manifest's order when installed. */
  grants: Set<Capability>;
  installing: boolean;
  token: GenerationToken;
}

interface Status {
  key: string;
  kind: ExtensionStatusKind;
  values?: Record<string, string>;
}

/** The status a failure shows: its package code's text, else the general one. */
function failureStatus(error: unknown): Status {
  const code = packageErrorCode(error);
  if (!code) return { key: 'error.operation', kind: 'error' };
  return { key: `error.${code}`, kind: 'error', values: (error as { values?: Record<string, string> }).values };
}

export function createExtensionsPanel(options: ExtensionsPanelOptions): ExtensionsPanel {
  const library = options.extensionLibrary ?? new ExtensionLibrary({ storage: options.extensionStorage ?? createIndexedDbExtensionStorage({ indexedDB: globalThis.indexedDB }) });
  const running = new Map<string, PluginHandle>();
  // Extensions whose last start failed or that were stopped for not answering.
  const troubled = new Set<string>();
  const reviews = createGenerationGuard();
  const restoring = createTaskQueue<void, void>(() => restore());
  let host: PluginHost | null = null;
  let dom: ExtensionsDialog | null = null;
  let review: Review | null = null;
  let status: Status | null = null;
  let destroyed = false;
  let opening = 0;
  let stopFollowingLanguage: (() => void) | null = null;
  let hideOverlay: (() => void) | null = null;
  const layer: OverlayEntry = { kind: 'panel', id: 'extensions', isShown: () => !!dom?.backdrop.isConnected };

  function renderStatus(): void {
    if (!dom || !status) return;
    dom.status.textContent = lookupMessage(`extensions.${status.key}`, status.values);
    dom.status.dataset.kind = status.kind;
  }

  function setStatus(next: Status): void {
    if (destroyed) return;
    status = next;
    renderStatus();
    options.onStatus?.(lookupMessage(`extensions.${next.key}`, next.values), next.kind);
  }

  const fail = (error: unknown) => setStatus(failureStatus(error));

  function ensureHost(): PluginHost {
    host ??= createPluginHost({
      createFrame: options.createFrame,
      messageTarget: options.messageTarget,
      requestHandlers: options.requestHandlers,
      invocationTimeout: options.invocationTimeout,
      onPluginError: (error, { pluginId }) => {
        // A failure reported after the start (a frame that ended its worker for flooding the page) stops the extension and marks it.
        if (running.has(pluginId)) {
          stop(pluginId);
          troubled.add(pluginId);
          drawInstalled();
          renderRegistrations();
        }
        fail(error);
      },
    });
    return host;
  }

  async function start(entry: ExtensionEntry): Promise<void> {
    if (!entry.enabled || running.has(entry.id)) return;
    const handle = ensureHost().install(entry.manifest, { grants: entry.grants });
    try {
      await handle.ready;
    } catch (error) {
      handle.close();
      troubled.add(entry.id);
      throw error;
    }
    troubled.delete(entry.id);
    if (destroyed) {
      handle.close();
      return;
    }
    running.set(entry.id, handle);
    // What it declared while starting is listed the next time, before it runs again.
    const declared = ensureHost()
      .list()
      .filter((registration) => registration.pluginId === entry.id)
      .map(({ pluginId: _, ...registration }) => registration);
    void library.rememberRegistrations(entry.id, declared).then(renderRegistrations, fail);
  }

  function stop(id: string): void {
    running.get(id)?.close();
    running.delete(id);
  }

  /** The actions to list: those of a running extension as it declared them, else those it declared when it last ran. */
  function actionRegistrations(): PluginRegistration[] {
    const live = host?.list() ?? [];
    return library.list().flatMap((entry) => {
      if (!entry.enabled) return [];
      if (running.has(entry.id)) return live.filter((registration) => registration.pluginId === entry.id);
      return entry.registrations
        .filter((registration) => entry.grants.includes(REGISTRATION_CAPABILITIES[registration.kind]))
        .map((registration) => ({ ...registration, pluginId: entry.id }));
    });
  }

  /** Moves the runtime from `previous` to `next`; answers the step that undoes it. */
  async function activate(next: ExtensionEntry | null, previous: ExtensionEntry | null): Promise<RestoreRuntime> {
    const id = (next ?? previous)!.id;
    const ranBefore = running.has(id);
    stop(id);
    if (next?.enabled) {
      try {
        await start(next);
      } catch (error) {
        if (ranBefore && previous?.enabled) await start(previous).catch(() => undefined);
        throw error;
      }
    }
    return async () => {
      stop(id);
      if (ranBefore && previous?.enabled) await start(previous);
    };
  }

  // Drawing.

  const installedEntry = (id: string): ExtensionEntry | null => library.get(id);

  function drawReview(): void {
    if (!dom) return;
    const installed = review ? installedEntry(review.verified.manifest.id) : null;
    drawReviewCard(dom.review, review && { ...review, installed }, {
      tick: (capability, ticked) => void (ticked ? review?.grants.add(capability) : review?.grants.delete(capability)),
      install: () => void install(),
      cancel: () => clearReview(),
    });
  }

  /** Redraws `draw`'s part, keeping the keyboard on the same control when it was there. */
  function keepingFocus(container: HTMLElement, draw: () => void): void {
    const focused = document.activeElement;
    const key = focused instanceof HTMLElement && container.contains(focused) ? focused.dataset.focusKey : undefined;
    draw();
    if (key) [...container.querySelectorAll<HTMLElement>('[data-focus-key]')].find((control) => control.dataset.focusKey === key)?.focus();
  }

  const installedHandlers: InstalledHandlers = {
    setEnabled: (entry, enabled) => void change(() => library.setEnabled(entry.id, enabled, { activate }), { key: enabled ? 'enabled' : 'disabled', kind: 'ok' }),
    setGrant: (entry, capability, allowed) =>
      void change(() => library.setGrant(entry.id, capability, allowed, { activate }), {
        key: allowed ? 'grantAllowed' : 'grantRevoked',
        kind: 'ok',
        values: { capability: capabilityTitle(capability) },
      }),
    chooseUpdate: (entry, file) => void choosePackage(file, entry.id),
    remove: (entry) => void remove(entry),
  };

  function drawInstalled(): void {
    if (dom) keepingFocus(dom.installed, () => drawInstalledList(dom!.installed, library.list(), (id) => troubled.has(id), installedHandlers));
  }

  function renderRegistrations(): void {
    if (dom) keepingFocus(dom.actions, () => drawActionsList(dom!.actions, actionRegistrations(), (registration) => void run(registration)));
  }

  function drawAll(): void {
    drawReview();
    drawInstalled();
    renderRegistrations();
    renderStatus();
  }

  // Reviews and installation.

  function clearReview(): void {
    reviews.invalidate();
    review = null;
    drawReview();
  }

  /**
   * Reviews the package `read` gives. A review begins when the package is
   * chosen, so a later choice wins even when an earlier file is still read.
   */
  async function reviewPackage(read: () => Promise<string> | string, label: string, developer: boolean, expectedId?: string): Promise<void> {
    clearReview();
    const token = reviews.begin();
    try {
      const verified = await verifyExtensionPackage(parsePackageText(await read()), { allowUnsigned: developer });
      if (!dom || !token.isCurrent()) return;
      if (expectedId && verified.manifest.id !== expectedId) throw packageError('expectedId', `Choose an update for ${expectedId}.`, { id: expectedId });
      // An update keeps the permissions it still asks for, unless another key signed it.
      const signers = await library.compareSigners(verified);
      if (!dom || !token.isCurrent()) return;
      const installed = installedEntry(verified.manifest.id);
      const changedSigner = signers.installedSigned && !signers.sameKey;
      const kept = installed && !changedSigner ? installed.grants : [];
      const grants = new Set(verified.manifest.capabilities.filter((capability) => kept.includes(capability)));
      review = { verified, origin: { kind: developer ? 'developer' : 'local-file', label }, signerChanged: changedSigner, grants, installing: false, token };
      drawReview();
      dom.review.focus();
      dom.review.scrollIntoView?.({ block: 'nearest' });
      setStatus({ key: developer ? 'reviewedDeveloper' : 'reviewed', kind: 'ok' });
    } catch (error) {
      if (dom && token.isCurrent()) fail(error);
    }
  }

  /** A package file chosen for installation, or for an update of `expectedId`; larger files are refused unread. */
  async function choosePackage(file: File | null, expectedId?: string): Promise<void> {
    if (!file) return;
    if (file.size > PACKAGE_SIZE_LIMIT) {
      clearReview();
      fail(packageError('size', 'Extension packages must not exceed 1 MB.'));
      return;
    }
    await reviewPackage(() => file.text(), file.name, false, expectedId);
  }

  const isCurrent = (candidate: Review) => review === candidate && candidate.token.isCurrent();

  async function install(): Promise<void> {
    const current = review;
    if (!current || current.installing || !dom) return;
    current.installing = true;
    drawReview();
    const developerText = dom.manifest.value;
    const { verified, origin } = current;
    const grants = verified.manifest.capabilities.filter((capability) => current.grants.has(capability));
    try {
      const installed = installedEntry(verified.manifest.id);
      if (installed && current.signerChanged && !(await confirmSigner(installed, verified))) return;
      if (installed) {
        await library.updateVerified(verified, { grants, origin, activate });
        setStatus({ key: installed.enabled ? 'updated' : 'updatedDisabled', kind: 'ok' });
      } else {
        await library.installVerified(verified, { grants, enabled: true, origin, activate });
        setStatus({ key: 'installed', kind: 'ok' });
      }
      if (isCurrent(current)) {
        review = null;
        if (dom?.manifest.value === developerText) dom.manifest.value = '';
      }
      renderRegistrations();
    } catch (error) {
      if (isCurrent(current)) fail(error);
    } finally {
      current.installing = false;
      if (isCurrent(current) || !review) drawReview();
      drawInstalled();
    }
  }

  /** One library change through the runtime step; both lists are redrawn either way. */
  async function change(work: () => Promise<unknown>, done: Status): Promise<void> {
    try {
      await work();
      setStatus(done);
      renderRegistrations();
    } catch (error) {
      fail(error);
    }
    drawInstalled();
  }

  /** Asks the application's question over the inert panel; true when the primary button answered it. */
  async function confirm(message: string, detail: string, primary: string): Promise<boolean> {
    const dialog = dom?.dialog;
    if (!dialog) return false;
    // The question gives the focus back while the panel is still inert; the panel takes it back after.
    const button = document.activeElement;
    dialog.inert = true;
    try {
      return (await options.showChoice({ message, detail, primary, secondary: null })) === 'save';
    } finally {
      dialog.inert = false;
      if (button instanceof HTMLElement && button.isConnected) button.focus();
    }
  }

  async function remove(entry: ExtensionEntry): Promise<void> {
    const removing = await confirm(
      lookupMessage('extensions.removeQuestion', { name: entry.manifest.name }),
      lookupMessage('extensions.removeDetail'),
      lookupMessage('extensions.remove'),
    );
    if (removing) await change(() => library.remove(entry.id, { activate }), { key: 'removed', kind: 'ok' });
  }

  /** An update signed by another key replaces the installed copy only when the user says so. */
  function confirmSigner(installed: ExtensionEntry, verified: VerifiedPackage): Promise<boolean> {
    return confirm(
      lookupMessage('extensions.signerQuestion', { name: installed.manifest.name }),
      lookupMessage('extensions.signerDetail', { installed: installed.origin.fingerprint, fingerprint: verified.verification.fingerprint }),
      lookupMessage('extensions.replace'),
    );
  }

  /** Starts the registration's extension when it does not run; false (the status said why) when it could not. */
  async function ensureRunning(registration: PluginRegistration): Promise<boolean> {
    const entry = library.get(registration.pluginId);
    if (!entry?.enabled) {
      fail(packageError('notInstalled', 'Unknown extension'));
      return false;
    }
    try {
      await start(entry);
      return true;
    } catch {
      setStatus({ key: 'startFailed', kind: 'error', values: { name: entry.manifest.name } });
      return false;
    } finally {
      drawInstalled();
    }
  }

  async function run(registration: PluginRegistration): Promise<void> {
    try {
      const payload = (await options.getInvocationPayload?.(registration)) ?? {};
      setStatus({ key: 'running', kind: 'info', values: { name: registration.title } });
      if (!(await ensureRunning(registration))) return;
      const result = await ensureHost().invoke(registration.pluginId, registration.kind, registration.id, payload);
      await options.onInvocationResult?.(result, registration, payload);
      setStatus({ key: 'finished', kind: 'ok', values: { name: registration.title } });
    } catch (error) {
      if (!(error instanceof PluginUnresponsiveError)) return fail(error);
      running.delete(registration.pluginId);
      troubled.add(registration.pluginId);
      setStatus({ key: 'stoppedResponding', kind: 'error', values: { name: error.pluginName } });
      drawInstalled();
      renderRegistrations();
    }
  }

  // Restoring: the library is read once; nothing is started until one of its actions runs.

  async function restore(): Promise<void> {
    await library.open();
    if (!dom) return;
    drawInstalled();
    renderRegistrations();
    const warning = library.getWarnings()[0];
    if (warning) setStatus({ key: `error.${warning.code}`, kind: 'error', values: warning.values });
    else setStatus({ key: library.list().length ? 'restored' : 'emptyInstalled', kind: 'ok' });
  }

  // The dialog.

  function wire(view: ExtensionsDialog): void {
    view.closeButton.addEventListener('click', close);
    view.footerClose.addEventListener('click', close);
    view.backdrop.addEventListener('mousedown', (event) => {
      if (event.target === view.backdrop && !isCovered(layer)) close();
    });
    view.packageInput.addEventListener('change', () => {
      const file = view.packageInput.files?.[0] ?? null;
      view.packageInput.value = '';
      void choosePackage(file);
    });
    view.manifest.addEventListener('input', () => clearReview());
    view.reviewDeveloperButton.addEventListener('click', () => void reviewPackage(() => view.manifest.value, '', true));
    view.refreshButton.addEventListener('click', () => {
      renderRegistrations();
      setStatus({ key: 'refreshed', kind: 'ok' });
    });
  }

  async function open(): Promise<void> {
    if (destroyed) throw new Error('Extensions panel was destroyed');
    if (dom) return;
    const ticket = ++opening;
    await registerExtensionsCatalog();
    if (ticket !== opening || dom || destroyed) return;
    const view = buildExtensionsDialog();
    dom = view;
    hideOverlay = showPanelOverlay(view.backdrop, layer, panelKeys(layer, { escape: close, stops: () => tabbableControls(view.dialog) }));
    document.getElementById('app')?.setAttribute('inert', '');
    wire(view);
    drawAll();
    setStatus({ key: 'restoring', kind: 'info' });
    stopFollowingLanguage = onLanguageChange(drawAll);
    view.packageInput.focus();
    await restoring.enqueue().catch(fail);
  }

  function close(): void {
    opening += 1;
    if (!dom) return;
    const view = dom;
    dom = null;
    reviews.invalidate();
    review = null;
    stopFollowingLanguage?.();
    stopFollowingLanguage = null;
    releaseI18nBindings(view.backdrop);
    document.getElementById('app')?.removeAttribute('inert');
    hideOverlay?.();
    hideOverlay = null;
  }

  return {
    open,
    close,
    destroy() {
      if (destroyed) return;
      close();
      destroyed = true;
      host?.destroy();
      running.clear();
    },
    renderRegistrations,
    getHost: () => host,
    getLibrary: () => library,
  };
}
