// The Notes view: a query form, the saved searches and the matching notes.
import { lookupMessage } from '../../i18n';
import { afterPaint, button, el, select, setStatus } from '../dom';
import { failureText, KnowledgeError } from '../failures';
import { indexDocuments } from '../index-types';
import type { PanelContext } from '../panel-context';
import { mergeRows } from '../row-merge';
import { buildKnowledgeQuery, type KnowledgeQuery } from '../state';

/** Notes a query or backlinks request asks for at most. */
export const RESULT_LIMIT = 300;
/** Notes asked for first: more than a tall window shows. */
export const FIRST_ROWS = 50;
/** Rows drawn between two paints while the rest of a long list is added. */
const ROWS_PER_STEP = 60;

interface QueryAnswer {
  totalMatches?: number;
  indexTruncated?: boolean;
}

let searchNumber = 0;

/** The name offered for a new saved search. */
export function defaultSearchName(query: KnowledgeQuery): string {
  return query.text || query.tags.join(', ') || query.properties[0]?.key || lookupMessage('knowledge.savedSearch');
}

export function drawNotesView(context: PanelContext): HTMLElement[] {
  const token = context.drawing;
  const rootChoice = select('knowledge.searchFolder', [['', lookupMessage('knowledge.allFolders')], ...context.roots.map((root): [string, string] => [root, root])]);
  const text = el('input', { className: 'sk-field sk-grow', attrs: { type: 'search' }, keyAttrs: { placeholder: 'knowledge.searchPlaceholder', 'aria-label': 'knowledge.searchNotes' } });
  const tags = el('input', { className: 'sk-field', keyAttrs: { placeholder: 'knowledge.tagsPlaceholder', 'aria-label': 'knowledge.filterTags' } });
  const property = el('input', { className: 'sk-field', keyAttrs: { placeholder: 'knowledge.propertyPlaceholder', 'aria-label': 'knowledge.filterProperty' } });
  const match = select('knowledge.filterMatching', [['all', lookupMessage('knowledge.matchAll')], ['any', lookupMessage('knowledge.matchAny')]], 'all');
  const find = el('button', { className: 'sk-primary', key: 'knowledge.find', attrs: { type: 'submit' } });
  const save = button({ key: 'knowledge.saveSearch' }, () => askName());
  const form = el('form', { className: 'sk-form' }, [rootChoice, text, tags, property, match, find, save]);
  const nameField = el('input', { className: 'sk-field sk-grow', keyAttrs: { 'aria-label': 'knowledge.nameSearch', placeholder: 'knowledge.nameSearch' } });
  const naming = el('form', { className: 'sk-form sk-naming' }, [
    nameField,
    el('button', { className: 'sk-primary', key: 'knowledge.saveNamedSearch', attrs: { type: 'submit' } }),
    button({ key: 'knowledge.cancelNaming' }, () => endNaming()),
  ]);
  naming.hidden = true;
  const saved = el('ul', { className: 'sk-saved' });
  const status = el('p', { className: 'sk-status', attrs: { role: 'status' } });
  const results = el('ul', { className: 'sk-list' });

  const formQuery = () => buildKnowledgeQuery({ root: rootChoice.value, text: text.value, tags: tags.value, property: property.value, match: match.value });

  async function search(): Promise<void> {
    const number = ++searchNumber;
    const current = () => number === searchNumber && context.isCurrent(token);
    results.replaceChildren();
    if (!context.roots.length) {
      setStatus(status, lookupMessage('knowledge.chooseFolder'));
      context.rowsDrawn();
      return;
    }
    setStatus(status, lookupMessage('knowledge.finding'));
    try {
      const query = formQuery();
      if (query.root && !context.roots.includes(query.root)) throw new KnowledgeError('missingSearchRoot');
      const roots = query.root ? [query.root] : context.roots;
      const ask = async (limit: number) => (await context.call('queryWorkspaceIndex', roots, query, limit)) as QueryAnswer;
      // The rows on screen first, from a short answer; the rest follows
      // once they are painted.
      const first = await ask(FIRST_ROWS);
      if (!current()) return;
      const shown = indexDocuments(first);
      results.replaceChildren(...shown.map((document) => context.noteRow(document)));
      showCount(first, shown.length);
      context.rowsDrawn();
      if (shown.length < FIRST_ROWS || (first?.totalMatches ?? 0) <= shown.length) return;
      await afterPaint();
      if (!current()) return;
      const full = await ask(RESULT_LIMIT);
      if (!current()) return;
      const documents = indexDocuments(full);
      const { kept, added } = mergeRows(shown, documents);
      while (results.children.length > kept) results.lastElementChild!.remove();
      for (let start = 0; start < added.length; start += ROWS_PER_STEP) {
        if (start > 0) await afterPaint();
        if (!current()) return;
        results.append(...added.slice(start, start + ROWS_PER_STEP).map((document) => context.noteRow(document)));
      }
      showCount(full, documents.length);
    } catch (error) {
      if (current()) setStatus(status, failureText(error), true);
    } finally {
      context.rowsDrawn();
    }
  }

  function showCount(answer: QueryAnswer, shown: number): void {
    if (!shown) {
      setStatus(status, lookupMessage('knowledge.noMatches'));
      return;
    }
    const count = lookupMessage('knowledge.notesCount', { count: answer?.totalMatches ?? shown });
    setStatus(status, answer?.indexTruncated ? `${count} · ${lookupMessage('knowledge.limited')}` : count);
  }

  /** Asks for the new saved search's name in the panel itself, below the form. */
  function askName(): void {
    nameField.value = defaultSearchName(formQuery());
    naming.hidden = false;
    nameField.select();
    nameField.focus();
  }

  function endNaming(): void {
    naming.hidden = true;
    save.focus();
  }

  /** Saves the form's query under the typed name; the form keeps its filter. */
  async function saveCurrent(): Promise<void> {
    const name = nameField.value;
    if (!name.trim()) {
      nameField.focus();
      return;
    }
    try {
      await context.saveSearch({ name, query: formQuery() });
      if (!context.isCurrent(token)) return;
      drawSaved();
      endNaming();
    } catch (error) {
      if (context.isCurrent(token)) setStatus(status, failureText(error), true);
    }
  }

  function fill(query: KnowledgeQuery): void {
    const root = query.root ?? '';
    if (root && ![...rootChoice.options].some((option) => option.value === root)) rootChoice.append(el('option', { text: root, attrs: { value: root } }));
    rootChoice.value = root;
    text.value = query.text ?? '';
    tags.value = query.tags.join(', ');
    const filter = query.properties[0];
    property.value = filter ? (filter.value ? `${filter.key}: ${filter.value}` : filter.key) : '';
    match.value = query.matchAll ? 'all' : 'any';
  }

  function drawSaved(): void {
    saved.replaceChildren(
      ...context.state.savedSearches.map((entry) => {
        const run = button({ className: 'sk-saved-run', text: entry.name }, () => {
          fill(entry.query);
          void search();
        });
        const remove = button({ className: 'sk-saved-remove', text: '×', keyAttrs: { 'aria-label': ['knowledge.deleteSearch', { name: entry.name }] } }, async () => {
          const removed = await context.change((state) => ({ ...state, savedSearches: state.savedSearches.filter((search) => search.id !== entry.id) }), status);
          if (removed && context.isCurrent(token)) drawSaved();
        });
        return el('li', { className: 'sk-saved-entry' }, [run, remove]);
      }),
    );
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    void search();
  });
  naming.addEventListener('submit', (event) => {
    event.preventDefault();
    void saveCurrent();
  });
  naming.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    // Escape closes the naming row, not the panel.
    event.preventDefault();
    event.stopPropagation();
    endNaming();
  });
  drawSaved();
  void search();
  return [form, naming, saved, status, results];
}
