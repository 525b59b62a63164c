// One content block of an article as page elements. Texts go in as text,
// never as markup.

import { lookupMessage } from '../i18n';
import type { HelpBlock } from './build-manual';

function make<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

/**
 * The element of `block`; null for a type it does not know. `open` is called
 * with an article id when a topic card is pressed.
 */
export function renderHelpBlock(block: HelpBlock, open: (article: string) => void): HTMLElement | null {
  switch (block.type) {
    case 'p':
      return make('p', undefined, block.text);
    case 'heading': {
      const heading = make('h2', undefined, block.text);
      heading.id = `help-section-${block.id}`;
      heading.tabIndex = -1;
      return heading;
    }
    case 'code': {
      const pre = make('pre', 'help-code');
      pre.append(make('code', undefined, block.text));
      return pre;
    }
    case 'note': {
      const aside = make('aside', 'help-note');
      aside.dataset.tone = block.tone ?? 'info';
      aside.append(make('strong', undefined, block.title), make('p', undefined, block.text));
      return aside;
    }
    case 'list': {
      const list = make(block.ordered ? 'ol' : 'ul', 'help-list');
      for (const item of block.items) list.append(make('li', undefined, item));
      return list;
    }
    case 'shortcuts': {
      const table = make('table', 'help-shortcuts');
      table.append(make('caption', 'visually-hidden', lookupMessage('help.shortcuts')));
      const body = make('tbody');
      for (const [label, keys] of block.rows) {
        const row = make('tr');
        const header = make('th', undefined, label);
        header.scope = 'row';
        const cell = make('td');
        cell.append(make('kbd', undefined, keys));
        row.append(header, cell);
        body.append(row);
      }
      table.append(body);
      return table;
    }
    case 'topics': {
      const grid = make('div', 'help-topic-grid');
      for (const item of block.items) {
        const card = make('button', 'help-topic');
        card.type = 'button';
        card.dataset.helpArticle = item.id;
        card.dataset.helpFocus = `topic-${item.id}`;
        card.append(make('strong', undefined, item.title), make('span', undefined, item.text), make('small', undefined, item.meta));
        card.addEventListener('click', () => open(item.id));
        grid.append(card);
      }
      return grid;
    }
    default:
      return null;
  }
}
