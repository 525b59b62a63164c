// Loading a text, opening a path, a new document and the unsaved-changes
// question. Every wait is followed by a check that the document it started for
// is still the open one; a superseded step answers false without a message.
import { documentChanged, loadedDocumentState, savedAndClean, type DocumentSnapshot } from '../document/document-state';
import type { GenerationToken } from '../../core/generation-guard';
import { baseName, parentPath } from '../../core/paths';
import { logFailure } from '../../core/report';
import type { LifecycleCore } from './core';
import { isBrowserLibraryPath } from './browser-paths';
import { resolveDocumentTarget, targetsLocation, type DocumentTarget } from './document-target';

const MIB = 1024 * 1024;
/** The largest file the host reads (its read limit). */
const MAX_OPEN_BYTES = 20 * MIB;

export interface LoadOptions {
  /** The open request this load belongs to; without one, every open under way is superseded. */
  openIntent?: GenerationToken;
  preserveBrowserContinuation?: boolean;
  /**
   * The unsaved-changes question of this load; default `confirmReplaceDocument`.
   * A load made by a step that a save waits for passes one that does not save.
   */
  confirmReplace?: () => Promise<boolean>;
}

/** The unsaved-changes question's answer before anything is done about it. */
export type ReplaceAnswer = 'replace' | 'save' | 'cancel';

export interface OpenTarget extends DocumentTarget {
  /** A snapshot handed out by `prepareNavigation`: the question was already asked. */
  navigationAuthorization?: DocumentSnapshot;
}

