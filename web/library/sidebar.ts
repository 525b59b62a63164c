// The file sidebar: Files, Outline and Search views beside the editor. It
// reads the disk only through the host's `readFolder` and `searchWorkspace`
// and calls the shell back for everything that opens, creates, renames or
// removes a document.
import { createGenerationGuard } from '../core';
import { parentPath } from '../core/paths';
import { revealElement } from '../core/reveal';
import { bindText, lookupMessage, onLanguageChange } from '../i18n';
import { createAddMenu } from './add-menu';
import {
  BROWSER_LIBRARY,
  browserNewFileLabelKey,
  isBrowserLibraryPath,
  isSingleFileFolder,
  newDocumentBaseName,
  removalMode,
  type RemovalMode,
} from './library-paths';
import { drawOutline } from './outline-view';
import type { SearchLocation } from './search-location';
import { findSidebarElements } from './sidebar-elements';
import { attachSidebarResize } from './sidebar-resize';
import { createSidebarTabs, type SidebarTab } from './sidebar-tabs';
import { createSidebarVisibility, OVERLAY_MEDIA_QUERY } from './sidebar-visibility';
import { browserStorageCopy, renderRichText } from './storage-copy';
import { drawTree, findFileLabel, markActiveFile, treeOf, type TreeNode } from './tree-view';
import { createWorkspaceSearch } from './workspace-search';
import './sidebar.css';

/** The host members the sidebar reads the disk with. */
export interface SidebarHost {
  readFolder(folder: string): Promise<unknown>;
  searchWorkspace(folder: string, query: string, limit?: number, searchId?: string): Promise<unknown>;
  /** Stops the search given `searchId`; a host without it lets the search run out unheard. */
  cancelWorkspaceSearch?(searchId: string): Promise<unknown>;
  /** Calls back with {searchId, searched, total} as a search goes. */
  onWorkspaceSearchProgress?(callback: (payload: unknown) => void): unknown;
}

/** Options of `onOpenFile`: a search hit's place, or the authorization of a just-created document. */
export type OpenFileLocation = SearchLocation | { navigationAuthorization: unknown };

type Awaitable<T> = T | Promise<T>;

export interface SidebarOptions {
  /** Opens a document; false means it was not opened. */
  onOpenFile?(path: string, location?: OpenFileLocation): Awaitable<unknown>;
  onOpenFileDialog?(): Awaitable<unknown>;
  /** True when a folder was opened (the shell then calls `loadFolder`); a thrown message becomes the folder error. */
  onOpenFolderDialog?(): Awaitable<unknown>;
  onNewDocument?(): Awaitable<unknown>;
  /** Puts the focus in the editor of the document just opened, so that keys typed next edit it. */
  onEditDocument?(): Awaitable<unknown>;
  /** Runs `make`, which makes a new document and opens it for editing, answering whether it did; the keys typed meanwhile are for it. */
  whileMakingDocument?(make: () => Promise<boolean>): Awaitable<unknown>;
  /** The Browser Library's folder path, or nothing. */
  onOpenBrowserLibrary?(): Awaitable<string | null | undefined>;
  onOutlineClick?(index: number): unknown;
  onCreateFile?(folder: string, baseName: string): Awaitable<{ ok?: boolean; path?: string } | null | undefined>;
  /** An authorization token for the coming open, or false to cancel. */
  onBeforeCreateFile?(folder: string): Awaitable<unknown>;
  /** True when the document was removed. */
  onRemoveFile?(path: string, folder: string | null, mode: RemovalMode): Awaitable<unknown>;
  onRenameFile?(path: string, folder: string | null): Awaitable<unknown>;
  /** A clicked entry was not opened and is gone from the reloaded tree (moved or deleted meanwhile). */
  onFileGone?(path: string): unknown;
  onReconnectFolder?(folder: string): Awaitable<{ ok?: boolean; error?: unknown } | null | undefined>;
  onBrowserStorageStatus?(): Awaitable<{ kind?: unknown } | null | undefined>;
  /** Browser edition: whether the browser kept or refused lasting storage ("unasked", "granted", "refused"); may wait for its answer. */
  onLastingStorage?(): Awaitable<unknown>;
  /** A folder's tree was read and drawn. */
  onFolderShown?(folder: string): unknown;
  /** Browser edition: its file tools, remove buttons and overlay mode. */
  isBrowser?: boolean;
  /** Where the disk is read; `window.brindlemar` when not given. */
  host?: SidebarHost;
}

