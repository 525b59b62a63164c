// The lifecycle's shared core: the record, the generation that dates every
// load, snapshots, the dirty flag and the title. The operations of the other
// lifecycle files are attached to the same object, so they can call each other.
import { createGenerationGuard, type GenerationGuard } from '../../core/generation-guard';
import type { DiskVersion, DocumentSnapshot } from '../document/document-state';
import { baseName } from '../../core/paths';
import { logFailure } from '../../core/report';
import type { ReplaceAnswer } from './loading';
import type { DocumentView, LifecycleDependencies } from './ports';
import { createShellState, type ShellState } from './shell-state';

export const AUTOSAVE_DELAY_MS = 1500;
const STATISTICS_DELAY_MS = 250;
const OUTLINE_DELAY_MS = 300;

export interface SaveOptions {
  silent?: boolean;
  saveAs?: boolean;
  /** The changed file the user already chose to replace: while the file stays so, the save asks nothing. */
  replacing?: DiskVersion;
}

/** The browser edition's save state; on the desktop these stay at rest and do nothing. */
export interface BrowserSaving {
  /** The Browser Library's storage kind of the open document ("memory", …), "unknown" outside it. */
  storage: string;
  error: string;
  saving: boolean;
  save(options: { explicit?: boolean; saveAs?: boolean }): Promise<boolean>;
  schedule(delay?: number): void;
  cancel(): void;
  whenIdle(): Promise<void>;
  render(): void;
}

export interface LifecycleCore {
  readonly deps: LifecycleDependencies;
  readonly state: ShellState;
  /** Dates every load of the open document; incremented before anything else of a load. */
  documentGeneration: number;
  /** Open requests: the newest wins, and a load that is not an open supersedes them all. */
  readonly openGuard: GenerationGuard;
  view(): DocumentView | null;
  getDocumentSnapshot(): DocumentSnapshot;
  isCurrentDocument(snapshot: { generation: number; path: string | null }): boolean;
  readDiskVersion(path?: string | null): Promise<DiskVersion | null>;
  markDirty(dirty: boolean): void;
  /** Shows the unsaved mark while the document is dirty or text typed for it is still held on its way in. */
  renderUnsaved(): void;
  renderTitle(): void;
  renderModeBadges(): void;
  requestMenuRefresh(): void;
  /** Statistics at once, the outline and the active file, after a load. */
  refreshAfterLoad(): void;
  scheduleRefreshes(): void;
  restartAutosave(): void;
  cancelAutosave(): void;
  /** The file-operation lock; while held, opens are refused and saves deferred. */
  fileOperation: { busy: boolean; deferredSave: boolean };
  /** Flashes the busy message and answers true while a file operation runs. */
  fileOperationBusy(): boolean;
  browser: BrowserSaving;
  /** Browser edition: the last visit's document, waiting for the user to grant access again. */
  pendingReconnectPath: string | null;
  flash(key: string, values?: Record<string, unknown>): void;
  // Attached by the other lifecycle files.
  saveDocument(options?: SaveOptions): Promise<boolean>;
  confirmReplaceDocument(): Promise<boolean>;
  askBeforeReplacing(): Promise<ReplaceAnswer>;
}

export function createLifecycleCore(deps: LifecycleDependencies): LifecycleCore {
  const state = createShellState(deps.initialSettings);
  let autosaveTimer: ReturnType<typeof setTimeout> | undefined;
  let statisticsTimer: ReturnType<typeof setTimeout> | undefined;
  let outlineTimer: ReturnType<typeof setTimeout> | undefined;

  const core: LifecycleCore = {
    deps,
    state,
    documentGeneration: 0,
    openGuard: createGenerationGuard(),
    view: () => deps.view(),
    fileOperation: { busy: false, deferredSave: false },

    getDocumentSnapshot() {
      const view = deps.view();
      return {
        generation: core.documentGeneration,
        path: state.path,
        markdown: view ? view.getMarkdown() : state.markdown,
        savedMarkdown: state.savedMarkdown,
        diskVersion: state.diskVersion ? { ...state.diskVersion } : null,
        dirty: state.dirty,
      };
    },
    isCurrentDocument: (snapshot) => snapshot.generation === core.documentGeneration && snapshot.path === state.path,
    async readDiskVersion(path = state.path) {
      if (!path) return null;
      const answer = await deps.host.fileVersion(path).catch(logFailure('Reading the document version', null));
      return answer && answer.ok ? { modified: answer.modified, size: answer.size } : null;
    },

    markDirty(dirty) {
      state.dirty = dirty;
      core.renderUnsaved();
    },
    renderUnsaved() {
      const unsaved = state.dirty || !!deps.view()?.holdsEdits;
      deps.chrome.showDirty(unsaved);
      core.browser.render();
      void deps.host.setDirty(unsaved).catch(logFailure('Marking the window as edited'));
    },
    renderTitle() {
      const name = state.path ? baseName(state.path) : deps.message('document.untitled');
      const label = deps.message('document.renameNamed', { name });
      deps.chrome.showTitle(name, label, state.path ? label : deps.message('document.nameAndSave'));
    },
    renderModeBadges() {
      const view = deps.view();
      deps.chrome.setBadges({
        sourceMode: !!view?.isSourceMode,
        focusMode: !!view?.focusMode,
        typewriterMode: !!view?.typewriterMode,
        readingMode: !!view?.readingMode,
        autosave: !!state.settings.autosave,
      });
    },
    requestMenuRefresh() {
      window.dispatchEvent(new Event('brindlemar:menu-state'));
    },
    refreshAfterLoad() {
      clearTimeout(statisticsTimer);
      clearTimeout(outlineTimer);
      deps.chrome.updateStatistics(state.markdown);
      deps.sidebar?.renderOutline?.(state.markdown);
      deps.sidebar?.setActiveFile?.(state.path);
    },
    scheduleRefreshes() {
      clearTimeout(statisticsTimer);
      clearTimeout(outlineTimer);
      statisticsTimer = setTimeout(() => deps.chrome.updateStatistics(state.markdown), STATISTICS_DELAY_MS);
      outlineTimer = setTimeout(() => deps.sidebar?.renderOutline?.(state.markdown), OUTLINE_DELAY_MS);
    },
    restartAutosave() {
      clearTimeout(autosaveTimer);
      if (!state.settings.autosave || !state.path) return;
      autosaveTimer = setTimeout(() => void core.saveDocument({ silent: true }), AUTOSAVE_DELAY_MS);
    },
    cancelAutosave() {
      clearTimeout(autosaveTimer);
      autosaveTimer = undefined;
    },
    fileOperationBusy() {
      if (!core.fileOperation.busy) return false;
      core.flash('workflow.fileBusy');
      return true;
    },
    flash(key, values) {
      deps.chrome.flash(deps.message(key, values));
    },
    browser: {
      storage: 'unknown',
      error: '',
      saving: false,
      save: async () => false,
      schedule: () => undefined,
      cancel: () => undefined,
      whenIdle: async () => undefined,
      render: () => undefined,
    },
    pendingReconnectPath: null,
    saveDocument: () => Promise.reject(new Error('Saving is not installed')),
    confirmReplaceDocument: () => Promise.reject(new Error('Loading is not installed')),
    askBeforeReplacing: () => Promise.reject(new Error('Loading is not installed')),
  };
  return core;
}
