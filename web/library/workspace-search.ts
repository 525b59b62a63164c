// The Search view: a debounced full-text search of the open folder whose
// late answers (older query, other folder) are dropped.
import { baseName, createGenerationGuard } from '../core';
import { bindText } from '../i18n';
import { searchResultLocation, type SearchHit, type SearchLocation } from './search-location';

/** Quiet time after the last keystroke before a search is sent. */
export const SEARCH_DELAY_MS = 180;
/** Most hits asked of the host. */
export const SEARCH_LIMIT = 80;
const MIN_QUERY_LENGTH = 2;

export interface WorkspaceSearchOptions {
  input: HTMLInputElement;
  meta: HTMLElement;
  results: HTMLElement;
  folder(): string | null;
  search(folder: string, query: string, limit: number): Promise<unknown>;
  /** A hit was clicked. */
  onOpen(path: string, location: SearchLocation): void;
}

export interface WorkspaceSearch {
  /** Cancels a pending search, drops running ones and empties the results (a new folder is open). */
  reset(): void;
}

const queryLength = (text: string) => [...text].length;

export function createWorkspaceSearch(options: WorkspaceSearchOptions): WorkspaceSearch {
  const { input, meta, results } = options;
  const guard = createGenerationGuard();
  let timer: ReturnType<typeof setTimeout> | undefined;

  const status = (key: string, values?: Record<string, unknown>) => bindText(meta, key, values);

  function cancelPending(): void {
    clearTimeout(timer);
    timer = undefined;
  }

  function drawHits(hits: SearchHit[], query: string): void {
    results.replaceChildren(
      ...hits.map((hit) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'workspace-result';
        const title = document.createElement('span');
        title.className = 'workspace-result-title';
        title.textContent = String(hit.name ?? baseName(hit.path));
        const line = document.createElement('span');
        line.className = 'workspace-result-line';
        bindText(line, 'sidebar.line', { line: searchResultLocation(hit, query).line });
        const snippet = document.createElement('span');
        snippet.className = 'workspace-result-snippet';
        snippet.textContent = String(hit.snippet ?? '');
        button.append(title, line, snippet);
        button.addEventListener('click', () => options.onOpen(hit.path, searchResultLocation(hit, query)));
        return button;
      }),
    );
  }

  async function run(): Promise<void> {
    const query = input.value.trim();
    const token = guard.begin();
    results.replaceChildren();
    const folder = options.folder();
    if (!folder) return status('sidebar.searchOpenFolder');
    if (queryLength(query) < MIN_QUERY_LENGTH) return status(query ? 'sidebar.searchLength' : 'sidebar.searchHint');
    status('sidebar.searching');
    let hits: unknown;
    try {
      hits = await options.search(folder, query, SEARCH_LIMIT);
    } catch {
      if (token.isCurrent() && options.folder() === folder) status('sidebar.searchUnavailable');
      return;
    }
    if (!token.isCurrent() || options.folder() !== folder) return;
    const list = Array.isArray(hits) ? (hits as SearchHit[]) : [];
    if (list.length === 0) return status('sidebar.noResults', { query });
    status('sidebar.results', { count: list.length, folder: baseName(folder) });
    drawHits(list, query);
  }

  input.addEventListener('input', () => {
    cancelPending();
    timer = setTimeout(() => {
      timer = undefined;
      void run();
    }, SEARCH_DELAY_MS);
  });

  status('sidebar.searchHint');

  return {
    reset() {
      cancelPending();
      guard.invalidate();
      results.replaceChildren();
      status(queryLength(input.value.trim()) >= MIN_QUERY_LENGTH ? 'sidebar.searchRefresh' : 'sidebar.searchHint');
    },
  };
}
