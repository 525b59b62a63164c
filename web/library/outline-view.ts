// The Outline view: one button per heading of the open document.
import { bindText } from '../i18n';
import { scanMarkdownHeadings } from '../render/markdown-blocks';

/** Redraws `container` from the headings of `markdown`; a click reports the heading's index. */
export function drawOutline(container: HTMLElement, markdown: string, onClick: (index: number) => void): void {
  const headings = scanMarkdownHeadings(markdown);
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