export function createLoading(core: LifecycleCore) {
  const { deps, state } = core;
  const authorizations = new WeakSet<DocumentSnapshot>();
  const superseded = (intent?: GenerationToken) => !!intent && !intent.isCurrent();

  async function askBeforeReplacing(): Promise<ReplaceAnswer> {
    if (!state.dirty) return 'replace';
    const answer = await deps.host.confirmDiscard();
    return answer === 'discard' ? 'replace' : answer === 'save' ? 'save' : 'cancel';
  }

  async function confirmReplaceDocument(): Promise<boolean> {
    const answer = await askBeforeReplacing();
    if (answer !== 'save') return answer === 'replace';
    const saved = await core.saveDocument();
    if (savedAndClean(saved, state.dirty)) return true;
    if (saved) core.flash('workflow.staying');
    return false;
  }

  async function loadDocument(text: string, path: string | null, options: LoadOptions = {}): Promise<boolean> {
    const { openIntent } = options;
    if (deps.hooks?.collaborationActive?.()) {
      core.flash('workflow.collaborationActive');
      return false;
    }
    if (superseded(openIntent)) return false;
    core.documentGeneration += 1;
    const generation = core.documentGeneration;
    const before = core.getDocumentSnapshot();
    if (!openIntent) core.openGuard.invalidate();
    await deps.hooks?.recordHumanEdits?.();
    if (superseded(openIntent) || !core.isCurrentDocument(before)) return false;
    if (documentChanged(before, core.getDocumentSnapshot())) {
      const replace = await (options.confirmReplace ?? confirmReplaceDocument)();
      if (!replace || superseded(openIntent) || core.documentGeneration !== generation) return false;
    }
    core.cancelAutosave();
    core.browser.cancel();
    core.browser.error = '';
    deps.hooks?.closeDocumentPanels?.();
    if (!isBrowserLibraryPath(path)) core.browser.storage = 'unknown';
    // Another document opens at its top (a link to a heading moves there after); the same file read again keeps the place.
    const another = path === null || path !== state.path;
    Object.assign(state, {
      path,
      markdown: text,
      savedMarkdown: text,
      bibliographyPath: null,
      bibliography: '',
      authorshipLedger: null,
      authorshipSource: text,
      diskVersion: null,
    });
    void deps.host.setDocPath(path, { preserveBrowserContinuation: !!options.preserveBrowserContinuation }).catch(logFailure('Recording the open document'));
    const view = core.view();
    if (another) deps.chrome.showDocumentStart?.();
    if (view) await view.load(text);
    const stillCurrent = () => !superseded(openIntent) && core.documentGeneration === generation && state.path === path;
    if (!stillCurrent()) return false;
    const loaded = loadedDocumentState(text, view ? view.getMarkdown() : text);
    state.markdown = loaded.markdown;
    core.markDirty(loaded.dirty);
    core.renderTitle();
    core.refreshAfterLoad();
    const version = await core.readDiskVersion(path);
    if (!stillCurrent()) return false;
    state.diskVersion = version;
    await deps.hooks?.loadAuthorship?.(text, path, generation);
    return core.documentGeneration === generation;
  }

  /**
   * Whether the file at `path` failed to open for being over the host's read
   * limit; then the notice above the document says so, naming the file, and
   * stays: the document shown meanwhile (the welcome document at start-up)
   * could otherwise pass for the one asked for.
   */
  async function noticeTooLarge(token: GenerationToken, path: string): Promise<boolean> {
    const version = await core.readDiskVersion(path);
    if (!version || version.size <= MAX_OPEN_BYTES) return false;
    if (token.isCurrent()) deps.chrome.showNotice?.('workflow.openTooLarge', { name: baseName(path), size: Math.round((version.size / MIB) * 10) / 10, limit: MAX_OPEN_BYTES / MIB });
    return true;
  }

  async function reveal(token: GenerationToken, text: string, target: OpenTarget): Promise<void> {
    const view = core.view();
    if (!view) return;
    const identity = core.getDocumentSnapshot();
    const range = resolveDocumentTarget(text, target);
    if (!token.isCurrent() || !core.isCurrentDocument(identity)) return;
    await view.revealLocation(range.start, range.end);
    if (!token.isCurrent() || !core.isCurrentDocument(identity)) return;
    core.renderModeBadges();
    core.requestMenuRefresh();
  }

  async function openDocument(path: string | null | undefined, target?: OpenTarget): Promise<boolean> {
    if (!path) return false;
    if (core.fileOperationBusy()) return false;
    const token = core.openGuard.begin();
    if (path === state.path) {
      if (targetsLocation(target)) await reveal(token, core.getDocumentSnapshot().markdown, target!);
      return true;
    }
    const authorization = target?.navigationAuthorization;
    const authorized = !!authorization && authorizations.delete(authorization) && !documentChanged(authorization, core.getDocumentSnapshot());
    if (!authorized && (!(await confirmReplaceDocument()) || !token.isCurrent())) return false;
    const before = core.getDocumentSnapshot();
    const answer = await deps.host.readFile(path);
    if (!token.isCurrent()) return false;
    if (!answer.ok) {
      if (!(await noticeTooLarge(token, path))) core.flash('workflow.openFailed', { reason: answer.error });
      return false;
    }
    if (documentChanged(before, core.getDocumentSnapshot()) && (!(await confirmReplaceDocument()) || !token.isCurrent())) return false;
    if (isBrowserLibraryPath(path)) core.browser.storage = answer.storage ?? 'unknown';
    // Cleared before the load, whose view may give a notice of its own (a note opened in the source view).
    deps.chrome.clearNotice?.();
    if (!(await loadDocument(answer.content, path, { openIntent: token })) || !token.isCurrent()) return false;
    if (core.pendingReconnectPath) {
      core.pendingReconnectPath = null;
      deps.chrome.showReopenButton?.(false);
    }
    if (targetsLocation(target)) await reveal(token, answer.content, target!);
    const sidebar = deps.sidebar;
    if (sidebar?.shownFolder && !sidebar.shownFolder() && sidebar.loadFolder) {
      const folder = parentPath(path);
      if (folder) void Promise.resolve(sidebar.loadFolder(folder)).catch(logFailure('Reloading the sidebar'));
    }
    return true;
  }

  async function newDocument(): Promise<boolean> {
    if (core.fileOperationBusy()) return false;
    if (!(await confirmReplaceDocument())) return false;
    await loadDocument('', null);
    return true;
  }

  async function prepareNavigation(): Promise<DocumentSnapshot | false> {
    if (core.fileOperationBusy()) return false;
    if (!(await confirmReplaceDocument())) return false;
    const authorization = Object.freeze(core.getDocumentSnapshot());
    authorizations.add(authorization);
    return authorization;
  }

  core.confirmReplaceDocument = confirmReplaceDocument;
  core.askBeforeReplacing = askBeforeReplacing;
  return { loadDocument, openDocument, newDocument, prepareNavigation, confirmReplaceDocument };
}
