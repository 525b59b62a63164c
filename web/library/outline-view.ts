// The Outline view: one button per heading of the open document.
import { bindText } from '../i18n';
import type { MarkdownHeading } from '../render/markdown-blocks';
import { scanHeadingsAway } from '../render/headings-away';

/** The latest drawing asked of each outline: an earlier scan still under way is not shown. */
const latest = new WeakMap<HTMLElement, object>();

/**
 * Redraws `container` from the headings of `markdown`; a click reports the
 * heading's index. A long text's headings are scanned in a worker, and the
 * outline is redrawn when they come, unless another drawing was asked since.
 */
export function drawOutline(container: HTMLElement, markdown: string, onClick: (index: number) => void): void {
  const drawing = {};
  latest.set(container, drawing);
  const scanned = scanHeadingsAway(markdown);
  if (Array.isArray(scanned)) return show(container, scanned, onClick);
  void scanned.then((headings) => {
    if (latest.get(container) === drawing) show(container, headings, onClick);
  });
}

function show(container: HTMLElement, headings: MarkdownHeading[], onClick: (index: number) => void): void {
  if (headings.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'outline-empty';
    bindText(empty, 'sidebar.noHeadings');
    container.replaceChildren(empty);
    return;
  }
  container.replaceChildren(
    ...headings.map((heading, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = `outline-item level-${heading.level}`;
      button.textContent = heading.text;
      button.addEventListener('click', () => onClick(index));
      return button;
    }),
  );
}
