// The change review dialog: the exact Markdown lines in which two texts
// differ, and the caller's choices. One dialog element, reused.
import { bindAttribute, bindText, lookupMessage, onLanguageChange } from '../../i18n';
import { buildMarkdownReview, type MarkdownReviewModel } from './markdown-review';
import { reviewSummary } from './review-summary';
import './change-review.css';

export interface ReviewAction {
  id: string;
  label: string;
  primary?: boolean;
  danger?: boolean;
}

/** Texts may be getters that look their message up on each read; they are read again on a language change. */
export interface MarkdownReviewOptions {
  readonly title?: string;
  readonly detail?: string;
  readonly baselineLabel?: string;
  readonly currentLabel?: string;
  readonly contextLines?: number;
  readonly actions?: readonly ReviewAction[];
}

/** At most this many lines are drawn over all hunks. */
export const RENDERED_LINE_LIMIT = 1000;

interface Dialog {
  overlay: HTMLElement;
  section: HTMLElement;
  title: HTMLElement;
  detail: HTMLElement;
  summary: HTMLElement;
  baseline: HTMLElement;
  current: HTMLElement;
  diff: HTMLElement;
  actions: HTMLElement;
  close: HTMLButtonElement;
}

let dialog: Dialog | undefined;
let closeOpen: ((id: string) => void) | undefined;

function make<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

function buildDialog(): Dialog {
  const overlay = make('div', { id: 'change-review-overlay' });
  overlay.hidden = true;
  const section = make('section', {
    id: 'change-review',
    role: 'dialog',
    'aria-modal': 'true',
    'aria-labelledby': 'change-review-title',
    'aria-describedby': 'change-review-detail',
  });
  const header = make('header', { class: 'change-review-header' });
  const kicker = make('p', { class: 'change-review-kicker' });
  bindText(kicker, 'review.kicker');
  const title = make('h2', { id: 'change-review-title' });
  const detail = make('p', { id: 'change-review-detail' });
  const close = make('button', { id: 'change-review-x', type: 'button' }, '✕');
  bindAttribute(close, 'aria-label', 'review.close');
  const headings = make('div', { class: 'change-review-headings' });
  headings.append(kicker, title, detail);
  header.append(headings, close);

  const bar = make('div', { class: 'change-review-summary' });
  const summary = make('span', { id: 'change-review-summary' });
  const legends = make('span', { class: 'change-review-legends' });
  const baseline = make('span', { id: 'change-review-baseline' });
  const current = make('span', { id: 'change-review-current' });
  legends.append(make('span', { class: 'diff-dot remove', 'aria-hidden': 'true' }), baseline, make('span', { class: 'diff-dot add', 'aria-hidden': 'true' }), current);
  bar.append(summary, legends);

  const diff = make('div', { id: 'change-review-diff', tabindex: '0' });
  bindAttribute(diff, 'aria-label', 'review.sourceChanges');
  const actions = make('div', { id: 'change-review-actions' });
  section.append(header, bar, diff, actions);
  overlay.append(section);
  document.body.append(overlay);
  return { overlay, section, title, detail, summary, baseline, current, diff, actions, close };
}

function renderDiff(area: HTMLElement, model: MarkdownReviewModel): void {
  area.replaceChildren();
  if (model.identical) {
    area.append(make('p', { class: 'change-review-empty' }, lookupMessage('review.empty')));
    return;
  }
  let rendered = 0;
  for (const hunk of model.hunks) {
    if (rendered >= RENDERED_LINE_LIMIT) break;
    const section = make('section', { class: 'diff-hunk' });
    section.append(make('div', { class: 'diff-hunk-heading' }, hunk.header));
    for (const line of hunk.lines) {
      if (rendered >= RENDERED_LINE_LIMIT) break;
      const row = make('div', { class: `diff-line ${line.type}` });
      const prefix = line.type === 'add' ? '+' : line.type === 'remove' ? '−' : ' ';
      row.append(
        make('span', { class: 'diff-line-number' }, line.oldLineNumber === null ? '' : String(line.oldLineNumber)),
        make('span', { class: 'diff-line-number' }, line.newLineNumber === null ? '' : String(line.newLineNumber)),
        make('span', { class: 'diff-line-prefix' }, prefix),
        make('code', {}, line.text === '' ? ' ' : line.text),
      );
      if (line.type !== 'equal' && line.inFrontMatter) row.append(make('span', { class: 'frontmatter-badge' }, lookupMessage('review.frontMatter')));
      section.append(row);
      rendered += 1;
    }
    area.append(section);
  }
  if (rendered >= RENDERED_LINE_LIMIT) {
    area.append(make('p', { class: 'change-review-truncated' }, lookupMessage('review.truncated', { count: RENDERED_LINE_LIMIT })));
  }
}

