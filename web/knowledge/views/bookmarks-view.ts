// The Bookmarks view: the scanned notes that are bookmarked, in scan order.
import { lookupMessage } from '../../i18n';
import { el } from '../dom';
import type { PanelContext } from '../panel-context';

export function drawBookmarksView(context: PanelContext): HTMLElement[] {
  const marked = new Set(context.state.bookmarks);
  const documents = (context.index?.documents ?? []).filter((document) => marked.has(document.path));
  const status = el('p', {
    className: 'sk-status',
    text: documents.length ? lookupMessage('knowledge.bookmarksCount', { count: documents.length }) : lookupMessage('knowledge.bookmarkHint'),
  });
  return [status, el('ul', { className: 'sk-list' }, documents.map((document) => context.noteRow(document)))];
}
