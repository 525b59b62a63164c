// The Links view: the notes that link to a chosen note.
import { lookupMessage } from '../../i18n';
import { button, el, select, setStatus } from '../dom';
import { failureText } from '../failures';
import { bareDocument, type Backlink, type IndexDocument } from '../index-types';
import { noteChoices } from '../note-row';
import type { PanelContext } from '../panel-context';
import { RESULT_LIMIT } from './notes-view';

let linksNumber = 0;

/** The scanned source of a backlink, or one built from the backlink's own fields. */
function sourceDocument(context: PanelContext, link: Backlink, target: IndexDocument): IndexDocument {
  const scanned = context.index?.documents.find((document) => document.path === link.sourcePath);
  if (scanned) return scanned;
  return bareDocument({
    root: target.root,
    path: link.sourcePath,
    relativePath: link.sourceRelativePath,
    name: link.sourceRelativePath.split('/').pop() ?? link.sourcePath,
    title: link.sourceTitle,
  });
}

export function drawLinksView(context: PanelContext): HTMLElement[] {
  const token = context.drawing;
  const documents = context.index?.documents ?? [];
  const choice = select('knowledge.backlinkTarget', noteChoices(documents), context.selected?.path);
  const refresh = button({ key: 'knowledge.refresh' }, () => void showLinks());
  const status = el('p', { className: 'sk-status', attrs: { role: 'status' } });
  const list = el('ul', { className: 'sk-list' });

  async function showLinks(): Promise<void> {
    const number = ++linksNumber;
    const current = () => number === linksNumber && context.isCurrent(token);
    list.replaceChildren();
    const target = documents.find((document) => document.path === choice.value) ?? documents[0] ?? null;
    context.selected = target;
    if (!target || !context.roots.length) {
      setStatus(status, lookupMessage('knowledge.chooseBacklink'));
      return;
    }
    setStatus(status, lookupMessage('knowledge.following'));
    try {
      const answer = (await context.call('workspaceBacklinks', context.roots, target.path, RESULT_LIMIT)) as { backlinks?: Backlink[]; totalMatches?: number };
      if (!current()) return;
      const links = Array.isArray(answer?.backlinks) ? answer.backlinks : [];
      if (!links.length) {
        setStatus(status, lookupMessage('knowledge.noBacklinks'));
        return;
      }
      setStatus(status, lookupMessage('knowledge.linksCount', { count: answer.totalMatches ?? links.length }));
      list.replaceChildren(
        ...links.map((link) =>
          context.noteRow(sourceDocument(context, link, target), {
            line: link.line,
            location: lookupMessage('knowledge.linkLocation', { path: link.sourceRelativePath, line: link.line, kind: link.kind }),
          }),
        ),
      );
    } catch (error) {
      if (current()) setStatus(status, failureText(error), true);
    }
  }

  choice.addEventListener('change', () => void showLinks());
  void showLinks();
  return [el('div', { className: 'sk-toolbar' }, [choice, refresh]), status, list];
}
