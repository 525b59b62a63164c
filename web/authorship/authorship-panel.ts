// The authorship panel: the open document's shares of direct and
// model-assisted text, a bar and a button per range, and the accepted
// suggestions newest first. Revealing a range closes the panel.
import type { OverlayEntry } from '../core/overlay-layers';
import { panelKeys, showPanelOverlay } from '../core/panel-overlay';
import { applyI18nAttributes, bindAttribute, bindText, releaseI18nBindings } from '../i18n';
import { registerAuthorshipCatalog } from './authorship-catalog';
import { authorshipRangesFor, summarizeAuthorship } from './ledger';
import type { AuthorshipHistoryEntry, AuthorshipLedger, TextSpan } from './ledger-model';
import '../core/panel-dialog.css';
import './authorship-panel.css';

export interface AuthorshipPanelOptions {
  /** The text's character count, shown when there is no ledger. */
  sourceCharacters?: number;
  /** Selects and shows a range of the text; called after the panel closed. */
  onReveal?(range: TextSpan): unknown;
}

export interface AuthorshipPanelHandle {
  close(): void;
}

/** The panel on the page, if any: a second showing focuses it. */
let shown: { closeButton: HTMLButtonElement; close(): void } | null = null;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function figure(key: string, value: number, label: string): HTMLElement {
  const item = element('div', { class: 'panel-figure authorship-figure' });
  const strong = element('strong');
  bindText(strong, key, { value });
  const caption = element('span', { class: 'panel-note' });
  bindText(caption, label);
  item.append(strong, caption);
  return item;
}

/** The span from the first to the last current range of a change; null when none is left. */
function changeSpan(ledger: AuthorshipLedger, id: string): TextSpan | null {
  const carrying = ledger.ranges.filter((range) => range.changeId === id);
  if (carrying.length === 0) return null;
  return { start: Math.min(...carrying.map((range) => range.start)), end: Math.max(...carrying.map((range) => range.end)) };
}

function ledgerContent(ledger: AuthorshipLedger, reveal: (span: TextSpan) => void): HTMLElement[] {
  const summary = summarizeAuthorship(ledger);
  const suggestions = ledger.history.filter((entry) => entry.origin === 'ai');
  const figures = element('div', { class: 'panel-figures authorship-figures' });
  figures.append(
    figure('authorship.percent', summary.percentages.human / 100, 'authorship.human'),
    figure('authorship.percent', summary.percentages.ai / 100, 'authorship.ai'),
    figure('authorship.number', suggestions.length, 'authorship.accepted'),
  );

  const ranges = authorshipRangesFor(ledger);
  const heading = element('h3');
  bindText(heading, 'authorship.ranges');
  const bar = element('div', { class: 'authorship-bar', 'aria-hidden': 'true' });
  bar.append(...ranges.map((range) => {
    const segment = element('span', { class: 'authorship-segment', 'data-origin': range.origin });
    segment.style.flexGrow = String(Math.max(1, range.end - range.start));
    return segment;
  }));
  const list = element('ul', { class: 'authorship-ranges' });
  list.append(...ranges.map((range) => {
    const item = element('li');
    const button = element('button', { type: 'button', class: 'authorship-range', 'data-origin': range.origin });
    bindText(button, `authorship.range.${range.origin}`, { start: range.start + 1, end: range.end });
    button.addEventListener('click', () => reveal({ start: range.start, end: range.end }));
    item.append(button);
    return item;
  }));

  const events = element('ul', { class: 'authorship-events' });
  events.append(...[...suggestions].reverse().map((entry) => eventRow(ledger, entry, reveal)));
  return [figures, heading, bar, list, events];
}

function eventRow(ledger: AuthorshipLedger, entry: AuthorshipHistoryEntry, reveal: (span: TextSpan) => void): HTMLElement {
  const item = element('li', { class: 'authorship-event' });
  const source = element('strong');
  source.textContent = `${entry.provider} · ${entry.model}`;
  const when = element('span', { class: 'panel-note' });
  bindText(when, 'authorship.event', { date: new Date(entry.acceptedAt), hash: (entry.promptHash ?? '').slice('sha256:'.length, 'sha256:'.length + 8) });
  const show = element('button', { type: 'button', class: 'authorship-show' });
  bindText(show, 'authorship.show');
  bindAttribute(show, 'aria-label', 'authorship.showEvent', { provider: entry.provider ?? '', model: entry.model ?? '' });
  const span = changeSpan(ledger, entry.id);
  show.disabled = span === null;
  if (span) show.addEventListener('click', () => reveal(span));
  item.append(source, when, show);
  return item;
}

/**
 * Shows the authorship panel for `ledger`, or, without one, the character
 * count of direct editing and how a record begins. While it is open, a
 * second call focuses it.
 */
export async function showAuthorshipPanel(ledger: AuthorshipLedger | null, options: AuthorshipPanelOptions = {}): Promise<AuthorshipPanelHandle> {
  await registerAuthorshipCatalog();
  if (shown && document.getElementById('authorship-overlay')) {
    shown.closeButton.focus();
    return { close: shown.close };
  }
  const overlay = element('div', { id: 'authorship-overlay', class: 'panel-overlay authorship-overlay' });
  const panel = element('section', { id: 'authorship-panel', class: 'panel-dialog authorship-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'authorship-title' });
  const header = element('header', { class: 'panel-header authorship-header' });
  const eyebrow = element('p', { class: 'panel-note authorship-local', 'data-i18n': 'authorship.local' });
  const title = element('h2', { id: 'authorship-title', 'data-i18n': 'authorship.title' });
  const closeButton = element('button', { type: 'button', class: 'panel-close authorship-close', 'data-i18n-aria-label': 'authorship.close' });
  closeButton.textContent = '✕';
  header.append(eyebrow, title, closeButton);
  const content = element('div', { class: 'panel-content authorship-content' });
  const footer = element('footer', { class: 'authorship-footer' });
  footer.append(element('p', { class: 'panel-note authorship-privacy', 'data-i18n': 'authorship.privacy' }));
  panel.append(header, content, footer);
  overlay.append(panel);

  const layer: OverlayEntry = { kind: 'panel', id: 'authorship', isShown: () => overlay.isConnected };
  let hideOverlay: (() => void) | null = null;
  const close = () => {
    if (!overlay.isConnected) return;
    releaseI18nBindings(overlay);
    if (shown?.closeButton === closeButton) shown = null;
    hideOverlay?.();
  };
  const reveal = (span: TextSpan) => {
    close();
    void options.onReveal?.(span);
  };
  const onKey = panelKeys(layer, {
    escape: close,
    stops: () => [...panel.querySelectorAll('button')].filter((button) => !button.disabled),
  });

  if (ledger) content.append(...ledgerContent(ledger, reveal));
  else {
    const count = element('p', { class: 'authorship-direct' });
    bindText(count, 'authorship.directCount', { count: options.sourceCharacters ?? 0 });
    const empty = element('p', { class: 'panel-note authorship-empty' });
    bindText(empty, 'authorship.empty');
    content.append(count, empty);
  }
  applyI18nAttributes(overlay);
  closeButton.addEventListener('click', close);
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  hideOverlay = showPanelOverlay(overlay, layer, onKey);
  shown = { closeButton, close };
  closeButton.focus();
  return { close };
}