export interface Sidebar {
  /** Reads and draws the folder's tree; false when a newer load superseded this one. */
  loadFolder(folder: string): Promise<boolean>;
  setActiveFile(path: string | null): void;
  /**
   * Shows where a file is: the Library's top level for a Library file, else
   * the file's folder, with the folders down to it open and the file marked.
   */
  revealFile(path: string): Promise<boolean>;
  renderOutline(markdown: string): void;
  selectTab(tab: SidebarTab, options?: { focusSearch?: boolean }): void;
  focusSearch(): void;
  readonly folder: string | null;
  readonly isOverlay: boolean;
  setVisible(visible: boolean, options?: { initial?: boolean; focusPanel?: boolean }): boolean;
  toggle(): boolean;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/** Runs a callback of the shell, turning a throw into `fallback`. */
async function call<T>(callback: (() => Awaitable<T>) | undefined, fallback: T): Promise<T> {
  if (!callback) return fallback;
  try {
    return await callback();
  } catch (error) {
    console.error('A sidebar request to the shell failed:', error);
    return fallback;
  }
}

function hostOf(options: SidebarOptions): SidebarHost {
  const host = options.host ?? (window as unknown as { brindlemar?: SidebarHost }).brindlemar;
  if (!host) throw new Error('The sidebar needs the host object');
  return host;
}

/**
 * Binds the sidebar to the page's elements (see `SIDEBAR_ELEMENT_IDS`) and
 * returns its operations. Created once; lives as long as the page.
 */
export function createSidebar(options: SidebarOptions = {}): Sidebar {
  const ui = findSidebarElements(document);
  const host = hostOf(options);
  const isBrowser = options.isBrowser === true;
  const loads = createGenerationGuard();
  const state = {
    folder: null as string | null,
    activeFile: null as string | null,
    expanded: new Set<string>(),
    drawnFiles: new Set<string>(),
    folderError: null as string | null,
    storageKind: 'unknown',
    lastingRefused: false,
    // While a new document is made, the buttons that make one are disabled:
    // a Space or Enter typed before the editor has the focus would make another.
    creating: false,
  };

  const visibility = createSidebarVisibility(
    { sidebar: ui.sidebar, toggle: ui.btnSidebar, close: ui.sidebarClose, backdrop: ui.sidebarBackdrop },
    { overlayQuery: isBrowser && typeof window.matchMedia === 'function' ? window.matchMedia(OVERLAY_MEDIA_QUERY) : null },
  );
  const tabs = createSidebarTabs({
    tabList: ui.sidebarTabs,
    tabs: { files: ui.tabFiles, outline: ui.tabOutline, search: ui.tabSearch },
    panels: { files: ui.panelFiles, outline: ui.panelOutline, search: ui.panelSearch },
    searchInput: ui.workspaceSearch,
  });

  /** Opens a document and, in overlay mode, closes the overlay onto it when it opened. */
  async function openDocument(path: string, location?: OpenFileLocation): Promise<boolean> {
    const opened = (await call(() => options.onOpenFile?.(path, location), false)) !== false;
    if (opened && visibility.isOverlay) visibility.closeOverlay({ focusEditor: true });
    return opened;
  }

  /** Opens a clicked entry; when that fails, reloads the tree, and tells the shell if the entry is gone. */
  async function openFromTree(path: string): Promise<void> {
    if (await openDocument(path)) return;
    const folder = state.folder;
    if (!folder || !(await loadFolder(folder)) || state.drawnFiles.has(path) || state.folderError !== null) return;
    void call(() => options.onFileGone?.(path), undefined);
  }

  const search = createWorkspaceSearch({
    input: ui.workspaceSearch,
    meta: ui.workspaceSearchMeta,
    results: ui.workspaceSearchResults,
    folder: () => state.folder,
    search: (folder, query, limit, searchId) => host.searchWorkspace(folder, query, limit, searchId),
    cancel: (searchId) => void host.cancelWorkspaceSearch?.(searchId)?.catch(() => undefined),
    onProgress: (listener) => void host.onWorkspaceSearchProgress?.(listener),
    onOpen: (path, location) => void openDocument(path, location),
  });

  function setButton(button: HTMLElement, enabled: boolean): void {
    (button as HTMLButtonElement).disabled = !enabled;
  }

  function updateActions(): void {
    const { folder, activeFile } = state;
    const activeShown = activeFile !== null && state.drawnFiles.has(activeFile);
    const newFileItem = ui.sidebarAddMenu.querySelector<HTMLButtonElement>('[data-sidebar-action="new-file"]');
    if (newFileItem) {
      // The browser's own button makes private drafts at the Library's top
      // level; this item makes a document in whichever folder is shown.
      newFileItem.hidden = isBrowser && (!folder || isSingleFileFolder(folder));
      newFileItem.disabled = !folder || state.creating;
    }
    setButton(ui.btnNewFile, !state.creating);
    setButton(ui.browserNewMarkdown, !state.creating);
    ui.browserFileTools.hidden = !isBrowser;
    if (!isBrowser) {
      ui.nativeFileActions.hidden = !folder;
      setButton(ui.btnRenameFile, activeFile !== null);
      setButton(ui.btnTrashFile, folder !== null && activeShown);
      return;
    }
    ui.nativeFileActions.hidden = true;
    setButton(ui.browserRenameMarkdown, folder !== null && !isSingleFileFolder(folder) && activeShown);
    // Away from the Library (a folder picked or copied in, a file opened), the way back to its drafts and imports.
    ui.browserShowLibrary.hidden = folder === BROWSER_LIBRARY;
    bindText(ui.browserNewMarkdown, browserNewFileLabelKey(folder));
    if (state.folderError !== null) {
      const paused = document.createElement('strong');
      paused.textContent = lookupMessage('storage.paused');
      ui.browserStorageLocation.replaceChildren(paused, ' ', state.folderError);
    } else {
      renderRichText(ui.browserStorageLocation, browserStorageCopy(activeFile ?? folder, state.storageKind));
    }
    ui.browserReconnectFolder.hidden = state.folderError === null;
    // Drafts only kept for the session are already said to be temporary.
    ui.browserStorageNotice.hidden = !state.lastingRefused || state.storageKind === 'memory';
    if (!ui.browserStorageNotice.hidden) bindText(ui.browserStorageNotice, 'storage.mayClear');
  }

  /** Asks, after the tree is drawn, whether the browser refused to keep the Library (its answer may take a while). */
  async function readLastingStorage(folder: string): Promise<void> {
    const answer = await call(() => options.onLastingStorage?.(), null);
    if (state.folder !== folder) return;
    state.lastingRefused = answer === 'refused';
    updateActions();
  }

  async function removeFile(path: string, mode: RemovalMode): Promise<boolean> {
    const folder = state.folder;
    const removed = await call(() => options.onRemoveFile?.(path, folder, mode), false);
    if (removed !== true) return false;
    if (state.activeFile === path) state.activeFile = null;
    if (state.folder) await loadFolder(state.folder);
    else updateActions();
    return true;
  }

  async function loadFolder(folder: string): Promise<boolean> {
    const load = loads.begin();
    search.reset();
    state.folder = folder;
    let nodes: TreeNode[] = [];
    try {
      nodes = treeOf(await host.readFolder(folder), folder);
      if (load.isCurrent()) state.folderError = null;
    } catch (error) {
      if (load.isCurrent()) state.folderError = messageOf(error) || lookupMessage('sidebar.openFailed');
    }
    const superseded = () => !load.isCurrent() || state.folder !== folder;
    if (superseded()) return false;
    if (isBrowser && isBrowserLibraryPath(folder)) {
      const status = await call(() => options.onBrowserStorageStatus?.(), null);
      if (superseded()) return false;
      state.storageKind = typeof status?.kind === 'string' ? status.kind : 'unknown';
    }
    state.drawnFiles = drawTree(ui.fileTree, {
      folder,
      nodes,
      failed: state.folderError !== null,
      expanded: state.expanded,
      activeFile: state.activeFile,
      scroller: ui.sidebarBody,
      removable: isBrowser,
      removalMode: (path) => removalMode(path, state.folder),
      onOpen: (path) => void openFromTree(path),
      onRemove: (path, mode, button) => {
        button.disabled = true;
        void removeFile(path, mode).finally(() => (button.disabled = false));
      },
    });
    ui.btnRefresh.hidden = false;
    ui.btnNewFile.hidden = isBrowser;
    bindText(ui.btnOpenFolder, 'sidebar.changeFolder');
    updateActions();
    if (isBrowser) void readLastingStorage(folder);
    if (state.folderError === null) options.onFolderShown?.(folder);
    return true;
  }

  /**
   * Runs `make` with the new-document buttons disabled, unless a new document
   * is being made already; the shell holds the keys typed meanwhile for it.
   */
  async function whileCreating(make: () => Promise<boolean>): Promise<void> {
    if (state.creating) return;
    state.creating = true;
    updateActions();
    const hold = options.whileMakingDocument;
    try {
      await (hold ? call(() => hold(make), undefined) : make());
    } finally {
      state.creating = false;
      updateActions();
    }
  }

  /** Makes a document in the folder shown and opens it for editing; true once it is. */
  async function createDocument(): Promise<boolean> {
    const folder = state.folder;
    if (!folder) return false;
    const authorization = await call(() => options.onBeforeCreateFile?.(folder), false);
    if (authorization === false || state.folder !== folder) return false;
    const name = newDocumentBaseName(lookupMessage('document.untitled'), new Date());
    const created = await call(() => options.onCreateFile?.(folder, name), null);
    if (!created?.ok || typeof created.path !== 'string') return false;
    await loadFolder(folder);
    if (!(await openDocument(created.path, { navigationAuthorization: authorization }))) return false;
    // The focus leaves the button that created the file: a Space or Enter would create another.
    await call(() => options.onEditDocument?.(), undefined);
    return true;
  }

  /** Shows the Browser Library's top level; false when it could not be shown. */
  async function showLibrary(): Promise<boolean> {
    const library = await call(() => options.onOpenBrowserLibrary?.(), null);
    return !!library && (await loadFolder(library));
  }

  /** A private draft goes to the Library's top level, whichever Library folder is shown; a chosen folder gets its new file itself. */
  async function browserNewDocument(): Promise<boolean> {
    if (browserNewFileLabelKey(state.folder) === 'sidebar.newPrivate' && state.folder !== BROWSER_LIBRARY && !(await showLibrary())) return false;
    return createDocument();
  }

  async function openFolderDialog(): Promise<void> {
    try {
      await options.onOpenFolderDialog?.();
    } catch (error) {
      state.folderError = messageOf(error) || lookupMessage('sidebar.openFailed');
      updateActions();
    }
  }

  async function reconnectFolder(): Promise<void> {
    const folder = state.folder;
    if (!folder) return;
    let result: { ok?: boolean; error?: unknown } | null | undefined;
    try {
      result = await options.onReconnectFolder?.(folder);
    } catch (error) {
      result = { ok: false, error: messageOf(error) };
    }
    if (state.folder !== folder) return;
    if (result?.ok) {
      state.folderError = null;
      await loadFolder(folder);
      return;
    }
    state.folderError = messageOf(result?.error) || lookupMessage('sidebar.reconnect');
    updateActions();
  }

  function renameActive(): void {
    if (state.activeFile) void call(() => options.onRenameFile?.(state.activeFile as string, state.folder), undefined);
  }

  createAddMenu({
    button: ui.sidebarAdd,
    menu: ui.sidebarAddMenu,
    onAction(action) {
      if (action === 'new') void call(() => options.onNewDocument?.(), undefined);
      else if (action === 'new-file') void whileCreating(createDocument);
      else if (action === 'open-file') void call(() => options.onOpenFileDialog?.(), undefined);
      else if (action === 'open-folder') void openFolderDialog();
      else if (action === 'outline' || action === 'search') tabs.select(action);
    },
  });

  ui.btnOpenFolder.addEventListener('click', () => void openFolderDialog());
  ui.btnNewFile.addEventListener('click', () => void whileCreating(createDocument));
  ui.btnRefresh.addEventListener('click', () => {
    if (state.folder) void loadFolder(state.folder);
  });
  ui.btnRenameFile.addEventListener('click', renameActive);
  ui.btnTrashFile.addEventListener('click', () => {
    if (state.activeFile && state.folder) void removeFile(state.activeFile, 'trash');
  });
  ui.browserOpenMarkdown.addEventListener('click', () => void call(() => options.onOpenFileDialog?.(), undefined));
  ui.browserNewMarkdown.addEventListener('click', () => void whileCreating(browserNewDocument));
  ui.browserRenameMarkdown.addEventListener('click', renameActive);
  ui.browserShowLibrary.addEventListener('click', () => void showLibrary());
  ui.browserReconnectFolder.addEventListener('click', () => void reconnectFolder());
  attachSidebarResize(ui.sidebarResize, ui.sidebar);
  onLanguageChange(updateActions);

  ui.btnRefresh.hidden = true;
  ui.btnNewFile.hidden = true;
  updateActions();

  return {
    loadFolder,
    setActiveFile(path) {
      state.activeFile = path || null;
      markActiveFile(ui.fileTree, state.activeFile);
      updateActions();
    },
    async revealFile(path) {
      const folder = isBrowserLibraryPath(path) ? BROWSER_LIBRARY : parentPath(path);
      for (let ancestor = parentPath(path); ancestor.startsWith(`${folder}/`); ancestor = parentPath(ancestor)) state.expanded.add(ancestor);
      state.activeFile = path;
      if (!(await loadFolder(folder))) return false;
      const marked = findFileLabel(ui.fileTree, path);
      if (marked) revealElement(marked, { block: 'nearest' });
      return true;
    },
    renderOutline(markdown) {
      drawOutline(ui.outline, markdown, (index) => {
        // The overlay closes first: giving the document the focus would stop a scroll already under way.
        if (visibility.isOverlay) visibility.closeOverlay({ focusEditor: true });
        void call(() => options.onOutlineClick?.(index), undefined);
      });
    },
    selectTab: (tab, selectOptions) => tabs.select(tab, selectOptions),
    focusSearch() {
      tabs.select('search', { focusSearch: false });
      ui.workspaceSearch.focus();
    },
    get folder() {
      return state.folder;
    },
    get isOverlay() {
      return visibility.isOverlay;
    },
    setVisible: (visible, visibleOptions) => visibility.setVisible(visible, visibleOptions),
    toggle: () => visibility.setVisible(!visibility.isShown),
  };
}
