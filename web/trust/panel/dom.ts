// Small builders for the panel's elements; texts are bound to message keys
// so that they follow the interface language.
import { el } from '../../core/element';
import { bindText, type BindingValues } from '../../i18n';

export { el };

/** An element whose text is the message `key`. */
export function say<K extends keyof HTMLElementTagNameMap>(tag: K, key: string, values?: BindingValues, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = el(tag, attributes);
  bindText(node, key, values);
  return node;
}

export function button(key: string, onClick: () => unknown, attributes: Record<string, string> = {}): HTMLButtonElement {
  const node = say('button', key, undefined, { type: 'button', ...attributes });
  node.addEventListener('click', () => void onClick());
  return node;
}

/** A read-only text area labelled by `label`. */
export function readOnlyText(label: HTMLElement, text: string, id: string): HTMLElement {
  const area = el('textarea', { id, readonly: '', spellcheck: 'false' });
  area.value = text;
  label.id = `${id}-label`;
  area.setAttribute('aria-labelledby', label.id);
  return el('div', { class: 'st-column' }, label, area);
}

export function labelled(key: string, control: HTMLInputElement | HTMLTextAreaElement, id: string, values?: BindingValues): HTMLElement {
  control.id = id;
  const label = say('label', key, values, { for: id });
  return el('div', { class: 'st-field' }, label, control);
}

export function describedBy(control: HTMLElement, help: HTMLElement, id: string): HTMLElement {
  help.id = id;
  control.setAttribute('aria-describedby', id);
  return help;
}
