// The find bar (#findbar): finds text in what the user sees. In the visual
// editor and the reading view it marks matches on the page; in the source
// view it hands the search to the source editor.
import { rememberFocus } from '../../core/panel-overlay';
import { bindText } from '../../i18n';
import { clearFindHighlights, findSearchRoot, highlightMatches, installHighlightStyle, nextMatch, previousMatch, type FindPosition } from './highlight-search';
import './find.css';

export type FindDirection = 'reset' | 'next' | 'previous';

export interface FindBarOptions {
  /** True while the source view is shown. */
  isSourceMode(): boolean;
  /** The source editor's own search. */
  searchSource(query: string, direction: FindDirection): FindPosition;
}

export interface FindBar {
  open(): void;
  close(): void;
  isOpen(): boolean;
}

const IDS = ['findbar', 'find-input', 'find-count', 'find-prev', 'find-next', 'find-close'] as const;

function pageElements(doc: Document) {
  const found = IDS.map((id) => {
    const element = doc.getElementById(id);
    if (!element) throw new Error(`The find bar needs the page element #${id}`);
    return element;
  });
  const [bar, input, count, previous, next, close] = found;
  return { bar, input: input as HTMLInputElement, count, previous, next, close };
}

/** Wires the page's find bar (all of its elements must exist) and answers its operations. */
export function createFindBar(options: FindBarOptions, doc: Document = document): FindBar {
  const ui = pageElements(doc);
  installHighlightStyle(doc);
  let open = false;
  // Escape gives the keys back to where they went before Ctrl+F, so the next
  // keys typed reach the document instead of the closed bar.
  let returnFocus: (() => void) | null = null;

  function show(result: FindPosition): void {
    if (!ui.input.value) bindText(ui.count, 'common.empty');
    else if (result.total > 0) bindText(ui.count, 'find.position', { current: result.current, total: result.total });
    else bindText(ui.count, 'find.none');
  }

  // The source view runs its own search; marks are only painted over the
  // visual editor and the reader, and a renewal there updates the count.
  const visualRoot = () => (options.isSourceMode() ? null : findSearchRoot(doc));
  const showRenewed = (position: FindPosition) => {
    if (!options.isSourceMode()) show(position);
  };

  function search(direction: FindDirection = 'reset'): void {
    const query = ui.input.value;
    if (options.isSourceMode()) show(options.searchSource(query, direction));
    else if (direction === 'next') show(nextMatch());
    else if (direction === 'previous') show(previousMatch());
    else show(highlightMatches(query, { root: visualRoot, renewed: showRenewed }));
  }

  function openBar(): void {
    if (!ui.bar.contains(doc.activeElement)) returnFocus = rememberFocus();
    ui.bar.hidden = false;
    open = true;
    ui.input.focus();
    ui.input.select();
    if (ui.input.value) search('reset');
  }

  function closeBar(): void {
    ui.bar.hidden = true;
    open = false;
    bindText(ui.count, 'common.empty');
    clearFindHighlights();
    const focusBack = returnFocus;
    returnFocus = null;
    if (ui.bar.contains(doc.activeElement)) focusBack?.();
  }

  ui.input.addEventListener('input', () => search('reset'));
  ui.input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      search(event.shiftKey ? 'previous' : 'next');
    } else if (event.key === 'Escape') {
      event.preventDefault();
      closeBar();
    }
  });
  ui.next.addEventListener('click', () => search('next'));
  ui.previous.addEventListener('click', () => search('previous'));
  ui.close.addEventListener('click', closeBar);

  return { open: openBar, close: closeBar, isOpen: () => open };
}
