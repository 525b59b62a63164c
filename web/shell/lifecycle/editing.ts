// Taking the editor's changes into the record, the review of unsaved changes,
// references for citations, folders and the first document after start-up.
import { baseName, isWebPath } from '../../core/paths';
import { browserContinuation, browserRestoreDecision, storedBrowserDocument } from '../host/browser-continuation';
import { logFailure } from '../../core/report';
import { temporaryDocuments } from '../document/temporary-documents';
import { withLibraryRoot } from '../settings/settings-store';
import { isBrowserLibraryPath } from './browser-paths';
import type { LifecycleCore } from './core';
import type { LoadOptions } from './loading';

type LoadDocument = (text: string, path: string | null, options?: LoadOptions) => Promise<boolean>;

export function createEditing(core: LifecycleCore, loadDocument: LoadDocument, loadingOpen: (path: string) => Promise<boolean>) {
  const { deps, state } = core;

  /** The editor's change notification: the text becomes the record's, and the document dirty when it differs. */
  function acceptEditorMarkdown(markdown: string): void {
    state.markdown = markdown;
    if (isBrowserLibraryPath(state.path) && core.browser.storage === 'memory') temporaryDocuments.mark(state.path);
    core.browser.error = '';
    deps.hooks?.pushLocalMarkdown?.(markdown);
    deps.hooks?.scheduleHumanEditRecording?.();
    core.markDirty(markdown !== state.savedMarkdown);
    core.scheduleRefreshes();
    core.browser.schedule();
    core.restartAutosave();
  }

  /** The editor reports a change before its text is final. */
  function notePendingChange(): void {
    if (!state.dirty) core.markDirty(true);
    core.browser.schedule();
    core.restartAutosave();
  }

  async function reviewSourceChanges(): Promise<void> {
    const current = core.getDocumentSnapshot().markdown;
    const answer = await deps.showReview(state.savedMarkdown, current, {
      get title() { return deps.message('workflow.reviewTitle'); },
      get detail() { return deps.message('workflow.reviewDetail'); },
      get baselineLabel() { return deps.message('workflow.savedSource'); },
      get currentLabel() { return deps.message('workflow.currentSource'); },
    });
    const view = core.view();
    if (answer !== 'source' || !view || view.isSourceMode) return;
    await view.setSourceMode?.(true);
    core.renderModeBadges();
    core.requestMenuRefresh();
  }

  async function attachBibliography(): Promise<boolean> {
    if (!deps.host.openReferenceFileDialog) {
      core.flash('workflow.referencesUnavailable');
      return false;
    }
    const path = await deps.host.openReferenceFileDialog();
    if (!path) return false;
    const read = await deps.host.readFile(path);
    if (!read.ok) {
      core.flash('workflow.referencesFailed', { reason: read.error });
      return false;
    }
    state.bibliographyPath = path;
    state.bibliography = read.content;
    core.flash('workflow.referencesAttached', { name: baseName(path) });
    return true;
  }

  async function openFolder(): Promise<boolean> {
    // A folder copied into the browser's Library reports each file it copied.
    let copied: number | null = null;
    const folder = await deps.host.openFolderDialog?.({
      onImportProgress(done, total) {
        copied = done;
        core.flash('workflow.importProgress', { copied: done, total });
      },
    });
    if (!folder) return false;
    if (copied !== null) core.flash('workflow.imported', { count: copied, folder: baseName(folder) });
    void Promise.resolve(deps.sidebar?.loadFolder?.(folder)).catch(logFailure('Opening the folder in the sidebar'));
    const change = withLibraryRoot(state.settings, folder);
    state.settings = { ...state.settings, ...change };
    await deps.host.setSettings(change);
    return true;
  }

  /**
   * The first document: on the desktop the welcome document, untitled and clean
   * (start-up asks for it only when no document named at launch opened); in the browser edition
   * the last visit's document when it can be read without asking, else the
   * welcome document with a word on why. Its loads leave the stored last
   * document alone: a draft made while start-up runs is the newer choice.
   */
  async function restoreStartupDocument(): Promise<void> {
    const last = deps.host.isNative ? null : storedBrowserDocument(state.settings);
    if (isWebPath(last)) {
      const read = deps.host.readFileForStartup ? await deps.host.readFileForStartup(last) : await deps.host.readFile(last);
      const decision = browserRestoreDecision(read);
      if (decision === 'restore' && read.ok) {
        const storage = read.storage ?? 'unknown';
        if (storage === 'memory') temporaryDocuments.mark(last);
        if (isBrowserLibraryPath(last)) core.browser.storage = storage;
        await loadDocument(read.content, last, { preserveBrowserContinuation: true });
        return;
      }
      if (decision === 'reconnect') {
        core.pendingReconnectPath = last;
        deps.chrome.showReopenButton?.(true);
        core.flash('workflow.previousNeedsAccess');
      } else {
        await forgetStartupDocument(last);
        core.flash('workflow.previousUnavailable');
      }
    }
    await loadDocument(deps.welcomeDocument(), null, { preserveBrowserContinuation: true });
  }

  /** Forgets the unreadable `last`, unless a draft made during the read is now the stored document. */
  async function forgetStartupDocument(last: string): Promise<void> {
    const stored = await deps.host.getSettings().catch(logFailure('Reading the stored last document', null));
    if (!stored || storedBrowserDocument(stored) !== last) return;
    const cleared = browserContinuation(null);
    state.settings = { ...state.settings, ...cleared };
    await deps.host.setSettings(cleared).catch(logFailure('Forgetting the previous document'));
  }

  /** Opens the last visit's document once the user grants access again. */
  async function reopenPreviousDocument(): Promise<boolean> {
    const path = core.pendingReconnectPath;
    const opened = path ? await loadingOpen(path) : false;
    if (!opened) core.flash('workflow.accessNotRestored');
    return opened;
  }

  return { acceptEditorMarkdown, notePendingChange, reviewSourceChanges, attachBibliography, openFolder, restoreStartupDocument, reopenPreviousDocument };
}
