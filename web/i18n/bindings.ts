// Bindings of element texts and attributes to message keys, rendered again
// whenever the interface language changes. Elements are held weakly.
import type { MessageValues } from './translator';

/** Values of a bound message: fixed, or computed at every render. */
export type BindingValues = MessageValues | (() => MessageValues);

interface I18nBinding {
  readonly element: WeakRef<Element>;
  /** `textContent` for the element's text, else an attribute name. */
  readonly attribute: string;
  key: string;
  values?: BindingValues;
}

/** The `data-i18n` marker kinds, in the order they are applied. */
const MARKER_KINDS = ['text', 'title', 'aria-label', 'aria-description', 'placeholder', 'alt', 'content'] as const;

export interface BindingStore {
  bind(element: Element | null | undefined, attribute: string, key: string, values?: BindingValues): void;
  applyAttributes(root: Element): void;
  release(root: Element): void;
  /** Renders every binding again, detached elements included, and drops those whose element was collected. */
  renderAll(): void;
}

export function createBindingStore(lookup: (key: string, values?: MessageValues) => string): BindingStore {
  const bindings = new Set<I18nBinding>();
  const byElement = new WeakMap<Element, Map<string, I18nBinding>>();

  function render(binding: I18nBinding, element: Element): void {
    const values = typeof binding.values === 'function' ? binding.values() : binding.values;
    const text = lookup(binding.key, values);
    if (binding.attribute === 'textContent') element.textContent = text;
    else element.setAttribute(binding.attribute, text);
  }

  function forget(binding: I18nBinding, element: Element | undefined): void {
    bindings.delete(binding);
    if (element) byElement.delete(element);
  }

  function bind(element: Element | null | undefined, attribute: string, key: string, values?: BindingValues): void {
    if (!element) throw new Error(`Missing UI element for ${key}`);
    let perAttribute = byElement.get(element);
    if (!perAttribute) {
      perAttribute = new Map();
      byElement.set(element, perAttribute);
    }
    let binding = perAttribute.get(attribute);
    if (!binding) {
      binding = { element: new WeakRef(element), attribute, key };
      perAttribute.set(attribute, binding);
    }
    binding.key = key;
    binding.values = values;
    bindings.add(binding);
    render(binding, element);
  }

  return {
    bind,
    applyAttributes(root) {
      for (const kind of MARKER_KINDS) {
        const marker = kind === 'text' ? 'data-i18n' : `data-i18n-${kind}`;
        const attribute = kind === 'text' ? 'textContent' : kind;
        const marked = [...(root.hasAttribute(marker) ? [root] : []), ...root.querySelectorAll(`[${marker}]`)];
        for (const element of marked) bind(element, attribute, element.getAttribute(marker) ?? '');
      }
    },
    release(root) {
      for (const binding of bindings) {
        const element = binding.element.deref();
        if (!element || element === root || root.contains(element)) forget(binding, element);
      }
    },
    renderAll() {
      // A detached element is still relabelled: a closed panel is kept
      // out of the document and shown again later. Elements gone for good
      // are dropped once collected.
      for (const binding of bindings) {
        const element = binding.element.deref();
        if (!element) forget(binding, element);
        else render(binding, element);
      }
    },
  };
}
