// The Search view: a debounced full-text search of the open folder whose
// late answers (older query, other folder) are dropped. A running search
// says how far it got, and stops at a new query, at Escape in the search
// box and at its stop button.
import { baseName, createGenerationGuard, parentPath } from '../core';
import { selectedRelativePath } from './library-paths';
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
  /** Answers `{hits, stopped}`: the first hits, and whether the search stopped at the limit with more left. */
  search(folder: string, query: string, limit: number, searchId: string): Promise<unknown>;
  /** Stops the search `searchId`. */
  cancel(searchId: string): void;
  /** Hands `listener` each {searchId, searched, total} of the searches as they go. */
  onProgress(listener: (payload: unknown) => void): void;
  /** A hit was clicked. */
  onOpen(path: string, location: SearchLocation): void;
}

export interface WorkspaceSearch {
  /** Cancels a pending search, drops running ones and empties the results (a new folder is open). */
  reset(): void;
}

const queryLength = (text: string) => [...text].length;

/** The counts of a progress report of the search `searchId`, or null for another search or a malformed report. */
export function progressOf(payload: unknown, searchId: string | null): { searched: number; total: number } | null {
  const { searchId: id, searched, total } = (payload ?? {}) as Record<string, unknown>;
  if (searchId === null || id !== searchId || !Number.isSafeInteger(searched) || !Number.isSafeInteger(total)) return null;
  return { searched: searched as number, total: total as number };
}

export function createWorkspaceSearch(options: WorkspaceSearchOptions): WorkspaceSearch {
  const { input, meta, results } = options;
  const guard = createGenerationGuard();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let searches = 0;
  /** The id of the search awaiting its answer. */
  let running: string | null = null;
  const stopButton = document.createElement('button');
  stopButton.type = 'button';
  stopButton.className = 'workspace-search-stop';
  stopButton.hidden = true;
  bindText(stopButton, 'sidebar.searchStop');
  meta.after(stopButton);

  const status = (key: string, values?: Record<string, unknown>) => bindText(meta, key, values);

  /** Stops the running search, whose answer no longer counts. */
  function stopRunning(): void {
    guard.invalidate();
    if (running !== null) options.cancel(running);
    running = null;
    stopButton.hidden = true;
  }

  /** Stops a running search at the user's request; false when none runs. */
  function stopByUser(): boolean {
    if (running === null) return false;
    stopRunning();
    status('sidebar.searchStopped');
    return true;
  }

  function cancelPending(): void {
    clearTimeout(timer);
    timer = undefined;
  }

  /** The hit's folder below the searched one ("" at its top), shown beside the name: many notes share a name. */
  function hitFolder(folder: string, path: string): string {
    return selectedRelativePath(folder, parentPath(path)) ?? '';
  }

  function drawHits(hits: SearchHit[], query: string, folder: string): void {
    results.replaceChildren(
      ...hits.map((hit) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'workspace-result';
        const title = document.createElement('span');
        title.className = 'workspace-result-title';
        title.textContent = String(hit.name ?? baseName(hit.path));
        const where = document.createElement('span');
        where.className = 'workspace-result-folder';
        where.textContent = hitFolder(folder, hit.path);
        where.hidden = !where.textContent;
        const line = document.createElement('span');
        line.className = 'workspace-result-line';
        bindText(line, 'sidebar.line', { line: searchResultLocation(hit, query).line });
        const snippet = document.createElement('span');
        snippet.className = 'workspace-result-snippet';
        snippet.textContent = String(hit.snippet ?? '');
        const heading = document.createElement('span');
        heading.className = 'workspace-result-heading';
        heading.append(title, where);
        button.append(heading, line, snippet);
        button.addEventListener('click', () => options.onOpen(hit.path, searchResultLocation(hit, query)));
        return button;
      }),
    );
  }

  async function run(): Promise<void> {
    const query = input.value.trim();
    stopRunning();
    const token = guard.begin();
    results.replaceChildren();
    const folder = options.folder();
    if (!folder) return status('sidebar.searchOpenFolder');
    if (queryLength(query) < MIN_QUERY_LENGTH) return status(query ? 'sidebar.searchLength' : 'sidebar.searchHint');
    status('sidebar.searching');
    const searchId = `search-${(searches += 1)}`;
    running = searchId;
    stopButton.hidden = false;
    let answer: { hits?: unknown; stopped?: unknown } | null;
    try {
      answer = (await options.search(folder, query, SEARCH_LIMIT, searchId)) as typeof answer;
    } catch {
      if (token.isCurrent() && options.folder() === folder) status('sidebar.searchUnavailable');
      return;
    } finally {
      if (running === searchId) {
        running = null;
        stopButton.hidden = true;
      }
    }
    if (!token.isCurrent() || options.folder() !== folder) return;
    const found = Array.isArray(answer?.hits) ? (answer.hits as SearchHit[]).slice(0, SEARCH_LIMIT) : [];
    if (found.length === 0) return status('sidebar.noResults', { query });
    status(answer?.stopped === true ? 'sidebar.firstResults' : 'sidebar.results', { count: found.length, folder: baseName(folder) });
    drawHits(found, query, folder);
  }

  options.onProgress((payload) => {
    const progress = progressOf(payload, running);
    if (progress) status('sidebar.searchProgress', progress);
  });
  stopButton.addEventListener('click', () => {
    stopByUser();
    input.focus();
  });
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !stopByUser()) return;
    // Escape stopped the search; it closes nothing else.
    event.preventDefault();
    event.stopPropagation();
  });
  input.addEventListener('input', () => {
    // The query changed: the search of the old one is of no use.
    stopRunning();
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
      stopRunning();
      results.replaceChildren();
      status(queryLength(input.value.trim()) >= MIN_QUERY_LENGTH ? 'sidebar.searchRefresh' : 'sidebar.searchHint');
    },
  };
}
