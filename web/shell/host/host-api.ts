// The host object: every platform-dependent operation of the interface. Each
// member picks its branch by edition (desktop web view or browser) or by path
// ("web:/" paths are held by the browser edition).
import { lookupMessage, onLanguageChange } from '../../i18n';
import { showChoiceModal, type Choice } from '../choice-modal/choice-modal';
import type { AppSettings, SettingsStore } from '../settings/settings-store';
import { safeStorage, withRecentFile } from '../settings/settings-store';
import { relayAiFetch } from './ai-fetch';
import {
  BROWSER_REFUSALS,
  browserExportEngineInstall,
  browserGitAwareness,
  browserGitHistory,
  browserLocalAIInstall,
  browserPandocStatus,
  probeLocalRuntime,
} from './browser-answers';
import { browserContinuation } from './browser-continuation';
import type { BrowserTwins, BrowserTwinsLoader, ReadResult } from './browser-twins';
import { EXPORT_ENGINE_INSTALL_URL, LOCAL_AI_DOWNLOAD_URL } from './external-pages';
import { openExternalUrl } from './open-external';
import { createPrintMembers } from './print-window';
import { baseName, isWebPath, normalizeWebPath, parentPath } from '../../core/paths';
import { logFailure } from '../../core/report';
import { errorText, resultObject, type HostResult } from './result';
import type { HostTransport } from './transport';

export interface HostDependencies {
  /** True inside the desktop web view (the shell's internals are present). */
  native: boolean;
  transport: HostTransport;
  settings: SettingsStore;
  /** Loads the browser edition's twins on first use. */
  browserTwins: BrowserTwinsLoader;
  openWindow?: (url: string, target: string, features: string) => Window | null;
  fetch?: typeof fetch;
  closeWindow?: () => void;
  /** The origin's local storage (print payloads); default the page's. */
  storage?: Storage | null;
  /** The platform's page printing; default `window.print`. */
  printPage?: () => void;
  /** Called after the open document changed, so its local images are resolved again. */
  onDocumentPathChange?: (path: string | null) => void;
}

export interface PandocRequest {
  request: { executable?: unknown; args?: unknown };
  document?: { markdown?: unknown; sourceName?: unknown; sourcePath?: unknown };
  generatedAssets?: unknown[];
  /** A local picture of the document as a data: address read through the picture gate; null when refused. */
  readPicture?: (reference: string) => Promise<string | null>;
}

const nothing = async () => undefined;

/** The folders after "--resource-path" in a Pandoc argument list. */
function resourceFoldersOf(args: unknown[]): string[] {
  const at = args.indexOf('--resource-path');
  const value = at < 0 ? '' : String(args[at + 1] ?? '');
  return value ? value.split(/^[A-Za-z]:[\\/]/.test(value) ? ';' : ':') : [];
}

function decodeText(reply: unknown): string {
  if (typeof reply === 'string') return reply;
  if (reply instanceof ArrayBuffer || ArrayBuffer.isView(reply)) return new TextDecoder('utf-8').decode(reply);
  throw new TypeError('The file reply holds no text');
}

