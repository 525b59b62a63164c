// One note in a list (Notes, Links, Bookmarks): the note's button that opens
// it, a bookmark star and "+ Board".
import { lookupMessage } from '../i18n';
import { button, el, setStatus } from './dom';
import type { IndexDocument } from './index-types';
import type { PanelContext } from './panel-context';
import { fileNameOf, MAX_BOOKMARKS, withCard } from './state';

export const noteName = (document: IndexDocument): string => document.title?.trim() || document.name || fileNameOf(document.path);

/** The notes as a choice's options: each by its name, followed by its path when another note has the same name. */
export function noteChoices(documents: readonly IndexDocument[]): [string, string][] {
  const named = new Map<string, number>();
  for (const document of documents) named.set(noteName(document), (named.get(noteName(document)) ?? 0) + 1);
  return documents.map((document) => {
    const name = noteName(document);
    return [document.path, named.get(name)! > 1 ? `${name} — ${document.relativePath || document.path}` : name];
  });
}

export function noteRow(context: PanelContext, document: IndexDocument, options: { line?: number; location?: string } = {}): HTMLElement {
  const name = noteName(document);
  const chips = (document.tags ?? []).slice(0, 5).map((tag) => el('span', { className: 'sk-chip', text: `#${tag}` }));
  const open = button({ className: 'sk-note-open', keyAttrs: { 'aria-label': ['knowledge.openNamed', { name }] } }, () => context.openFile(document.path, options.line));
  open.append(
    el('strong', { className: 'sk-note-title', text: name }),
    el('span', { className: 'sk-note-path', text: options.location ?? document.relativePath ?? document.path }),
    el('span', { className: 'sk-chips' }, chips),
  );

  const marked = context.state.bookmarks.includes(document.path);
  const star = button(
    { className: 'sk-star', text: marked ? '★' : '☆', keyAttrs: { 'aria-label': marked ? 'knowledge.removeBookmark' : 'knowledge.bookmark' }, attrs: { 'aria-pressed': String(marked) } },
    async () => {
      const adding = !context.state.bookmarks.includes(document.path);
      if (adding && context.state.bookmarks.length >= MAX_BOOKMARKS) {
        setStatus(context.statusLine(), lookupMessage('knowledge.bookmarksFull', { max: MAX_BOOKMARKS }), true);
        return;
      }
      const changed = await context.change((state) => {
        const bookmarks = state.bookmarks.includes(document.path)
          ? state.bookmarks.filter((path) => path !== document.path)
          : [...state.bookmarks, document.path].slice(0, MAX_BOOKMARKS);
        return { ...state, bookmarks };
      });
      if (changed) context.render();
    },
  );
  const board = button({ className: 'sk-add-board', key: 'knowledge.addBoard', keyAttrs: { 'aria-label': ['knowledge.addNamed', { name }] } }, async () => {
    const added = await context.change((state) => withCard(state, { path: document.path, title: name }));
    if (added) context.setView('board');
  });
  return el('li', { className: 'sk-note' }, [open, el('span', { className: 'sk-note-actions' }, [star, board])]);
}
