// Taking the editor's changes into the record, the review of unsaved changes,
// references for citations, folders and the first document after start-up.
import { baseName } from '../../core/paths';
import { logFailure } from '../../core/report';
import { temporaryDocuments } from '../document/temporary-documents';
import { withLibraryRoot } from '../settings/settings-store';
import { isBrowserLibraryPath } from './browser-paths';
import type { LifecycleCore } from './core';
import type { LoadOptions } from './loading';

type LoadDocument = (text: string, path: string | null, options?: LoadOptions) => Promise<boolean>;

export function createEditing(core: LifecycleCore, loadDocument: LoadDocument) {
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
    const folder = await deps.host.openFolderDialog?.();
    if (!folder) return false;
    void Promise.resolve(deps.sidebar?.loadFolder?.(folder)).catch(logFailure('Opening the folder in the sidebar'));
    const change = withLibraryRoot(state.settings, folder);
    state.settings = { ...state.settings, ...change };
    await deps.host.setSettings(change);
    return true;
  }

  /** Desktop: the welcome document, untitled and clean; documents named at launch are opened afterwards. */
  async function restoreStartupDocument(): Promise<void> {
    await loadDocument(deps.welcomeDocument(), null);
  }

  return { acceptEditorMarkdown, notePendingChange, reviewSourceChanges, attachBibliography, openFolder, restoreStartupDocument };
}
