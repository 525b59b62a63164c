// The knowledge tools panel ("Library"): a modal dialog over the workspace
// index with six views. It scans the library's folders when it opens and on
// request, calls the host for everything else and never touches files itself.
import { OVERLAY_LEVELS, isCovered, overlayShown } from '../core';
import { bindAttribute, lookupMessage, releaseI18nBindings } from '../i18n';
import { createFocusTrap, type FocusTrap } from './dialog';
import { afterPaint, button, el, setStatus } from './dom';
import { failureText, KnowledgeError } from './failures';
import { createIndexProgress } from './index-progress';
import { emptyIndex, indexDocuments, type IndexDocument, type WorkspaceIndex } from './index-types';
import { registerKnowledgeCatalog } from './knowledge-catalog';
import { noteRow } from './note-row';
import { KNOWLEDGE_VIEWS, type ApiMember, type KnowledgeApi, type KnowledgeView, type MutationRequest, type PanelContext } from './panel-context';
import { normalizeQuery, queryHasFilter, STATE_KEY, newSearchId, MAX_SAVED_SEARCHES, type KnowledgeQuery, type KnowledgeState, type SavedSearch } from './state';
import { createKnowledgeStateStore } from './state-store';
import { wrapMutation } from './library-tools';
import { drawBoardView } from './views/board-view';
import { drawBookmarksView } from './views/bookmarks-view';
import { drawGraphView } from './views/graph-view';
import { drawLinksView } from './views/links-view';
import { drawNotesView } from './views/notes-view';
import { drawToolsView } from './views/tools-view';
import './knowledge.css';

export { KNOWLEDGE_VIEWS, type KnowledgeApi, type KnowledgeView, type MutationRequest } from './panel-context';

/** The library keeps at most this many folders: the scan refuses more. */
export const MAX_LIBRARY_ROOTS = 8;

export interface KnowledgePanelOptions {
  getRoots?: () => string[] | Promise<string[]>;
  getCurrentPath?: () => string | null | undefined;
  api: KnowledgeApi;
  onOpenFile?: (path: string, line?: number) => unknown;
  onRequestMutation?: (request: MutationRequest) => unknown;
  onRootsChange?: (roots: string[]) => unknown;
  onExportCanvas?: (text: string, fileName: string) => unknown;
  onImportCanvas?: () => string | null | undefined | Promise<string | null | undefined>;
  stateKey?: string;
}

export interface KnowledgePanel {
  open(options?: { view?: KnowledgeView }): Promise<void>;
  close(): void;
  destroy(): void;
  refresh(): Promise<void>;
  /** Saves a named search; fails with the reason when it cannot be saved. */
  saveSearch(search: { name: string; query: unknown }): Promise<SavedSearch>;
  setView(view: KnowledgeView): void;
  isOpen(): boolean;
  getState(): KnowledgeState;
}

/** Roots as the library keeps them: trimmed, blanks and repeats out, the last eight. */
export function normalizeRoots(roots: unknown): string[] {
  const list = (Array.isArray(roots) ? roots : []).map((root) => (typeof root === 'string' ? root.trim() : '')).filter(Boolean);
  return [...new Set(list)].slice(-MAX_LIBRARY_ROOTS);
}

/** A file the user picks, or null when the choice is cancelled. */
function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = el('input', { attrs: { type: 'file', accept } });
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

const VIEW_KEYS: Record<KnowledgeView, string> = {
  notes: 'knowledge.notes',
  links: 'knowledge.links',
  graph: 'knowledge.graph',
  board: 'knowledge.board',
  bookmarks: 'knowledge.bookmarks',
  tools: 'knowledge.tools',
};

const DRAW: Record<KnowledgeView, (context: PanelContext) => HTMLElement[]> = {
  notes: drawNotesView,
  links: drawLinksView,
  graph: drawGraphView,
  board: drawBoardView,
  bookmarks: drawBookmarksView,
  tools: drawToolsView,
};

interface Dialog {
  backdrop: HTMLElement;
  rootsLine: HTMLElement;
  closeButton: HTMLButtonElement;
  tabs: Map<KnowledgeView, HTMLButtonElement>;
  area: HTMLElement;
  trap: FocusTrap;
  /** Takes the dialog out of the record of open overlays. */
  hide: () => void;
}

