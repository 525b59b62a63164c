// The writing review panel: the analysis of the open document as figures and
// findings. A finding reveals its text in the editor; a filler finding can be
// applied, which the host accepts only while the document is still the text
// that was analysed.

import type { OverlayEntry } from '../core/overlay-layers';
import { panelKeys, showPanelOverlay } from '../core/panel-overlay';
import { ReadOnlyError } from '../core/read-only';
import { applyI18nAttributes, bindText, releaseI18nBindings } from '../i18n';
import { registerWritingCatalog } from './writing-catalog';
import type { TextRange, WritingAnalysis, WritingFinding } from './writing-intelligence';
import '../core/panel-dialog.css';
import './writing-panel.css';

export interface WritingReplacement extends TextRange {
  replacement: string;
  /** The text the panel analysed; the host refuses the change when the document is no longer this. */
  before: string;
}

export interface WritingPanelOptions {
  getMarkdown(): string;
  onReveal(range: TextRange): unknown;
  /** Applies a change; a `ReadOnlyError` makes the panel say why it was not made. */
  onApply(change: WritingReplacement): unknown;
}

export interface WritingPanel {
  open(): Promise<void>;
  close(): void;
  refresh(): Promise<void>;
}

const PREVIEW_LIMIT = 120;
const PREVIEW_KEEP = 117;

