// Whether the visual document ends in a block after which the editor's
// serializer starts writing a final newline only once the document is edited.

const HEADING = /^H[1-6]$/;
const IGNORED = ['prosemirror-virtual-cursor', 'ProseMirror-widget'];

export function endsInTrailingBlock(documentRoot: Element): boolean {
  const children = [...documentRoot.children].filter((child) => !IGNORED.some((name) => child.classList.contains(name)));
  const last = children[children.length - 1];
  if (!last) return false;
  if (last.tagName !== 'P') return !HEADING.test(last.tagName);
  const before = children[children.length - 2];
  // The editor keeps an empty paragraph after a document that ends in any
  // block other than a paragraph or a heading.
  return (last.textContent ?? '') === '' && before !== undefined && before.tagName !== 'P' && !HEADING.test(before.tagName);
}