export async function createKnowledgePanel(options: KnowledgePanelOptions): Promise<KnowledgePanel> {
  await registerKnowledgeCatalog();
  const api = options.api ?? {};
  const store = createKnowledgeStateStore(options.stateKey ?? STATE_KEY, api);
  let dialog: Dialog | null = null;
  let view: KnowledgeView = 'notes';
  let roots: string[] = [];
  let index: WorkspaceIndex | null = null;
  let selected: IndexDocument | null = null;
  let scanNumber = 0;
  let generation = 0;
  let drawing = 0;
  let opening: Promise<void> | null = null;
  /** Whether the roots of this opening were read, so the Notes view can draw before the scan. */
  let rootsRead = false;
  /** Settles once the Notes view drew its first rows; made for each opening scan. */
  let firstRows: { shown: Promise<void>; settle: () => void } | null = null;
  const progress = createIndexProgress((build) => call('cancelWorkspaceIndex', build));
  const listening = Promise.resolve()
    .then(() => api.onWorkspaceIndexProgress?.((payload) => progress.hear(payload)))
    .catch((error: unknown) => console.error('The index reports cannot be heard:', error));

  function call(member: ApiMember, ...args: unknown[]): Promise<unknown> {
    const method = api[member] as ((...values: unknown[]) => unknown) | undefined;
    if (typeof method !== 'function') return Promise.reject(new KnowledgeError('unavailable', { name: member }));
    try {
      return Promise.resolve(method.apply(api, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  async function change(transform: (state: KnowledgeState) => KnowledgeState, status?: HTMLElement | null): Promise<boolean> {
    try {
      await store.commit(transform);
      return true;
    } catch (error) {
      const detail = error instanceof Error ? error.message : String(error);
      setStatus(status ?? currentStatus(), lookupMessage('knowledge.saveFailed', { detail }), true);
      return false;
    }
  }

  function currentStatus(): HTMLElement | null {
    return dialog?.area.querySelector<HTMLElement>('.sk-status') ?? null;
  }

  /**
   * Opens a note of the Library in the window. The Library closes first: the
   * note is then shown, and the opener can put the caret at the line in the
   * view in use, which the Library's modal frame would keep out of reach.
   * A failure to open shows in the Library, opened again on the view it was on.
   */
  function openFile(path: string, line?: number): void {
    const shown = view;
    close();
    const failed = (error: unknown) => void open({ view: shown }).then(() => setStatus(currentStatus(), failureText(error), true));
    try {
      const opened = options.onOpenFile?.(path, line);
      if (opened instanceof Promise) opened.catch(failed);
    } catch (error) {
      failed(error);
    }
  }

  async function requestMutation(request: MutationRequest, since: number): Promise<unknown> {
    const apply = wrapMutation(request.apply, since, () => generation);
    if (!options.onRequestMutation) return apply();
    return (await options.onRequestMutation({ ...request, apply })) ?? null;
  }

  async function exportBoard(text: string, fileName: string): Promise<void> {
    if (options.onExportCanvas) {
      await options.onExportCanvas(text, fileName);
      return;
    }
    const address = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const link = el('a', { attrs: { href: address, download: fileName } });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), 60_000);
  }

  async function importBoard(): Promise<string | null> {
    if (options.onImportCanvas) return (await options.onImportCanvas()) ?? null;
    const file = await pickFile('.json,application/json');
    return file ? file.text() : null;
  }

  async function changeRoots(next: string[]): Promise<void> {
    const kept = normalizeRoots(next);
    await options.onRootsChange?.(kept);
    roots = kept;
    await rescan({ roots: kept });
  }

  const context: PanelContext = {
    get index() {
      return index;
    },
    get roots() {
      return roots;
    },
    get state() {
      return store.current;
    },
    get selected() {
      return selected;
    },
    set selected(document) {
      selected = document;
    },
    get drawing() {
      return drawing;
    },
    get generation() {
      return generation;
    },
    call,
    hasMember: (member) => typeof api[member] === 'function',
    change,
    isCurrent: (token) => token === drawing && dialog !== null,
    setView: (next) => {
      view = next;
      render();
    },
    render,
    rescan,
    rowsDrawn: () => firstRows?.settle(),
    openFile,
    noteRow: (document, rowOptions) => noteRow(context, document, rowOptions),
    requestMutation,
    changeRoots,
    saveSearch: storeSearch,
    statusLine: currentStatus,
    exportBoard,
    importBoard,
  };

  function showRoots(): void {
    if (!dialog) return;
    releaseI18nBindings(dialog.rootsLine);
    if (roots.length) dialog.rootsLine.textContent = roots.map((root) => root.split(/[\\/]/).filter(Boolean).pop() ?? root).join(' · ');
    else dialog.rootsLine.textContent = lookupMessage('knowledge.noFolders');
  }

  /**
   * Reads the roots and scans them. When the panel opens (`opening`), the
   * Notes view draws its first rows from a short query of its own, and the
   * scan waits until they are painted, so that its long answer does not hold
   * them up; its arrival then leaves the Notes view as it is.
   */
  async function rescan({ announce = true, roots: override, opening = false }: { announce?: boolean; roots?: string[]; opening?: boolean } = {}): Promise<WorkspaceIndex | null> {
    const number = ++scanNumber;
    const opened = generation;
    const current = () => number === scanNumber && opened === generation && dialog !== null;
    const read = normalizeRoots(override ?? (await options.getRoots?.()) ?? []);
    if (!current()) return index;
    roots = read;
    rootsRead = true;
    showRoots();
    if (!read.length) {
      index = emptyIndex();
      if (announce) render();
      return index;
    }
    if (opening) {
      let settle = () => {};
      const shown = new Promise<void>((resolve) => (settle = resolve));
      firstRows = { shown, settle };
      render();
      await shown;
      await afterPaint();
      if (!current()) return index;
    } else {
      setStatus(currentStatus(), lookupMessage('knowledge.reading'));
    }
    try {
      const result = await call('scanWorkspaceIndex', read);
      if (!current()) return index;
      index = { ...emptyIndex(), ...(result as Partial<WorkspaceIndex>), documents: indexDocuments(result) };
      const path = options.getCurrentPath?.();
      const documents = index.documents;
      selected = documents.find((document) => document.path === path) ?? documents.find((document) => document.path === selected?.path) ?? documents[0] ?? null;
      if (!opening) setStatus(currentStatus(), '');
      if (announce && !(opening && view === 'notes')) render();
      return index;
    } catch (error) {
      if (current()) setStatus(currentStatus(), failureText(error), true);
      throw error;
    }
  }

  function render(): void {
    if (!dialog) return;
    drawing += 1;
    const { area, tabs } = dialog;
    const shown = view;
    releaseI18nBindings(area);
    area.replaceChildren();
    bindAttribute(area, 'aria-label', 'knowledge.viewLabel', () => ({ view: lookupMessage(VIEW_KEYS[shown]) }));
    for (const [name, tab] of tabs) {
      tab.setAttribute('aria-selected', String(name === view));
      tab.classList.toggle('sk-active', name === view);
    }
    tabs.get(view)?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    area.setAttribute('data-view', view);
    // Only the Notes view's own queries keep its scan from waiting for it.
    if (view !== 'notes') firstRows?.settle();
    if (!index && view !== 'tools' && !(view === 'notes' && rootsRead)) {
      area.append(el('p', { className: 'sk-status', key: 'knowledge.reading' }));
      return;
    }
    area.append(...DRAW[view](context));
  }

  function build(): Dialog {
    const closeButton = button({ className: 'sk-close', text: '×', keyAttrs: { 'aria-label': 'knowledge.closeLibrary', title: 'knowledge.close' } }, () => close());
    const rootsLine = el('p', { className: 'sk-roots', key: 'knowledge.readingFolders' });
    const tabs = new Map<KnowledgeView, HTMLButtonElement>();
    const nav = el('nav', { className: 'sk-nav', keyAttrs: { 'aria-label': 'knowledge.libraryViews' } });
    for (const name of KNOWLEDGE_VIEWS) {
      const tab = button({ className: 'sk-tab', key: VIEW_KEYS[name], attrs: { 'data-view': name } }, () => context.setView(name));
      tabs.set(name, tab);
      nav.append(tab);
    }
    nav.append(button({ className: 'sk-tab sk-refresh', key: 'knowledge.refresh' }, () => void rescan().catch(() => undefined)));
    const area = el('section', { className: 'sk-view' });
    const panel = el('div', { className: 'sk-dialog', attrs: { role: 'dialog', 'aria-modal': 'true' }, keyAttrs: { 'aria-label': 'knowledge.knowledgeLibrary' } }, [
      el('header', { className: 'sk-header' }, [el('div', { className: 'sk-heading' }, [el('h2', { key: 'knowledge.library' }), rootsLine, progress.line()]), closeButton]),
      el('div', { className: 'sk-body' }, [nav, area]),
    ]);
    const backdrop = el('div', { className: 'sk-backdrop' }, [panel]);
    backdrop.style.zIndex = String(OVERLAY_LEVELS.panel);
    // Asking for the Library while it is open switches its view.
    const overlay = { kind: 'panel', id: 'knowledge', reopens: true, isShown: () => backdrop.isConnected } as const;
    const trap = createFocusTrap(backdrop, panel, { close: () => close(), covered: () => isCovered(overlay) });
    document.body.append(backdrop);
    return { backdrop, rootsLine, closeButton, tabs, area, trap, hide: overlayShown(overlay) };
  }

  function open({ view: next }: { view?: KnowledgeView } = {}): Promise<void> {
    if (next && (KNOWLEDGE_VIEWS as readonly string[]).includes(next)) view = next;
    if (opening) return opening;
    if (dialog) {
      render();
      dialog.closeButton.focus();
      return Promise.resolve();
    }
    const opened = generation;
    const started: Promise<void> = (async () => {
      try {
        await store.load();
      } catch (error) {
        console.error('The Library state could not be read:', error);
      }
      if (opened !== generation || dialog) return;
      dialog = build();
      dialog.closeButton.focus();
      render();
      await rescan({ opening: true }).catch(() => undefined);
    })().finally(() => {
      if (opening === started) opening = null;
    });
    opening = started;
    return started;
  }

  function close(): void {
    opening = null;
    generation += 1;
    scanNumber += 1;
    const closing = dialog;
    dialog = null;
    index = null;
    selected = null;
    roots = [];
    rootsRead = false;
    firstRows?.settle();
    firstRows = null;
    if (!closing) return;
    releaseI18nBindings(closing.backdrop);
    closing.backdrop.remove();
    closing.hide();
    closing.trap.release();
  }

  /** Stores a named search; the Notes view that asked draws its own list, keeping its form. */
  async function storeSearch({ name, query }: { name: string; query: unknown }): Promise<SavedSearch> {
    await store.load();
    const trimmed = String(name ?? '').trim().slice(0, 80);
    if (!trimmed) throw new KnowledgeError('searchNeedsName');
    const normalized: KnowledgeQuery = normalizeQuery(query);
    if (!queryHasFilter(normalized)) throw new KnowledgeError('searchNeedsFilter');
    const entry: SavedSearch = { id: newSearchId(), name: trimmed, query: normalized };
    try {
      await store.commit((state) => ({ ...state, savedSearches: [...state.savedSearches, entry].slice(-MAX_SAVED_SEARCHES) }));
    } catch {
      throw new KnowledgeError('searchNotSaved');
    }
    return structuredClone(entry);
  }

  /** A search saved from elsewhere (a capture): the open Notes view is drawn again to list it. */
  async function saveSearch(search: { name: string; query: unknown }): Promise<SavedSearch> {
    const entry = await storeSearch(search);
    if (dialog && view === 'notes') render();
    return entry;
  }

  return {
    open,
    close,
    destroy() {
      close();
      store.reset();
      void listening.then((stopListening) => (typeof stopListening === 'function' ? stopListening() : undefined));
    },
    async refresh() {
      if (dialog) await rescan();
    },
    saveSearch,
    setView(next) {
      if (!(KNOWLEDGE_VIEWS as readonly string[]).includes(next)) return;
      view = next;
      if (dialog) render();
    },
    isOpen: () => dialog !== null,
    getState: () => structuredClone(store.current),
  };
}
