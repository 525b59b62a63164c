// The extensions dialog's fixed elements: header, the install card with its
// developer section, the review card, the installed list, the actions list
// and the footer with the status line. Built anew at each opening; every
// fixed text is bound to the active language.
import { OVERLAY_LEVELS } from '../../core';
import { bindAttribute, bindText } from '../../i18n';

export interface ExtensionsDialog {
  backdrop: HTMLDivElement;
  dialog: HTMLElement;
  closeButton: HTMLButtonElement;
  packageInput: HTMLInputElement;
  developer: HTMLDetailsElement;
  manifest: HTMLTextAreaElement;
  reviewDeveloperButton: HTMLButtonElement;
  review: HTMLElement;
  installed: HTMLElement;
  actions: HTMLElement;
  refreshButton: HTMLButtonElement;
  status: HTMLElement;
  footerClose: HTMLButtonElement;
}

/** Accepted by the package choosers. */
export const PACKAGE_TYPES = '.brindlemar-extension,application/json,.json';

export function element<K extends keyof HTMLElementTagNameMap>(tag: K, className = '', attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

/** An element whose text follows the language. */
export function textOf<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, key: string, values?: Record<string, string>): HTMLElementTagNameMap[K] {
  const node = element(tag, className);
  bindText(node, key, values);
  return node;
}

/** A section of a column: its heading, its note and its body. */
function section(title: string, note: string, body: HTMLElement, extra?: HTMLElement): HTMLElement {
  const part = element('section', 'xp-section');
  const head = element('div', 'xp-section-head');
  head.append(textOf('h3', 'xp-section-title', title));
  if (extra) head.append(extra);
  part.append(head, textOf('p', 'xp-note', note), body);
  return part;
}

export function buildExtensionsDialog(): ExtensionsDialog {
  const backdrop = element('div', 'panel-overlay xp-backdrop');
  backdrop.style.zIndex = String(OVERLAY_LEVELS.panel);
  const dialog = element('section', 'panel-dialog panel-buttons xp-dialog', { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'xp-title' });

  const header = element('header', 'xp-header');
  const titles = element('div', 'xp-titles');
  const title = textOf('h2', 'xp-title', 'extensions.title');
  title.id = 'xp-title';
  titles.append(textOf('p', 'xp-eyebrow', 'extensions.eyebrow'), title);
  const closeButton = element('button', 'xp-close', { type: 'button' });
  closeButton.textContent = '×';
  bindAttribute(closeButton, 'aria-label', 'extensions.close');
  bindAttribute(closeButton, 'title', 'extensions.close');
  header.append(titles, closeButton);

  // Install card: a package from the device, or a pasted manifest.
  const install = element('div', 'xp-install');
  const chooser = element('label', 'xp-button xp-file panel-button');
  const packageInput = element('input', 'xp-file-input', { type: 'file', accept: PACKAGE_TYPES });
  chooser.append(textOf('span', 'xp-file-label', 'extensions.choose'), packageInput);
  const developer = element('details', 'xp-developer');
  const summary = textOf('summary', 'xp-developer-summary', 'extensions.developer');
  const manifestLabel = element('label', 'xp-manifest-label');
  const manifest = element('textarea', 'xp-manifest', { rows: '6', spellcheck: 'false' });
  manifestLabel.append(textOf('span', '', 'extensions.manifest'), manifest);
  const reviewDeveloperButton = textOf('button', 'xp-button', 'extensions.reviewDeveloper');
  reviewDeveloperButton.type = 'button';
  developer.append(summary, textOf('p', 'xp-note', 'extensions.developerNote'), manifestLabel, reviewDeveloperButton);
  install.append(chooser, developer);

  const review = element('div', 'xp-review', { tabindex: '-1' });

  const installed = element('div', 'xp-installed');
  const actions = element('div', 'xp-actions');
  const refreshButton = textOf('button', 'xp-button', 'extensions.refresh');
  refreshButton.type = 'button';

  const columns = element('div', 'xp-columns');
  const left = element('div', 'xp-column');
  left.append(section('extensions.installTitle', 'extensions.installNote', install), review);
  const right = element('div', 'xp-column');
  right.append(section('extensions.installedTitle', 'extensions.installedNote', installed), section('extensions.actionsTitle', 'extensions.actionsNote', actions, refreshButton));
  columns.append(left, right);

  const footer = element('footer', 'xp-footer');
  const status = element('p', 'xp-status', { role: 'status', 'aria-live': 'polite' });
  const footerClose = textOf('button', 'xp-button', 'common.close');
  footerClose.type = 'button';
  footer.append(status, footerClose);

  dialog.append(header, columns, footer);
  backdrop.append(dialog);
  return { backdrop, dialog, closeButton, packageInput, developer, manifest, reviewDeveloperButton, review, installed, actions, refreshButton, status, footerClose };
}

/**
 * The controls Tab reaches: visible and enabled buttons, text areas, inputs
 * and summaries; the contents of a closed section are left out.
 */
export function tabbableControls(dialog: HTMLElement): HTMLElement[] {
  const controls = dialog.querySelectorAll<HTMLElement>('button, textarea, input, summary');
  return [...controls].filter((control) => {
    if ((control as HTMLButtonElement).disabled || control.closest('[hidden]')) return false;
    const closed = control.closest('details:not([open])');
    return !closed || (control.parentElement === closed && control.tagName === 'SUMMARY');
  });
}
