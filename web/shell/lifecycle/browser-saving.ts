// Saving in the browser edition: private drafts saved automatically, opened
// files written back when asked, one save at a time through the browser
// save coordinator.
import type { BrowserSaveCoordinator, BrowserSaveRequest } from '../document/browser-save-coordinator';
import type { DiskVersion, DocumentSnapshot } from '../document/document-state';
import type { PersistResult } from '../document/save-coordinator';
import { logFailure } from '../../core/report';
import { temporaryDocuments } from '../document/temporary-documents';
import { errorText } from '../host/result';
import { isBrowserLibraryPath, isPrivateDocument } from './browser-paths';
import { describeBrowserSave, type BrowserSaveFacts } from './browser-save-state';
import type { LifecycleCore } from './core';
import type { ExternalCheckOptions, ExternalCheckResult } from './external-change';
import { defaultSaveName } from './saving';
import { sameDiskVersion } from './shell-state';

/** The delay of the automatic save of private drafts. */
export const BROWSER_SAVE_DELAY_MS = 550;

type BrowserModule = typeof import('../document/browser-save-coordinator');

export interface BrowserSaveHost {
  createBrowserDraft(name: string, text?: string): Promise<{ ok: true; path: string; storage: string } | { ok: false; error: string }>;
  /** The host's save dialog; it also lets the browser edition choose a file. */
  saveAsDialog?(name: string): Promise<string | null>;
}

interface BrowserResult extends PersistResult {
  path: string | null;
  reason?: string;
  created?: boolean;
  storage?: string;
  isNewPath?: boolean;
  version?: DiskVersion | null;
}

type ExternalCheck = (options: ExternalCheckOptions) => Promise<ExternalCheckResult>;

/** What the user answered to a file changed elsewhere that lets this save write over it. */
const WRITE_OVER: readonly ExternalCheckResult['outcome'][] = ['unchanged', 'keep', 'save'];