export function createHostApi(deps: HostDependencies) {
  const { native, transport, settings } = deps;
  const openWindow = deps.openWindow ?? ((url, target, features) => window.open(url, target, features));
  const state = { currentDocumentPath: null as string | null, currentDocumentFolder: null as string | null, documentDirty: false };
  let twinsLoading: Promise<BrowserTwins> | undefined;

  const invoke = (command: string, args: Record<string, unknown> = {}) => transport.invoke(command, args);
  const twins = () => {
    twinsLoading ??= deps.browserTwins().catch((error) => {
      twinsLoading = undefined;
      throw error;
    });
    return twinsLoading;
  };
  /** The browser twin for a web path, else the desktop branch. */
  const byPath = <T>(path: unknown, twin: (t: BrowserTwins, path: string) => Promise<T>, desktop: () => Promise<T>): Promise<T> =>
    isWebPath(path) ? twins().then((t) => twin(t, normalizeWebPath(path))) : desktop();
  /** Like byPath, for members whose roots are a list: any web root picks the twin. */
  const byRoots = <T>(roots: unknown, twin: (t: BrowserTwins, roots: string[]) => Promise<T>, desktop: () => Promise<T>): Promise<T> => {
    const list = Array.isArray(roots) ? roots : [];
    return list.some(isWebPath) ? twins().then((t) => twin(t, list.map(normalizeWebPath))) : desktop();
  };
  const subscribe = async (event: string, callback: (payload: unknown) => void): Promise<() => void> => {
    if (!native) return () => undefined;
    return transport.listen(event, (delivered) => callback(delivered.payload));
  };
  const openExternal = (url: string) => openExternalUrl(url, { native, transport, openWindow });
  const refuse = (message: string) => Promise.reject(new Error(message));
  const printing = createPrintMembers({
    native,
    transport,
    storage: deps.storage !== undefined ? deps.storage : safeStorage(),
    openWindow,
    pageUrl: () => location.href,
    printPage: deps.printPage ?? (() => window.print()),
  });

  function updateWindowTitle(): void {
    const name = state.currentDocumentPath ? baseName(state.currentDocumentPath) : lookupMessage('document.untitled');
    const title = lookupMessage(state.documentDirty ? 'document.windowEdited' : 'document.window', {
      name,
      product: native ? 'Brindlemar' : 'Brindlemar Light',
    });
    if (native) void transport.invoke('plugin:window|set_title', { value: title }).catch(logFailure('Setting the window title'));
    else document.title = title;
  }

  async function readDesktopFile(path: string): Promise<ReadResult> {
    return resultObject(async () => ({ content: decodeText(await invoke('plugin:fs|read_text_file', { path })) }));
  }

  const host = {
    isNative: native,

    getSettings: async (): Promise<AppSettings> => settings.read(),
    setSettings: async (partial: Partial<AppSettings>): Promise<AppSettings> => settings.write(partial),
    getAppVersion: async (): Promise<string> => (native ? ((await invoke('app_version')) as string) : 'development'),

    // Assistant and local model runtime.
    aiFetch: (url: string | URL, options?: RequestInit): Promise<Response> =>
      native ? relayAiFetch(transport, url, options) : (deps.fetch ?? fetch)(url, options),
    getLocalAIStatus: () => (native ? invoke('local_ai_status') : probeLocalRuntime(deps.fetch)),
    startLocalAI: () => (native ? invoke('start_local_ai_runtime') : refuse(BROWSER_REFUSALS.startLocalAI)),
    stopLocalAI: () => (native ? invoke('stop_owned_local_ai_runtime') : nothing()),
    installLocalAI: async () => (native ? invoke('install_local_ai_runtime') : browserLocalAIInstall()),
    cancelLocalAIInstall: () => (native ? invoke('cancel_local_ai_install') : nothing()),
    openLocalAIDownload: async () => {
      await openExternal(LOCAL_AI_DOWNLOAD_URL);
      return { opened: true, url: LOCAL_AI_DOWNLOAD_URL };
    },
    pullLocalAIModel: (model: string) => (native ? invoke('pull_local_ai_model', { model }) : refuse(BROWSER_REFUSALS.pullLocalAIModel)),
    cancelLocalAIPull: () => (native ? invoke('cancel_local_ai_pull') : nothing()),
    testLocalAIModel: (model: string) => (native ? invoke('test_local_ai_model', { model }) : refuse(BROWSER_REFUSALS.testLocalAIModel)),
    onLocalAIProgress: (callback: (payload: unknown) => void) => subscribe('local-ai-progress', callback),
    onLocalAIInstallProgress: (callback: (payload: unknown) => void) => subscribe('local-ai-install-progress', callback),

    openExternal,

    // Browser Library: fixed refusals on the desktop.
    openBrowserLibrary: async () => (native ? null : (await twins()).openBrowserLibrary()),
    getBrowserLibraryStatus: async () => (native ? { kind: 'native', durable: true } : (await twins()).getBrowserLibraryStatus()),
    createBrowserDraft: async (name: string, text = ''): Promise<HostResult<{ path: string; storage: string }>> =>
      native
        ? { ok: false, error: 'Private browser drafts are available in Brindlemar Light.' }
        : resultObject(async () => (await twins()).createBrowserDraft(name, text)),
    requestBrowserPersistence: async () => (native ? false : (await twins()).requestBrowserPersistence()),
    browserLastingStorage: async () => (native ? 'granted' : (await twins()).browserLastingStorage()),
    reconnectBrowserFolder: async (path: string): Promise<HostResult> =>
      native ? { ok: false, error: 'Only browser folders can be reconnected here.' } : (await twins()).reconnectBrowserFolder(path),
    forgetBrowserFile: async (path: string): Promise<HostResult<{ mode: string }>> =>
      native ? { ok: false, error: 'Only browser file access can be removed here.' } : (await twins()).forgetBrowserFile(path),
    deleteBrowserPrivateFile: async (path: string): Promise<HostResult<{ mode: string }>> =>
      native
        ? { ok: false, error: 'Only a private Brindlemar Light draft can be deleted here.' }
        : resultObject(async () => (await twins()).deleteBrowserPrivateFile(path)),
    downloadMarkdownCopy: async (name: string, text: string): Promise<HostResult<{ filename: string }>> =>
      native ? { ok: false, error: 'Use Save As in the desktop app.' } : (await twins()).downloadMarkdownCopy(name, text),

    // Questions.
    confirmDiscard: (): Promise<Choice> =>
      showChoiceModal({
        get message() { return lookupMessage('workflow.unsavedTitle'); },
        get detail() { return lookupMessage('workflow.unsavedQuestion'); },
      }),
    /** "save" = reload the disk version, "discard" = keep the edits, or "cancel". */
    confirmExternalChange: (): Promise<Choice> =>
      showChoiceModal({
        get message() { return lookupMessage('workflow.externalTitle'); },
        get detail() { return lookupMessage('workflow.externalQuestion'); },
        get primary() { return lookupMessage('workflow.reloadDisk'); },
        get secondary() { return lookupMessage('workflow.keepEdits'); },
      }),

    // Files.
    readFileForStartup: (path: string): Promise<ReadResult> =>
      byPath(path, (t, web) => t.readFileForStartup(web), () => readDesktopFile(path)).catch(failed),
    readFile: (path: string): Promise<ReadResult> => byPath(path, (t, web) => t.readFile(web), () => readDesktopFile(path)).catch(failed),
    writeFile: (path: string, text: string): Promise<HostResult<{ storage?: string }>> =>
      byPath(
        path,
        (t, web) => t.writeFile(web, text),
        () => resultObject(async () => (await invoke('write_text_atomic', { path, contents: text }), {})),
      ).catch(failed),
    fileVersion: (path: string): Promise<HostResult<{ modified: number; size: number }>> =>
      resultObject(() =>
        byPath(
          path,
          (t, web) => t.fileVersion(web),
          async () => {
            const info = (await invoke('plugin:fs|stat', { path })) as { mtime: number; size: number };
            return { modified: info.mtime, size: info.size };
          },
        ),
      ),
    /** The path with its links resolved (desktop), so two names of one file compare equal; a browser path as given. */
    canonicalPath: async (path: string): Promise<string> => {
      if (!native || isWebPath(path)) return path;
      const info = (await invoke('plugin:fs|stat', { path })) as { realPath?: unknown };
      return typeof info.realPath === 'string' && info.realPath ? info.realPath : path;
    },
    readFolder: (folder: string) => byPath(folder, (t, web) => t.readFolder(web), () => invoke('read_tree', { dir: folder })),
    /** A search given a `searchId` (desktop) reports its progress and stops at `cancelWorkspaceSearch`. */
    searchWorkspace: (folder: string, query: string, limit = 80, searchId?: string) =>
      byPath(
        folder,
        (t, web) => t.searchWorkspace(web, query, Math.min(200, Math.max(1, Number(limit) || 80))),
        () => invoke('search_workspace', searchId === undefined ? { dir: folder, query, limit } : { dir: folder, query, limit, searchId }),
      ),
    /** Browser folders are searched in the page, whose answer the sidebar then ignores. */
    cancelWorkspaceSearch: async (searchId: string): Promise<void> => {
      if (native) await invoke('cancel_workspace_search', { searchId });
    },
    /** {searchId, searched, total} as a desktop search goes. */
    onWorkspaceSearchProgress: (callback: (payload: unknown) => void) => subscribe('workspace-search-progress', callback),
    /** Stops a desktop's first reading of folders into the index by the number its reports carry. */
    cancelWorkspaceIndex: async (build: number): Promise<void> => {
      if (native) await invoke('cancel_workspace_index', { build });
    },
    /** {build, indexed, total} as a desktop's first reading of folders into the index goes, then {build, finished: true, stopped}. */
    onWorkspaceIndexProgress: (callback: (payload: unknown) => void) => subscribe('workspace-index-progress', callback),
    scanWorkspaceIndex: (roots: string[]) => byRoots(roots, (t, web) => t.scanWorkspaceIndex(web), () => invoke('scan_workspace_index', { roots })),
    queryWorkspaceIndex: (roots: string[], query: unknown, limit = 200) =>
      byRoots(roots, (t, web) => t.queryWorkspaceIndex(web, query, limit), () => invoke('query_workspace_index', { roots, query, limit })),
    workspaceBacklinks: (roots: string[], target: string, limit = 500) =>
      byRoots(roots, (t, web) => t.workspaceBacklinks(web, target, limit), () => invoke('workspace_backlinks', { roots, target, limit })),
    /**
     * Desktop: reads the folders into the backend's index in the background, so the Library, backlinks and
     * renames find it ready. Browser folders are indexed by the page when the Library opens, so nothing runs ahead.
     */
    warmWorkspaceIndex: async (roots: string[]): Promise<void> => {
      if (!native || !roots.length || roots.some(isWebPath)) return;
      await invoke('warm_workspace_index', { roots });
    },
    createWorkspaceFile: (root: string, relativePath: string, contents: string, apply: boolean) =>
      byPath(root, (t, web) => t.createWorkspaceFile(web, relativePath, contents, apply),
        () => invoke('create_workspace_file', { root, relativePath, contents, apply })),
    renameWorkspaceFile: (root: string, sourceRelative: string, newName: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean) =>
      byPath(root, (t, web) => t.renameWorkspaceFile(web, sourceRelative, newName, apply, rewriteLinks, planLinks),
        () => invoke('rename_workspace_file', { root, sourceRelative, newName, apply, rewriteLinks, planLinks })),
    renameDocumentFile: (path: string, newName: string) => invoke('rename_document_file', { path, newName }),
    moveWorkspaceFile: (root: string, sourceRelative: string, destinationRelative: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean) =>
      byPath(root, (t, web) => t.moveWorkspaceFile(web, sourceRelative, destinationRelative, apply, rewriteLinks, planLinks),
        () => invoke('move_workspace_file', { root, sourceRelative, destinationRelative, apply, rewriteLinks, planLinks })),
    duplicateWorkspaceFile: (root: string, sourceRelative: string, destinationRelative: string, apply: boolean) =>
      byPath(root, (t, web) => t.duplicateWorkspaceFile(web, sourceRelative, destinationRelative, apply),
        () => invoke('duplicate_workspace_file', { root, sourceRelative, destinationRelative, apply })),
    trashWorkspaceFile: (root: string, sourceRelative: string, apply: boolean) =>
      byPath(root, (t, web) => t.trashWorkspaceFile(web, sourceRelative, apply), () => invoke('trash_workspace_file', { root, sourceRelative, apply })),
    materializeDailyNote: (root: string, date: string, pathPattern: string, template: string, apply: boolean) =>
      byPath(root, (t, web) => t.materializeDailyNote(web, date, pathPattern, template, apply),
        () => invoke('materialize_daily_note', { root, date, pathPattern, template, apply })),
    documentContentHash: (path: string) =>
      byPath(path, (t, web) => t.documentContentHash(web), async () => (await invoke('document_content_hash', { path })) as string),

    // History and git.
    listDocumentVersions: (path: string, limit = 50) =>
      byPath(path, (t, web) => t.listDocumentVersions(web, limit), () => invoke('list_document_versions', { path, limit })),
    readDocumentVersion: (path: string, versionId: string) =>
      byPath(path, (t, web) => t.readDocumentVersion(web, versionId), () => invoke('read_document_version', { path, versionId })),
    restoreDocumentVersion: (path: string, versionId: string, expectedCurrentSha256: string) =>
      byPath(path, (t, web) => t.restoreDocumentVersion(web, versionId, expectedCurrentSha256),
        () => invoke('restore_document_version', { path, versionId, expectedCurrentSha256 })),
    gitFileAwareness: (path: string) => (isWebPath(path) ? Promise.resolve(browserGitAwareness()) : invoke('git_file_awareness', { path })),
    gitFileHistory: (path: string, limit = 50) =>
      isWebPath(path) ? Promise.resolve(browserGitHistory()) : invoke('git_file_history', { path, limit }),

    // Export engine.
    detectPandoc: async () => (native ? invoke('detect_pandoc') : browserPandocStatus()),
    installExportEngine: async () => (native ? invoke('install_export_engine') : browserExportEngineInstall()),
    cancelExportEngineInstall: () => (native ? invoke('cancel_export_engine_install') : nothing()),
    removeExportEngine: () => (native ? invoke('remove_export_engine') : nothing()),
    onExportEngineProgress: (callback: (payload: unknown) => void) => subscribe('export-engine-progress', callback),
    openExportEngineDownload: () => openExternal(EXPORT_ENGINE_INSTALL_URL),
    executePandoc: async ({ request, document: source, generatedAssets = [], readPicture }: PandocRequest) => {
      if (!native) return { ok: false, message: BROWSER_REFUSALS.executePandoc };
      if (request?.executable !== 'pandoc' || !Array.isArray(request.args)) throw new Error('Pandoc request is invalid');
      // The engine embeds whatever local files the document names; those
      // outside the workspace and the request's resource folders stay out.
      const { confinePandocSources, embedPandocPictures, PICTURE_EMBEDDING_FORMATS } = await import('../../publishing/pandoc-sources');
      const confined = confinePandocSources(source?.markdown == null ? '' : String(source.markdown), {
        roots: settings.read().libraryRoots ?? [],
        resourceFolders: resourceFoldersOf(request.args),
      });
      let { markdown, notEmbedded } = confined;
      let assets = generatedAssets;
      // The engine runs sandboxed and reads no file beyond the document: the
      // formats that hold their pictures get them, and the rendered
      // diagrams, written into the document through the picture gate.
      if (PICTURE_EMBEDDING_FORMATS.has(String(request.args[request.args.indexOf('--to') + 1]))) {
        const diagrams = generatedAssets.filter((asset): asset is { name: string; content: string } =>
          typeof (asset as { name?: unknown })?.name === 'string' && typeof (asset as { content?: unknown })?.content === 'string');
        const embedded = await embedPandocPictures(markdown, { diagrams, readPicture: readPicture ?? (async () => null) });
        markdown = embedded.markdown;
        notEmbedded = [...notEmbedded, ...embedded.notEmbedded.filter((address) => !notEmbedded.includes(address))];
        assets = [];
      }
      const result = await invoke('execute_pandoc', {
        arguments: request.args,
        markdown,
        sourceName: source?.sourceName == null ? 'Untitled.md' : String(source.sourceName),
        generatedAssets: assets,
      });
      return notEmbedded.length && result && typeof result === 'object' ? { ...result, notEmbedded } : result;
    },
    cancelPandocExport: async () => (native ? invoke('cancel_pandoc_export') : false),

    // The window and the open document.
    reveal: async (path: string) => {
      if (!native) return false;
      await invoke('plugin:opener|reveal_item_in_dir', { paths: [path] }).catch(logFailure('Showing the document in the file manager'));
      return undefined;
    },
    print: printing.print,
    openPrintWindow: printing.openPrintWindow,
    closeSelf: async () => {
      if (native) await invoke('plugin:window|close').catch(logFailure('Closing the window'));
      else (deps.closeWindow ?? (() => window.close()))();
    },
    setDocPath: async (path: string | null | undefined, { preserveBrowserContinuation = false } = {}) => {
      state.currentDocumentPath = path || null;
      state.currentDocumentFolder = path ? parentPath(path) || null : null;
      updateWindowTitle();
      deps.onDocumentPathChange?.(state.currentDocumentPath);
      // The settings writes come last: one that storage refuses rejects this call.
      try {
        if (path) settings.write(withRecentFile(settings.read(), path));
      } finally {
        // The recent files and the items that need a path (Reveal) follow the new path.
        window.dispatchEvent(new Event('brindlemar:menu-state'));
      }
      if (!native && !preserveBrowserContinuation) settings.write(browserContinuation(path));
    },
    setDirty: async (flag: unknown) => {
      state.documentDirty = Boolean(flag);
      updateWindowTitle();
    },
    /** The open document's path and folder (the base of relative links and images). */
    get currentDocumentPath() {
      return state.currentDocumentPath;
    },
    get currentDocumentFolder() {
      return state.currentDocumentFolder;
    },
  };
  // The title follows the interface language.
  onLanguageChange(updateWindowTitle);
  return host;
}

/** A twin that failed to load answers the result-object shape too. */
function failed(error: unknown): { ok: false; error: string } {
  return { ok: false, error: errorText(error) };
}

export type HostApi = ReturnType<typeof createHostApi>;