/** The finding's text, cut to fit one line of the list. */
export function findingPreview(finding: WritingFinding): string {
  const text = 'text' in finding ? finding.text : 'phrase' in finding ? finding.phrase : finding.word;
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_KEEP)}…` : text;
}

function findingRange(finding: WritingFinding): TextRange | null {
  if ('range' in finding) return finding.range;
  return finding.firstRange ?? finding.ranges[0] ?? null;
}

/** The message key and values that describe a finding. */
export function findingMessage(finding: WritingFinding): [string, Record<string, unknown>?] {
  switch (finding.kind) {
    case 'longSentence':
      return ['writing.finding.long', { count: finding.wordCount }];
    case 'passiveVoice':
      return ['writing.finding.passive'];
    case 'immediateRepeat':
      return ['writing.finding.immediateRepeat', { word: finding.displayWord }];
    case 'repeatedWord':
      return ['writing.finding.repeatedWord', { word: finding.displayWord }];
    case 'filler':
      return finding.replacement === null ? ['writing.finding.remove'] : ['writing.finding.replace', { replacement: finding.replacement }];
    default:
      throw new Error(`Unknown writing finding: ${(finding as { kind: string }).kind}`);
  }
}

/** The reading-ease band's message key. */
function easeKey(ease: number | null): string {
  if (ease === null) return 'writing.value.unavailable';
  if (ease >= 70) return 'writing.ease.easy';
  if (ease >= 50) return 'writing.ease.standard';
  if (ease >= 30) return 'writing.ease.dense';
  return 'writing.ease.veryDense';
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function buildDialog() {
  const overlay = element('div', { id: 'writing-overlay', class: 'panel-overlay writing-overlay' });
  const panel = element('section', { id: 'writing-panel', class: 'panel-dialog writing-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'writing-title' });
  const header = element('header', { class: 'panel-header writing-header' });
  const eyebrow = element('p', { class: 'panel-note writing-eyebrow', 'data-i18n': 'writing.local' });
  const title = element('h2', { id: 'writing-title', 'data-i18n': 'writing.title' });
  const scope = element('p', { class: 'panel-note writing-scope', 'data-i18n': 'writing.scope' });
  const closeButton = element('button', { type: 'button', class: 'panel-close writing-close', 'data-i18n-aria-label': 'writing.close' });
  closeButton.textContent = '✕';
  header.append(eyebrow, title, scope, closeButton);
  const content = element('div', { class: 'panel-content writing-content' });
  const footer = element('footer', { class: 'writing-footer' });
  const status = element('p', { class: 'panel-note writing-status', role: 'status', 'data-i18n': 'writing.privacy' });
  const refreshButton = element('button', { type: 'button', class: 'writing-refresh', 'data-i18n': 'writing.refresh' });
  footer.append(status, refreshButton);
  panel.append(header, content, footer);
  overlay.append(panel);
  return { overlay, panel, closeButton, content, status, refreshButton };
}

export function createWritingPanel(options: WritingPanelOptions): WritingPanel {
  let dom: ReturnType<typeof buildDialog> | null = null;
  let generation = 0;
  let analysed = '';
  let hideOverlay: (() => void) | null = null;
  let opening = 0;
  let analysis: Promise<typeof import('./writing-intelligence')> | null = null;

  function metric(value: string | null, valueKey: string | null, values: Record<string, unknown> | undefined, label: string) {
    const item = element('div', { class: 'panel-figure writing-metric' });
    const shown = element('strong');
    if (valueKey) bindText(shown, valueKey, values);
    else shown.textContent = value;
    const caption = element('span', { class: 'panel-note' });
    bindText(caption, label);
    item.append(shown, caption);
    return item;
  }

  function numberMetric(value: number | null, label: string) {
    return value === null ? metric(null, 'writing.value.unavailable', undefined, label) : metric(null, 'writing.value.number', { value }, label);
  }

  function findingItem(finding: WritingFinding, current: number) {
    const item = element('li', { class: 'writing-finding', 'data-kind': finding.kind });
    const range = findingRange(finding);
    const reveal = element('button', { type: 'button', class: 'writing-reveal' });
    const message = element('span', { class: 'writing-message' });
    const [key, values] = findingMessage(finding);
    bindText(message, key, values);
    const preview = element('span', { class: 'panel-note writing-preview' });
    preview.textContent = findingPreview(finding);
    reveal.append(message, preview);
    reveal.disabled = range === null;
    reveal.addEventListener('click', () => {
      if (!range || current !== generation) return;
      if (options.getMarkdown() !== analysed) {
        void refresh();
        return;
      }
      close();
      void options.onReveal({ start: range.start, end: range.end });
    });
    item.append(reveal);
    if (finding.kind === 'filler' && range) {
      const apply = element('button', { type: 'button', class: 'writing-apply' });
      if (finding.replacement === null) bindText(apply, 'writing.action.remove');
      else bindText(apply, 'writing.action.use', { replacement: finding.replacement });
      apply.addEventListener('click', () => void applyFiller(finding.replacement ?? '', range));
      item.append(apply);
    }
    return item;
  }

  async function applyFiller(replacement: string, range: TextRange) {
    if (!dom) return;
    if (options.getMarkdown() !== analysed) {
      await refresh();
      if (dom) bindText(dom.status, 'writing.changed');
      return;
    }
    try {
      await options.onApply({ start: range.start, end: range.end, replacement, before: analysed });
    } catch (error) {
      // A text held read-only: the panel says why and keeps the finding.
      if (!(error instanceof ReadOnlyError)) throw error;
      if (dom) bindText(dom.status, error.messageKey);
      return;
    }
    await refresh();
    dom?.refreshButton.focus();
  }

  function render(result: WritingAnalysis, current: number) {
    if (!dom) return;
    releaseI18nBindings(dom.content);
    const metrics = element('div', { class: 'panel-figures writing-metrics' });
    metrics.append(
      numberMetric(result.summary.totalFindings, 'writing.metric.findings'),
      metric(null, easeKey(result.metrics.readingEase), undefined, 'writing.metric.ease'),
      numberMetric(result.metrics.gradeLevel, 'writing.metric.grade'),
      numberMetric(result.metrics.averageWordsPerSentence, 'writing.metric.sentence'),
    );
    const { findings } = result;
    const sections: Array<[string, WritingFinding[]]> = [
      ['long', findings.longSentences],
      ['passive', findings.passiveVoice],
      ['repeats', [...findings.immediateRepeats, ...findings.repeatedWords]],
      ['filler', findings.filler],
    ];
    const parts = sections.map(([id, list]) => {
      const section = element('section', { class: 'writing-section', 'data-section': id });
      const heading = element('h3');
      bindText(heading, `writing.section.${id}`, { count: list.length });
      section.append(heading);
      if (list.length === 0) {
        const empty = element('p', { class: 'panel-note writing-empty' });
        bindText(empty, 'writing.empty');
        section.append(empty);
      } else {
        const items = element('ul');
        items.append(...list.map((finding) => findingItem(finding, current)));
        section.append(items);
      }
      return section;
    });
    dom.content.replaceChildren(metrics, ...parts);
  }

  async function refresh() {
    if (!dom) return;
    generation += 1;
    const current = generation;
    releaseI18nBindings(dom.content);
    const loading = element('p', { class: 'panel-note writing-loading' });
    bindText(loading, 'writing.loading');
    dom.content.replaceChildren(loading);
    bindText(dom.status, 'writing.privacy');
    analysis ??= import('./writing-intelligence');
    let module: typeof import('./writing-intelligence');
    try {
      module = await analysis;
    } catch (error) {
      analysis = null;
      throw error;
    }
    if (current !== generation || !dom) return;
    analysed = options.getMarkdown();
    render(module.analyzeWriting(analysed), current);
  }

  function enabledButtons(): HTMLButtonElement[] {
    return dom ? [...dom.panel.querySelectorAll('button')].filter((button) => !button.disabled) : [];
  }

  function close() {
    opening += 1;
    if (!dom) return;
    generation += 1;
    releaseI18nBindings(dom.overlay);
    dom = null;
    hideOverlay?.();
    hideOverlay = null;
  }

  async function open() {
    if (dom) return;
    const ticket = ++opening;
    await registerWritingCatalog();
    // A close while the texts loaded cancels this opening.
    if (dom || ticket !== opening) return;
    const built = buildDialog();
    dom = built;
    applyI18nAttributes(built.overlay);
    built.closeButton.addEventListener('click', close);
    built.refreshButton.addEventListener('click', () => void refresh());
    built.overlay.addEventListener('click', (event) => {
      if (event.target === built.overlay) close();
    });
    const layer: OverlayEntry = { kind: 'panel', id: 'writing-review', isShown: () => built.overlay.isConnected };
    hideOverlay = showPanelOverlay(built.overlay, layer, panelKeys(layer, { escape: close, stops: enabledButtons }));
    built.closeButton.focus();
    await refresh();
  }

  return { open, close, refresh };
}
