// The capture inbox's elements: header, the three forms behind their tabs,
// the queue with its buttons, and the status line. Built anew at each
// opening; every text is bound to the active language.
import { bindAttribute, bindText } from '../i18n';
import { MOBILE_CAPTURE_KINDS, type MobileCaptureKind } from './mobile-capture';

interface FieldSpec {
  name: string;
  label: string;
  maxLength?: number;
  rows?: number;
  placeholder?: string;
}

interface FormSpec {
  heading?: string;
  help: string;
  fields: FieldSpec[];
}

export const CAPTURE_FORMS: Record<MobileCaptureKind, FormSpec> = {
  'quick-note': {
    help: 'capture.noteHelp',
    fields: [
      { name: 'markdown', label: 'capture.note', rows: 7 },
      { name: 'title', label: 'capture.optionalTitle', maxLength: 200 },
      { name: 'targetPath', label: 'capture.targetPath', maxLength: 2000 },
      { name: 'tags', label: 'capture.tags' },
    ],
  },
  'read-later': {
    help: 'capture.readingHelp',
    fields: [
      { name: 'path', label: 'capture.path', maxLength: 2000 },
      { name: 'title', label: 'capture.itemTitle', maxLength: 200 },
      { name: 'markdown', label: 'capture.markdown', rows: 5 },
      { name: 'excerpt', label: 'capture.excerpt', maxLength: 5000 },
    ],
  },
  search: {
    heading: 'capture.searchTitle',
    help: 'capture.searchHelp',
    fields: [
      { name: 'query', label: 'capture.query', maxLength: 1000 },
      { name: 'root', label: 'capture.root', maxLength: 2000 },
      { name: 'filters', label: 'capture.filters', rows: 3, placeholder: '{"tag":"draft"}' },
    ],
  },
};

export type CaptureField = HTMLInputElement | HTMLTextAreaElement;

export interface CaptureDialog {
  overlay: HTMLDivElement;
  dialog: HTMLElement;
  closeButton: HTMLButtonElement;
  badge: HTMLElement;
  tabs: Record<MobileCaptureKind, HTMLButtonElement>;
  forms: Record<MobileCaptureKind, HTMLFormElement>;
  fields: Record<MobileCaptureKind, Record<string, CaptureField>>;
  counts: HTMLElement;
  sendButton: HTMLButtonElement;
  clearButton: HTMLButtonElement;
  list: HTMLUListElement;
  status: HTMLElement;
}

export function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function text<K extends keyof HTMLElementTagNameMap>(tag: K, key: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = element(tag, attributes);
  bindText(node, key);
  return node;
}

function buildForm(kind: MobileCaptureKind, fields: Record<string, CaptureField>): HTMLFormElement {
  const spec = CAPTURE_FORMS[kind];
  const form = element('form', { class: 'brin-capture-form', id: `capture-form-${kind}`, role: 'tabpanel', 'aria-labelledby': `capture-tab-${kind}`, 'data-form': kind, novalidate: '' });
  if (spec.heading) form.append(text('h3', spec.heading));
  form.append(text('p', spec.help, { class: 'brin-capture-help' }));
  for (const field of spec.fields) {
    const id = `capture-${kind}-${field.name}`;
    const control = field.rows ? element('textarea', { rows: String(field.rows) }) : element('input', { type: 'text' });
    control.id = id;
    control.name = field.name;
    if (field.maxLength) control.maxLength = field.maxLength;
    if (field.placeholder) control.placeholder = field.placeholder;
    fields[field.name] = control;
    form.append(text('label', field.label, { for: id }), control);
  }
  form.append(text('button', 'capture.save', { type: 'submit', class: 'brin-capture-save' }));
  return form;
}

export function buildCaptureDialog(): CaptureDialog {
  const overlay = element('div', { class: 'panel-overlay brin-capture-overlay' });
  const dialog = element('section', { class: 'panel-dialog panel-buttons brin-capture-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'capture-title' });

  const header = element('header', { class: 'brin-capture-header' });
  const eyebrow = text('p', 'capture.inbox', { class: 'panel-note brin-capture-eyebrow' });
  const title = text('h2', 'capture.title', { id: 'capture-title' });
  const badge = text('span', 'capture.stored', { class: 'panel-note brin-capture-badge', hidden: '' });
  const closeButton = element('button', { type: 'button', class: 'brin-capture-close' });
  closeButton.textContent = '✕';
  bindAttribute(closeButton, 'aria-label', 'capture.closeCapture');
  bindAttribute(closeButton, 'title', 'capture.close');
  header.append(eyebrow, title, badge, closeButton);

  const tabList = element('div', { class: 'brin-capture-tabs', role: 'tablist' });
  bindAttribute(tabList, 'aria-label', 'capture.type');
  const tabs = {} as CaptureDialog['tabs'];
  const forms = {} as CaptureDialog['forms'];
  const fields = {} as CaptureDialog['fields'];
  for (const kind of MOBILE_CAPTURE_KINDS) {
    tabs[kind] = text('button', `capture.kind.${kind}`, { type: 'button', role: 'tab', id: `capture-tab-${kind}`, 'aria-controls': `capture-form-${kind}`, 'data-kind': kind });
    tabList.append(tabs[kind]);
    fields[kind] = {};
    forms[kind] = buildForm(kind, fields[kind]);
  }

  const queue = element('section', { class: 'brin-capture-queue', 'aria-labelledby': 'capture-queued' });
  const counts = element('p', { class: 'brin-capture-counts' });
  const sendButton = text('button', 'capture.send', { type: 'button', class: 'brin-capture-send' });
  const clearButton = text('button', 'capture.clear', { type: 'button', class: 'brin-capture-clear' });
  const actions = element('div', { class: 'brin-capture-actions' });
  actions.append(sendButton, clearButton);
  const list = element('ul', { class: 'brin-capture-list' });
  list.append(text('li', 'capture.loading', { class: 'brin-capture-empty' }));
  queue.append(text('h3', 'capture.queued', { id: 'capture-queued' }), counts, text('p', 'capture.sendHelp', { class: 'brin-capture-help' }), actions, list);

  const status = text('p', 'capture.initialStatus', { class: 'brin-capture-status', id: 'capture-status', role: 'status', 'aria-live': 'polite', 'data-kind': '' });

  dialog.append(header, tabList, ...Object.values(forms), queue, status);
  overlay.append(dialog);
  return { overlay, dialog, closeButton, badge, tabs, forms, fields, counts, sendButton, clearButton, list, status };
}