function focusCandidates(section: HTMLElement): HTMLElement[] {
  return [...section.querySelectorAll<HTMLElement>('button, [tabindex="0"]')].filter(
    (node) => !node.hidden && !(node as HTMLButtonElement).disabled && !node.closest('[hidden]'),
  );
}

/**
 * Shows how `current` differs from `baseline`, line by line, and resolves with
 * the chosen action's id, or "cancel" (close button, Escape, or a newer review
 * replacing this one). Without actions it offers "close" and "source". Never rejects.
 */
export function showMarkdownReview(baseline: string, current: string, options: MarkdownReviewOptions = {}): Promise<string> {
  dialog ??= buildDialog();
  const parts = dialog;
  closeOpen?.('cancel');
  const returnFocus = document.activeElement;
  const model = buildMarkdownReview(baseline, current, { contextLines: options.contextLines });
  const actions: readonly ReviewAction[] = options.actions ?? [
    { id: 'close', get label() { return lookupMessage('common.close'); } },
    { id: 'source', get label() { return lookupMessage('review.openSource'); }, primary: true },
  ];

  return new Promise((resolve) => {
    const buttons = actions.map((action) => {
      const button = make('button', { type: 'button', class: ['change-review-action', action.primary ? 'primary' : '', action.danger ? 'danger' : ''].filter(Boolean).join(' ') });
      button.addEventListener('click', () => finish(action.id));
      return button;
    });
    parts.actions.replaceChildren(...buttons);

    const fill = () => {
      parts.title.textContent = options.title ?? lookupMessage('review.title');
      parts.detail.textContent = options.detail ?? lookupMessage('review.detail');
      parts.summary.textContent = reviewSummary(model.counts, model.frontMatterChanged);
      parts.baseline.textContent = options.baselineLabel ?? lookupMessage('workflow.saved');
      parts.current.textContent = options.currentLabel ?? lookupMessage('review.current');
      actions.forEach((action, index) => (buttons[index].textContent = action.label));
      renderDiff(parts.diff, model);
    };

    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        finish('cancel');
        return;
      }
      if (event.key !== 'Tab') return;
      const candidates = focusCandidates(parts.section);
      if (candidates.length === 0) return;
      event.preventDefault();
      const at = candidates.indexOf(document.activeElement as HTMLElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at < 0 ? (event.shiftKey ? candidates.length - 1 : 0) : (at + step + candidates.length) % candidates.length;
      candidates[next].focus();
    };

    const stopLanguage = onLanguageChange(fill);
    const onClose = () => finish('cancel');

    function finish(id: string) {
      if (closeOpen !== finish) return;
      closeOpen = undefined;
      parts.overlay.hidden = true;
      document.removeEventListener('keydown', onKey, true);
      parts.close.removeEventListener('click', onClose);
      stopLanguage();
      if (returnFocus instanceof HTMLElement && returnFocus.isConnected) returnFocus.focus();
      resolve(id);
    }

    closeOpen = finish;
    fill();
    parts.close.addEventListener('click', onClose);
    parts.overlay.hidden = false;
    document.addEventListener('keydown', onKey, true);
    requestAnimationFrame(() => {
      if (closeOpen !== finish) return;
      (buttons.find((_, index) => actions[index].primary) ?? buttons[0])?.focus();
    });
  });
}
