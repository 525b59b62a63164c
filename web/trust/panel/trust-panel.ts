// The source-safety panel: one modal dialog with three tabs (version
// history, Git, private sync). It never changes a document by itself: every
// write is a second step behind a comparison and re-checks what was compared.
import { applyI18nAttributes, lookupMessage, type MessageValues } from '../../i18n';
import { OVERLAY_LEVELS, claimOverlay, isCovered, type OverlayEntry } from '../../core/overlay-layers';
import { panelKeys, showPanelOverlay } from '../../core/panel-overlay';
import { registerTrustCatalog } from '../trust-catalog';
import { el } from './dom';
import { PanelError, type DocumentSnapshotLike, type PanelContext, type StatusKind, type TrustApi, type TrustPanelOptions } from './context';
import { createGitTab } from './git-tab';
import { createHistoryTab } from './history-tab';
import { createPrivateTab } from './private-tab';
import './trust-panel.css';

export type TrustTab = 'history' | 'git' | 'private';
const TABS: readonly TrustTab[] = ['history', 'git', 'private'];
const TAB_LABELS: Record<TrustTab, string | null> = { history: 'trust.versionHistory', git: null, private: 'trust.privateSync' };

export interface TrustPanel {
  /** Opens on `tab` ("history" for anything else); an open panel switches tab. */
  open(tab?: string): void;
  close(): void;
  /** Renders the current tab again. */
  refresh(): void;
  isOpen(): boolean;
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

function buildDialog() {
  const overlay = el('div', { class: 'st-backdrop' });
  overlay.style.zIndex = String(OVERLAY_LEVELS.panel);
  const dialog = el('section', { class: 'st-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'st-title' });
  const close = el('button', { type: 'button', class: 'st-close', 'data-i18n-aria-label': 'trust.close' }, '×');
  const header = el(
    'header',
    { class: 'st-header' },
    el('div', {}, el('p', { class: 'st-eyebrow', 'data-i18n': 'trust.safeguards' }), el('h2', { id: 'st-title', 'data-i18n': 'trust.sourceSafety' })),
    close,
  );
  const tabList = el('div', { class: 'st-tabs', role: 'tablist', 'data-i18n-aria-label': 'trust.sourceSafety' });
  const tabs = {} as Record<TrustTab, HTMLButtonElement>;
  for (const tab of TABS) {
    const label = TAB_LABELS[tab];
    const button = label ? el('button', { 'data-i18n': label }) : el('button', {}, 'Git');
    for (const [name, value] of Object.entries({ type: 'button', role: 'tab', id: `st-tab-${tab}`, 'aria-controls': 'st-view', 'aria-selected': 'false', tabindex: '-1' })) {
      button.setAttribute(name, value);
    }
    tabs[tab] = button;
    tabList.append(button);
  }
  const view = el('div', { id: 'st-view', class: 'st-view', role: 'tabpanel' });
  const status = el('p', { id: 'st-status', class: 'st-status', role: 'status', 'aria-live': 'polite' });
  dialog.append(header, tabList, view, status);
  overlay.append(dialog);
  return { overlay, dialog, close, tabs, view, status };
}

function errorMessage(error: unknown): [string, MessageValues | undefined] {
  if (error instanceof PanelError) return [error.key, error.values];
  if ((error as { code?: unknown } | null)?.code === 'AUTHENTICATION_FAILED') return ['trust.authenticationFailed', undefined];
  return ['trust.operationFailed', { detail: error instanceof Error ? error.message : String(error) }];
}

/** Builds the panel after loading its message namespace; the shell creates it once. */
export async function createTrustPanel(options: TrustPanelOptions): Promise<TrustPanel> {
  await registerTrustCatalog();
  const dom = buildDialog();
  let generation = 0;
  let busyDepth = 0;
  let currentTab: TrustTab = 'history';
  let hideOverlay: (() => void) | null = null;
  const disabledByBusy = new Set<HTMLButtonElement | HTMLInputElement | HTMLTextAreaElement>();
  const overlayEntry: OverlayEntry = { kind: 'panel', id: 'source-safety', reopens: true, isShown: () => dom.overlay.isConnected };

  function status(key: string, values?: MessageValues, kind: StatusKind = 'info') {
    const text = lookupMessage(key, values);
    dom.status.textContent = text;
    dom.status.dataset.kind = kind;
    options.onStatus?.(text, kind);
  }

  /** Disables the enabled controls under `root` until the last action ends. */
  function holdControls(root: HTMLElement) {
    for (const control of root.querySelectorAll<HTMLButtonElement | HTMLInputElement | HTMLTextAreaElement>('button, input, textarea')) {
      if (control.disabled || control === dom.close) continue;
      control.disabled = true;
      disabledByBusy.add(control);
    }
  }

  // A control that is disabled loses the focus; it comes back when the work ends.
  let focusBeforeBusy: Element | null = null;
  /** Where a view drawn during the work wants the focus once the work ends. */
  let focusAfterBusy: HTMLElement | null = null;

  function setBusy(change: 1 | -1) {
    busyDepth += change;
    if (change === 1 && busyDepth === 1) {
      focusBeforeBusy = dom.dialog.contains(document.activeElement) ? document.activeElement : null;
      dom.dialog.setAttribute('aria-busy', 'true');
      holdControls(dom.dialog);
    } else if (busyDepth === 0) {
      dom.dialog.setAttribute('aria-busy', 'false');
      for (const control of disabledByBusy) control.disabled = false;
      disabledByBusy.clear();
      const lost = !document.activeElement || document.activeElement === document.body;
      if (focusAfterBusy?.isConnected) focusAfterBusy.focus();
      else if (lost && isOpen() && focusBeforeBusy instanceof HTMLElement && focusBeforeBusy.isConnected) focusBeforeBusy.focus();
      focusBeforeBusy = focusAfterBusy = null;
    }
  }

  const sameDocument = (a: DocumentSnapshotLike, b: DocumentSnapshotLike) => a.generation === b.generation && a.path === b.path && a.markdown === b.markdown;

  const ctx: PanelContext = {
    options,
    show(...nodes) {
      wipe(dom.view);
      dom.view.replaceChildren(...nodes);
      // Controls drawn while an action runs wait for it like the others.
      if (busyDepth > 0) holdControls(dom.view);
    },
    focus(element) {
      if (busyDepth > 0) focusAfterBusy = element;
      else element.focus();
    },
    generation: () => generation,
    advance() {
      generation += 1;
    },
    stale: (started) => started !== generation || !isOpen(),
    async run(working, work) {
      const started = generation;
      status(working);
      setBusy(1);
      try {
        await work(started);
      } catch (error) {
        if (!ctx.stale(started)) {
          const [key, values] = errorMessage(error);
          status(key, values, 'error');
        }
      } finally {
        setBusy(-1);
      }
    },
    status,
    clearStatus() {
      dom.status.textContent = '';
    },
    api<K extends keyof TrustApi>(name: K): TrustApi[K] {
      const member = options.api?.[name];
      if (typeof member !== 'function') throw new PanelError('trust.unavailable', { name });
      return member.bind(options.api) as TrustApi[K];
    },
    documentPath() {
      const path = (options.getPath() ?? '').trim();
      if (!path) throw new PanelError('trust.saveFirst');
      return path;
    },
    snapshot: () => {
      const { generation: documentGeneration, path, markdown } = options.getDocumentSnapshot();
      return { generation: documentGeneration, path, markdown };
    },
    unchanged: (snapshot) => sameDocument(snapshot, ctx.snapshot()),
  };

  const tabs = { history: createHistoryTab(ctx), git: createGitTab(ctx), private: createPrivateTab(ctx) };

  /** Empties every secret and text the view holds before it goes. */
  function wipe(root: HTMLElement) {
    for (const field of root.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea')) field.value = '';
  }

  function selectTab(tab: TrustTab, focus = false) {
    generation += 1;
    currentTab = tab;
    for (const name of TABS) {
      const selected = name === tab;
      dom.tabs[name].setAttribute('aria-selected', String(selected));
      dom.tabs[name].tabIndex = selected ? 0 : -1;
    }
    dom.view.setAttribute('aria-labelledby', `st-tab-${tab}`);
    if (focus) dom.tabs[tab].focus();
    void tabs[tab].render();
  }

  const isOpen = () => dom.overlay.isConnected;

  function open(tab?: string) {
    const wanted: TrustTab = TABS.includes(tab as TrustTab) ? (tab as TrustTab) : 'history';
    if (!isOpen()) {
      if (!claimOverlay(overlayEntry)) return;
      hideOverlay = showPanelOverlay(dom.overlay, overlayEntry, onKey);
      // Texts bound while the panel was closed were let go at the next
      // language change; bind them again in the language of today.
      applyI18nAttributes(dom.overlay);
    }
    selectTab(wanted, true);
  }

  function close() {
    if (!isOpen()) return;
    generation += 1;
    wipe(dom.view);
    dom.view.replaceChildren();
    dom.status.textContent = '';
    tabs.history.reset();
    tabs.private.reset(true);
    hideOverlay?.();
    hideOverlay = null;
  }

  dom.close.addEventListener('click', close);
  for (const tab of TABS) dom.tabs[tab].addEventListener('click', () => tab !== currentTab && selectTab(tab));
  dom.overlay.addEventListener('click', (event) => {
    if (event.target === dom.overlay && !isCovered(overlayEntry)) close();
  });
  // Keys are taken at the document while the panel is open: a control the
  // running work disabled has dropped the focus to the page.
  const onKey = panelKeys(overlayEntry, {
    escape: close,
    stops: () => [...dom.dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((node) => !node.closest('[hidden]')),
    other: moveAmongTabs,
  });

  /** Arrow keys, Home and End on a tab select another tab. */
  function moveAmongTabs(event: KeyboardEvent) {
    const tabIndex = TABS.findIndex((tab) => dom.tabs[tab] === event.target);
    if (tabIndex < 0) return;
    const target = { ArrowLeft: (tabIndex + TABS.length - 1) % TABS.length, ArrowRight: (tabIndex + 1) % TABS.length, Home: 0, End: TABS.length - 1 }[event.key];
    if (target === undefined) return;
    event.preventDefault();
    selectTab(TABS[target], true);
  }

  return Object.freeze({
    open,
    close,
    refresh: () => {
      if (isOpen()) selectTab(currentTab);
    },
    isOpen,
  });
}

