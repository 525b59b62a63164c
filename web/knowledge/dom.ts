// Small element builders. Text always enters as text, never as markup.
import { bindAttribute, bindText, type BindingValues } from '../i18n';

export interface ElementSpec {
  className?: string;
  /** Outside text (titles, paths, tags), set as text. */
  text?: string;
  /** A catalog key bound as the element's text. */
  key?: string;
  values?: BindingValues;
  attrs?: Record<string, string>;
  /** Attributes bound to catalog keys. */
  keyAttrs?: Record<string, string | [string, BindingValues]>;
}

export function el<K extends keyof HTMLElementTagNameMap>(tag: K, spec: ElementSpec = {}, children: Node[] = []): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (spec.className) element.className = spec.className;
  if (spec.text !== undefined) element.textContent = spec.text;
  if (spec.key) bindText(element, spec.key, spec.values);
  for (const [name, value] of Object.entries(spec.attrs ?? {})) element.setAttribute(name, value);
  for (const [name, key] of Object.entries(spec.keyAttrs ?? {})) {
    if (Array.isArray(key)) bindAttribute(element, name, key[0], key[1]);
    else bindAttribute(element, name, key);
  }
  element.append(...children);
  return element;
}

export function button(spec: ElementSpec, onClick: (event: MouseEvent) => unknown): HTMLButtonElement {
  const element = el('button', spec);
  element.type = 'button';
  element.addEventListener('click', onClick);
  return element;
}

/** A labelled choice of `options` ([value, text] pairs; texts as outside text). */
export function select(label: string, options: Array<[string, string]>, value = ''): HTMLSelectElement {
  const element = el('select', { className: 'sk-field', keyAttrs: { 'aria-label': label } });
  setOptions(element, options, value);
  return element;
}

/** Replaces a choice's options, choosing `value` when one of them has it. */
export function setOptions(element: HTMLSelectElement, options: Array<[string, string]>, value = ''): void {
  element.replaceChildren(...options.map(([optionValue, optionText]) => el('option', { text: optionText, attrs: { value: optionValue } })));
  if (options.some(([optionValue]) => optionValue === value)) element.value = value;
}

/** A field with a visible label above it. */
export function labelled(labelKey: string, control: HTMLElement): HTMLLabelElement {
  return el('label', { className: 'sk-label' }, [el('span', { key: labelKey }), control]);
}

/** Writes `text` into a status line, in red when it tells of a failure. */
export function setStatus(line: HTMLElement | null | undefined, text: string, failure = false): void {
  if (!line) return;
  line.textContent = text;
  line.classList.toggle('sk-error', failure);
}

/**
 * Settles once what was just drawn has been painted: after the next frame,
 * in a task of its own. A page that draws no frames (a hidden tab) settles
 * after a tenth of a second.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}
