// The typography dialog: three typeface buttons and three sliders. Every
// change is applied and saved at once; closing undoes nothing.

import { isCovered, overlayShown, type OverlayEntry } from '../core/overlay-layers';
import { rememberFocus } from '../core/panel-overlay';
import { applyI18nAttributes, bindAttribute, bindText } from '../i18n';
import { registerAppearanceCatalog } from './appearance-catalog';
import { TYPOGRAPHY_DEFAULTS, TYPOGRAPHY_RANGES, applyTypography, normalizeTypography, type TypographyFamily, type TypographySettings } from './typography';
import '../core/panel-dialog.css';
import './typography.css';

export interface TypographyPanelOptions {
  initialValue?: unknown;
  onChange?: (value: TypographySettings) => void;
}

export interface TypographyPanel {
  open(): Promise<void>;
  close(): void;
  apply(patch: Partial<TypographySettings>): void;
  readonly value: TypographySettings;
}

const FAMILIES: TypographyFamily[] = ['sans', 'serif', 'mono'];
const SLIDERS = ['size', 'lineHeight', 'width'] as const;
type SliderField = (typeof SLIDERS)[number];

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function buildDialog() {
  const overlay = element('div', { id: 'typography-overlay', class: 'brin-typography-overlay', hidden: '' });
  const panel = element('div', { id: 'typography-panel', class: 'panel-dialog brin-typography-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'typography-title' });

  const header = element('header', { class: 'brin-typography-header' });
  const eyebrow = element('p', { class: 'brin-typography-eyebrow', 'data-i18n': 'appearance.readingPreferences' });
  const title = element('h2', { id: 'typography-title', 'data-i18n': 'appearance.typography' });
  const closeButton = element('button', { type: 'button', class: 'brin-typography-close', 'data-i18n-aria-label': 'appearance.closeTypography' });
  closeButton.textContent = '✕';
  header.append(eyebrow, title, closeButton);

  const typefaceRow = element('div', { class: 'brin-typography-row' });
  const typefaceLabel = element('span', { id: 'typography-typeface-label', 'data-i18n': 'appearance.typeface' });
  const group = element('div', { class: 'brin-typography-families', role: 'group', 'data-i18n-aria-label': 'appearance.documentTypeface' });
  const familyButtons = FAMILIES.map((family) => {
    const button = element('button', { type: 'button', 'data-family': family, 'aria-pressed': 'false', 'data-i18n': `appearance.family.${family}` });
    group.append(button);
    return button;
  });
  typefaceRow.append(typefaceLabel, group);

  const sliders = {} as Record<SliderField, { input: HTMLInputElement; output: HTMLOutputElement }>;
  const sliderRows = SLIDERS.map((field) => {
    const { min, max, step } = TYPOGRAPHY_RANGES[field];
    const row = element('div', { class: 'brin-typography-row' });
    const id = `typography-${field}`;
    const label = element('label', { for: id, 'data-i18n': `appearance.${field}` });
    const input = element('input', { id, type: 'range', min: String(min), max: String(max), step: String(step), 'data-i18n-aria-label': `appearance.${field}` });
    const output = element('output', { for: id });
    row.append(label, input, output);
    sliders[field] = { input, output };
    return row;
  });

  const footer = element('footer', { class: 'brin-typography-footer' });
  const reset = element('button', { type: 'button', class: 'brin-typography-reset', 'data-i18n': 'appearance.reset' });
  const done = element('button', { type: 'button', class: 'brin-typography-done', 'data-i18n': 'appearance.done' });
  footer.append(reset, done);

  panel.append(header, typefaceRow, ...sliderRows, footer);
  overlay.append(panel);
  return { overlay, panel, closeButton, familyButtons, sliders, reset, done };
}

/** Applies `initialValue` at once; the dialog itself is built hidden. */
export function createTypographyPanel(options: TypographyPanelOptions = {}): TypographyPanel {
  let current = applyTypography(options.initialValue);
  const dom = buildDialog();
  document.body.append(dom.overlay);
  let returnFocus: (() => void) | null = null;
  let release: (() => void) | null = null;

  const isOpen = () => !dom.overlay.hidden;
  // Recorded while open, so overlays at its level or below (the find bar
  // among them) stay shut.
  const overlayEntry: OverlayEntry = { kind: 'typography', isShown: () => dom.overlay.isConnected && isOpen() };

  function refresh() {
    if (!isOpen()) return;
    for (const button of dom.familyButtons) {
      button.setAttribute('aria-pressed', String(button.dataset.family === current.family));
    }
    for (const field of SLIDERS) {
      const { input, output } = dom.sliders[field];
      input.value = String(current[field]);
      bindText(output, `appearance.value.${field}`, () => ({ value: current[field] }));
      bindAttribute(input, 'aria-valuetext', `appearance.value.${field}`, () => ({ value: current[field] }));
    }
  }

  function apply(patch: Partial<TypographySettings>) {
    current = applyTypography(normalizeTypography({ ...current, ...patch }));
    refresh();
    options.onChange?.({ ...current });
  }

  function close() {
    if (!isOpen()) return;
    dom.overlay.hidden = true;
    release?.();
    release = null;
    returnFocus?.();
    returnFocus = null;
  }

  async function open() {
    await registerAppearanceCatalog();
    if (isOpen()) return;
    returnFocus = rememberFocus();
    dom.overlay.hidden = false;
    release = overlayShown(overlayEntry);
    applyI18nAttributes(dom.overlay);
    refresh();
    dom.closeButton.focus();
  }

  for (const button of dom.familyButtons) {
    button.addEventListener('click', () => apply({ family: button.dataset.family as TypographyFamily }));
  }
  for (const field of SLIDERS) {
    dom.sliders[field].input.addEventListener('input', (event) => {
      apply({ [field]: Number((event.target as HTMLInputElement).value) });
    });
  }
  dom.reset.addEventListener('click', () => apply({ ...TYPOGRAPHY_DEFAULTS }));
  dom.done.addEventListener('click', close);
  dom.closeButton.addEventListener('click', close);
  dom.overlay.addEventListener('click', (event) => {
    if (event.target === dom.overlay) close();
  });
  dom.overlay.addEventListener('keydown', (event) => {
    if (isCovered(overlayEntry)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== 'Tab') return;
    const focusable = [...dom.panel.querySelectorAll<HTMLElement>('button, input')];
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    } else if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    }
  });

  return {
    open,
    close,
    apply,
    get value() {
      return { ...current };
    },
  };
}
