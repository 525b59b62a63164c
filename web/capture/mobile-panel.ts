// The capture inbox: a modal dialog where the user writes quick notes, keeps
// documents or links for later reading and queues searches, all held on this
// device by the capture queue, and sends the queue into a folder in one
// explicit step. Sending itself is the caller's `flushHandler`.
import { OVERLAY_LEVELS, isCovered, overlayShown, type OverlayEntry } from '../core';
import { bindText, lookupMessage, releaseI18nBindings } from '../i18n';
import { captureErrorCode, tagCaptureError, type CaptureError } from './capture-errors';
import { buildCaptureDialog, CAPTURE_FORMS, type CaptureDialog } from './capture-dialog';
import { renderCaptureList, renderCounts } from './capture-list';
import { registerCaptureCatalog } from './capture-messages';
import { holdModalFocus, type ModalFocus } from './modal-focus';
import {
  createLocalStorageCaptureQueue,
  MOBILE_CAPTURE_KINDS,
  MobileCaptureQueue,
  type CaptureHandlers,
  type CaptureStorage,
  type FlushResult,
  type MobileCaptureKind,
} from './mobile-capture';
import '../core/panel-dialog.css';
import './mobile-panel.css';

export type CaptureStatusKind = '' | 'ok' | 'error';

export interface MobilePanelOptions {
  storage?: CaptureStorage;
  storageKey?: string;
  /** Gives the queue; used instead of `storage` and `storageKey`. */
  queueFactory?: () => Promise<MobileCaptureQueue> | MobileCaptureQueue;
  /** Sends one item (one function for every kind, or one per kind); without it nothing can be sent. */
  flushHandler?: CaptureHandlers;
  /** Asked before every change; false cancels the action without a word. */
  onRequestMutation?: () => boolean | Promise<boolean>;
  /** Told every status the dialog shows, translated. */
  onStatus?: (text: string, kind: CaptureStatusKind) => void;
}

export interface MobilePanel {
  /** Opens the dialog; nothing when it is open. Fails after `destroy`. */
  open(): Promise<void>;
  close(): void;
  /** Closes the dialog for good and drops the queue. */
  destroy(): void;
  /** Sends the queue as the Send button does; null when nothing was attempted. */
  flush(): Promise<FlushResult | null>;
  getQueue(): MobileCaptureQueue | null;
}

const SHOWN_CODES = new Set(['type', 'required', 'tooLong', 'reading', 'items', 'bytes', 'storage', 'coordination', 'damaged', 'filtersJson', 'filtersObject', 'flushing']);

/** The status text of a failure: its own catalog text when it has a known code, else the general one. */
function errorStatus(error: unknown): [string, Record<string, unknown>] {
  const code = captureErrorCode(error);
  if (code && SHOWN_CODES.has(code)) return [`capture.error.${code}`, (error as CaptureError).captureValues];
  return ['capture.error.operation', {}];
}

/** Search filters as typed: blank is no filter; anything else must be a JSON object. */
export function parseCaptureFilters(text: string): Record<string, unknown> {
  if (!text.trim()) return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw tagCaptureError(new Error('Search filters must be valid JSON.'), 'filtersJson');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw tagCaptureError(new Error('Search filters must be a JSON object.'), 'filtersObject');
  }
  return value as Record<string, unknown>;
}

/** The form field a refusal names: the queue calls a quick note's text "note", and filter errors name no field. */
function refusedField(kind: MobileCaptureKind, error: unknown): string | null {
  const code = captureErrorCode(error);
  if (code === 'filtersJson' || code === 'filtersObject') return 'filters';
  if (code === 'reading') return 'path';
  const field = (error as Partial<CaptureError>).captureValues?.field;
  if (typeof field !== 'string') return null;
  return kind === 'quick-note' && field === 'note' ? 'markdown' : field;
}

