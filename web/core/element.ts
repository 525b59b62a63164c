// Building an element in one call: tag, attributes and children.

export type ElementChild = Node | string | null | undefined | false;

/** A new `tag` element with `attributes` set and the truthy `children` appended. */
export function el<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, ...children: ElementChild[]): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  for (const child of children) if (child) node.append(child);
  return node;
}