/** Installs browser saving on the lifecycle core; start-up calls it once in the browser edition. */
export function installBrowserSaving(core: LifecycleCore, module: BrowserModule, host: BrowserSaveHost, runExternalChangeCheck: ExternalCheck): void {
  const { deps, state } = core;
  const browser = core.browser;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const fail = (error: string | undefined, fallback: string): never => {
    throw new Error(error || deps.message(fallback));
  };

  async function persist(snapshot: DocumentSnapshot, request: BrowserSaveRequest): Promise<BrowserResult> {
    let path = snapshot.path;
    let created = false;
    let storage: string | undefined;
    if (request.saveAs) {
      path = (await host.saveAsDialog?.(defaultSaveName(snapshot.path, deps.message('document.untitled')))) ?? null;
      if (!path) return { ok: false, reason: 'cancel', path: snapshot.path };
    } else if (!path) {
      const draft = await host.createBrowserDraft(module.browserDraftName(snapshot.markdown, deps.message('document.untitled')), snapshot.markdown);
      if (!draft.ok) return fail(draft.error, 'workflow.draftFailed');
      ({ path, storage } = draft);
      created = true;
    }
    if (!created) {
      // Another tab of this browser may have written the draft since this tab
      // read it: its text is shown and the user decides, never written over unseen.
      if (!request.saveAs && !sameDiskVersion(await core.readDiskVersion(path), snapshot.diskVersion)) {
        const { outcome } = await runExternalChangeCheck({ beforeSave: true, expected: snapshot });
        if (!WRITE_OVER.includes(outcome)) return { ok: false, reason: 'changed-elsewhere', path };
      }
      const written = await deps.host.writeFile(path!, snapshot.markdown);
      if (!written.ok) return fail(written.error, 'workflow.browserSaveFailed');
      storage = written.storage;
    }
    return { ok: true, path, created, storage, isNewPath: path !== snapshot.path, version: await core.readDiskVersion(path) };
  }

  function commit({ snapshot, result, explicit }: { snapshot: DocumentSnapshot; result: BrowserResult; explicit: boolean }): void {
    const path = result.path!;
    const library = isBrowserLibraryPath(path);
    browser.storage = library ? (result.storage ?? 'unknown') : 'unknown';
    if (library && browser.storage === 'memory') temporaryDocuments.mark(path);
    else if (path !== snapshot.path) temporaryDocuments.protect(snapshot.path);
    if (path !== snapshot.path) {
      state.path = path;
      void deps.host.setDocPath(path).catch(logFailure('Recording the open document'));
      core.renderTitle();
      deps.sidebar?.setActiveFile?.(path);
      // A new draft shows in the Library, unless the user opened another folder while it was saved.
      const shown = deps.sidebar?.shownFolder?.();
      const folder = result.created && (!shown || isBrowserLibraryPath(shown)) ? 'web:/Browser Library' : shown;
      if (folder) void Promise.resolve(deps.sidebar?.loadFolder?.(folder)).catch(logFailure('Reloading the sidebar'));
    }
    state.savedMarkdown = snapshot.markdown;
    core.markDirty(state.markdown !== snapshot.markdown);
    if (explicit) {
      core.flash(library ? (browser.storage === 'memory' ? 'workflow.savedTemporary' : 'workflow.savedPrivately') : 'workflow.savedToFile');
    }
    if (core.isCurrentDocument({ generation: snapshot.generation, path })) state.diskVersion = result.version ?? null;
  }

  const coordinator: BrowserSaveCoordinator<BrowserResult> = module.createBrowserSaveCoordinator<BrowserResult>({
    current: () => core.getDocumentSnapshot(),
    persist,
    commit,
    onPendingChange: (count) => {
      browser.saving = count > 0;
      browser.render();
    },
  });

  browser.cancel = () => {
    clearTimeout(timer);
    timer = undefined;
  };
  browser.whenIdle = () => coordinator.whenIdle();

  browser.schedule = (delay = BROWSER_SAVE_DELAY_MS) => {
    if (!isPrivateDocument(state.path)) return;
    if (core.fileOperation.busy) {
      core.fileOperation.deferredSave = true;
      return;
    }
    clearTimeout(timer);
    timer = setTimeout(() => void browser.save({}), delay);
  };

  browser.save = async ({ explicit = false, saveAs = false }) => {
    if (core.fileOperation.busy) {
      core.fileOperation.deferredSave = true;
      return false;
    }
    browser.cancel();
    const generation = core.documentGeneration;
    browser.error = '';
    browser.render();
    let declined = false;
    try {
      const answer = await coordinator.request({ generation, explicit, saveAs });
      declined = !answer.ok && answer.result?.reason === 'changed-elsewhere';
      return answer.ok && !answer.stale;
    } catch (error) {
      if (core.documentGeneration === generation) {
        browser.error = error instanceof Error ? error.message : errorText(error);
        core.flash('workflow.saveFailed', { reason: browser.error });
      }
      return false;
    } finally {
      browser.render();
      // A declined overwrite waits for the next edit, not for the next timer.
      if (core.documentGeneration === generation && state.dirty && isPrivateDocument(state.path) && !browser.error && !declined && coordinator.pending === 0) {
        browser.schedule();
      }
    }
  };

  browser.render = () => {
    const facts: BrowserSaveFacts = {
      saving: browser.saving,
      dirty: state.dirty || !!deps.view()?.holdsEdits,
      path: state.path,
      privateDocument: isPrivateDocument(state.path),
      storage: browser.storage,
      error: browser.error,
    };
    const indicator = describeBrowserSave(facts);
    const label = document.getElementById('browser-save-state');
    if (label) {
      label.textContent = module.browserSaveLabel(facts);
      label.dataset.state = indicator.state;
      label.title = deps.message(indicator.tooltip);
      label.setAttribute('aria-label', deps.message(indicator.label));
    }
    const button = document.getElementById('status-save');
    if (button) {
      button.hidden = indicator.statusText === null;
      button.textContent = indicator.statusText ? deps.message(indicator.statusText) : '';
      button.dataset.state = indicator.state;
      button.title = deps.message(indicator.tooltip);
    }
  };
  browser.render();
}