export function createMobilePanel(options: MobilePanelOptions = {}): MobilePanel {
  let queue: MobileCaptureQueue | null = null;
  let dom: CaptureDialog | null = null;
  let modal: ModalFocus | null = null;
  let unrecord: (() => void) | null = null;
  const layer: OverlayEntry = { kind: 'panel', id: 'capture', isShown: () => dom?.overlay.isConnected === true };
  let opening: Promise<void> | null = null;
  let generation = 0;
  let busy = false;
  let clearArmed = false;
  let destroyed = false;

  function obtainQueue(): Promise<MobileCaptureQueue> | MobileCaptureQueue {
    if (options.queueFactory) return options.queueFactory();
    if (options.storage) return MobileCaptureQueue.open({ storage: options.storage, storageKey: options.storageKey });
    return createLocalStorageCaptureQueue({ storageKey: options.storageKey });
  }

  function setStatus(key: string, kind: CaptureStatusKind, values: Record<string, unknown> = {}): void {
    if (dom) {
      bindText(dom.status, key, values);
      dom.status.dataset.kind = kind;
    }
    options.onStatus?.(lookupMessage(key, values), kind);
  }

  function showError(error: unknown): void {
    const [key, values] = errorStatus(error);
    setStatus(key, 'error', values);
  }

  function actionButtons(view: CaptureDialog): HTMLButtonElement[] {
    return [view.sendButton, view.clearButton, ...view.dialog.querySelectorAll<HTMLButtonElement>('button[type="submit"], .brin-capture-remove')];
  }

  function markBusy(on: boolean): void {
    if (!dom) return;
    for (const button of actionButtons(dom)) button.disabled = on;
    if (on) dom.dialog.setAttribute('aria-busy', 'true');
    else dom.dialog.removeAttribute('aria-busy');
  }

  function redraw(): void {
    if (!dom || !queue) return;
    renderCounts(dom.counts, queue.stats());
    const removes = renderCaptureList(dom.list, queue.list(), (id) => void removeItem(id));
    for (const button of removes) button.disabled = busy;
  }

  function setClearArmed(armed: boolean): void {
    clearArmed = armed;
    if (dom) bindText(dom.clearButton, armed ? 'capture.confirmClear' : 'capture.clear');
  }

  /**
   * Runs one action: ignored while another runs or before the queue is
   * loaded; `work` gets the generation it started in, and its statuses are
   * dropped when the dialog was closed or reopened meanwhile.
   */
  async function act<T>(work: (current: () => boolean) => Promise<T>): Promise<T | null> {
    const loaded = queue;
    if (busy || !loaded || !dom) return null;
    busy = true;
    markBusy(true);
    const started = generation;
    const current = () => started === generation && dom !== null;
    try {
      if (options.onRequestMutation && !(await options.onRequestMutation())) return null;
      return await work(current);
    } catch (error) {
      if (current()) showError(error);
      return null;
    } finally {
      busy = false;
      markBusy(false);
    }
  }

  /** Runs an action other than clearing: a clear not yet confirmed is given up, so it never empties what came after the question. */
  function actInstead<T>(work: (current: () => boolean) => Promise<T>): Promise<T | null> {
    setClearArmed(false);
    return act(work);
  }

  function formValues(kind: MobileCaptureKind): Record<string, string> {
    const fields = dom?.fields[kind] ?? {};
    return Object.fromEntries(Object.entries(fields).map(([name, field]) => [name, field.value]));
  }

  function saveCapture(target: MobileCaptureQueue, kind: MobileCaptureKind, values: Record<string, string>) {
    if (kind === 'quick-note') {
      const tags = values.tags.split(',').map((tag) => tag.trim()).filter(Boolean);
      return target.captureNote(values.markdown, { title: values.title, targetPath: values.targetPath, tags });
    }
    if (kind === 'read-later') return target.saveForReading(values);
    return target.queueSearch(values.query, { root: values.root, filters: parseCaptureFilters(values.filters) });
  }

  function saveForm(kind: MobileCaptureKind): Promise<unknown> {
    return actInstead(async (current) => {
      const values = formValues(kind);
      const fields = dom!.fields[kind];
      for (const field of Object.values(fields)) field.removeAttribute('aria-invalid');
      try {
        await saveCapture(queue!, kind, values);
      } catch (error) {
        const name = refusedField(kind, error);
        if (current() && name && fields[name]) {
          fields[name].setAttribute('aria-invalid', 'true');
          fields[name].setAttribute('aria-describedby', 'capture-status');
        }
        throw error;
      }
      if (!current()) return;
      redraw();
      const unchanged = Object.entries(formValues(kind)).every(([name, value]) => values[name] === value);
      if (unchanged) for (const field of Object.values(fields)) field.value = '';
      setStatus('capture.saved', 'ok');
    });
  }

  function removeItem(id: string): Promise<unknown> {
    return actInstead(async (current) => {
      await queue!.remove(id);
      if (!current()) return;
      redraw();
      setStatus('capture.removed', 'ok');
    });
  }

  function send(): Promise<FlushResult | null> {
    return actInstead(async (current) => {
      const handler = options.flushHandler;
      if (!handler) {
        setStatus('capture.noDestination', 'error');
        return null;
      }
      setStatus('capture.sending', '');
      const result = await queue!.flush(handler);
      if (current()) {
        redraw();
        const counts = { sent: result.flushed, pending: result.pending };
        if (result.error) setStatus('capture.sendFailed', 'error', counts);
        else if (result.pending) setStatus('capture.remaining', '', counts);
        else setStatus('capture.sent', 'ok', { count: result.flushed });
      }
      // The shell shows the reason itself, in the words of whoever refused the item.
      if (result.error) options.onStatus?.(result.error instanceof Error ? result.error.message : String(result.error), 'error');
      return result;
    });
  }

  function clearQueue(): void {
    if (busy || !queue) return;
    if (!clearArmed) {
      setClearArmed(true);
      setStatus('capture.clearQuestion', '');
      return;
    }
    void act(async (current) => {
      await queue!.clear();
      if (!current()) return;
      setClearArmed(false);
      redraw();
      setStatus('capture.cleared', 'ok');
    });
  }

  function selectTab(kind: MobileCaptureKind, focus: 'tab' | 'field' | null): void {
    if (!dom) return;
    for (const other of MOBILE_CAPTURE_KINDS) {
      const selected = other === kind;
      dom.tabs[other].setAttribute('aria-selected', String(selected));
      dom.tabs[other].tabIndex = selected ? 0 : -1;
      dom.forms[other].hidden = !selected;
    }
    if (focus === 'tab') dom.tabs[kind].focus();
    if (focus === 'field') dom.fields[kind][CAPTURE_FORMS[kind].fields[0].name].focus();
  }

  function wire(view: CaptureDialog): void {
    view.closeButton.addEventListener('click', close);
    view.overlay.addEventListener('mousedown', (event) => {
      if (event.target === view.overlay) close();
    });
    view.dialog.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || isCovered(layer)) return;
      event.preventDefault();
      close();
    });
    for (const kind of MOBILE_CAPTURE_KINDS) {
      view.tabs[kind].addEventListener('click', () => selectTab(kind, null));
      view.tabs[kind].addEventListener('keydown', (event) => {
        const index = MOBILE_CAPTURE_KINDS.indexOf(kind);
        const last = MOBILE_CAPTURE_KINDS.length - 1;
        const target = { ArrowLeft: index === 0 ? last : index - 1, ArrowRight: index === last ? 0 : index + 1, Home: 0, End: last }[event.key];
        if (target === undefined) return;
        event.preventDefault();
        selectTab(MOBILE_CAPTURE_KINDS[target], 'tab');
      });
      view.forms[kind].addEventListener('submit', (event) => {
        event.preventDefault();
        void saveForm(kind);
      });
    }
    view.sendButton.addEventListener('click', () => void send());
    view.clearButton.addEventListener('click', clearQueue);
  }

  async function showDialog(): Promise<void> {
    await registerCaptureCatalog();
    if (dom || destroyed) return;
    const view = buildCaptureDialog();
    dom = view;
    generation += 1;
    const started = generation;
    view.overlay.style.zIndex = String(OVERLAY_LEVELS.panel);
    document.body.append(view.overlay);
    unrecord = overlayShown(layer);
    modal = holdModalFocus(view.overlay, view.dialog);
    wire(view);
    selectTab('quick-note', 'field');
    markBusy(busy);
    try {
      queue ??= await obtainQueue();
      if (!busy) await queue.load({ reload: true });
    } catch (error) {
      if (started === generation) showError(error);
      return;
    }
    if (started !== generation) return;
    view.badge.hidden = false;
    redraw();
    if (busy) setStatus('capture.busy', '');
    else setStatus('capture.ready', 'ok');
  }

  function open(): Promise<void> {
    if (destroyed) return Promise.reject(new Error('Mobile panel was destroyed'));
    if (dom) return Promise.resolve();
    opening ??= showDialog().finally(() => (opening = null));
    return opening;
  }

  function close(): void {
    if (!dom) return;
    const view = dom;
    generation += 1;
    dom = null;
    // Text not yet saved is discarded with the dialog.
    for (const field of view.dialog.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea')) field.value = '';
    setClearArmed(false);
    releaseI18nBindings(view.overlay);
    view.overlay.remove();
    modal?.release();
    modal = null;
    unrecord?.();
    unrecord = null;
  }

  return {
    open,
    close,
    destroy() {
      close();
      destroyed = true;
      queue = null;
    },
    flush: send,
    getQueue: () => queue,
  };
}
