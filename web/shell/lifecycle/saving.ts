// Writing the open document: one save at a time through the save coordinator,
// the automatic save, and the lock that keeps saves away from renames and removals.
import { createSaveCoordinator, type PersistResult, type SaveCoordinator, type SaveRequest } from '../document/save-coordinator';
import type { DiskVersion, DocumentIdentity, DocumentSnapshot } from '../document/document-state';
import { sameDocument } from '../document/document-state';
import { logFailure } from '../../core/report';
import { baseName } from '../../core/paths';
import { isPrivateDocument } from './browser-paths';
import type { LifecycleCore, SaveOptions } from './core';
import type { ExternalCheckOptions, ExternalCheckResult } from './external-change';
import { sameDiskVersion } from './shell-state';

interface DesktopRequest extends SaveRequest {
  generation: number;
  silent: boolean;
  saveAs: boolean;
  replacing?: DiskVersion;
}

interface DesktopResult extends PersistResult {
  path: string | null;
  reason?: string;
  isNewPath?: boolean;
  version?: DiskVersion | null;
  /** With reason "save": the changed file the user chose to replace. */
  replacing?: DiskVersion;
}

type ExternalCheck = (options: ExternalCheckOptions) => Promise<ExternalCheckResult>;

/** The name a save dialog proposes: the file's own name, or "Untitled.md". */
export function defaultSaveName(path: string | null, untitled: string): string {
  return path ? baseName(path) : `${untitled}.md`;
}

export function createSaving(core: LifecycleCore, runExternalChangeCheck: ExternalCheck) {
  const { deps, state } = core;
  let coordinator: SaveCoordinator<DesktopResult, DesktopRequest> | undefined;

  async function persist(snapshot: DocumentSnapshot, request: DesktopRequest): Promise<DesktopResult> {
    let path = snapshot.path;
    if (path && !request.saveAs && !(request.replacing && sameDiskVersion(await core.readDiskVersion(path), request.replacing))) {
      const { outcome, replacing } = await runExternalChangeCheck({ beforeSave: true, expected: snapshot });
      if (outcome !== 'unchanged' && outcome !== 'keep') return { ok: false, reason: outcome, path, replacing };
    }
    if (!path || request.saveAs) {
      const chosen = await deps.host.saveAsDialog?.(defaultSaveName(path, deps.message('document.untitled')));
      if (!chosen) return { ok: false, reason: 'cancel', path };
      path = chosen;
    }
    const written = await deps.host.writeFile(path, snapshot.markdown);
    if (!written.ok) return { ok: false, reason: written.error || 'write-failed', path };
    return { ok: true, path, isNewPath: path !== snapshot.path, version: await core.readDiskVersion(path) };
  }

  function commit({ snapshot, result, request }: { snapshot: DocumentSnapshot; result: DesktopResult; request: DesktopRequest }): void {
    const current = core.getDocumentSnapshot().markdown;
    Object.assign(state, { path: result.path, markdown: current, savedMarkdown: snapshot.markdown, diskVersion: result.version ?? null });
    void deps.host.setDocPath(result.path).catch(logFailure('Recording the open document'));
    const newerEdits = current !== snapshot.markdown;
    core.markDirty(newerEdits);
    core.renderTitle();
    deps.sidebar?.setActiveFile?.(result.path);
    if (!request.silent) core.flash(newerEdits ? 'workflow.savedSnapshot' : 'workflow.saved');
    const folder = deps.sidebar?.shownFolder?.();
    if (result.isNewPath && folder) void Promise.resolve(deps.sidebar?.loadFolder?.(folder)).catch(logFailure('Reloading the sidebar'));
  }

  async function saveDocument({ silent = false, saveAs = false, replacing }: SaveOptions = {}): Promise<boolean> {
    if (core.fileOperation.busy) {
      core.fileOperation.deferredSave = true;
      if (!silent) core.flash('workflow.saveDeferred');
      return false;
    }
    core.cancelAutosave();
    if (!deps.host.isNative) return core.browser.save({ explicit: !silent, saveAs: saveAs || !state.path });
    coordinator ??= createSaveCoordinator<DesktopResult, DesktopRequest>({
      current: () => core.getDocumentSnapshot(),
      persist,
      commit,
    });
    try {
      const answer = await coordinator.request({ generation: core.documentGeneration, silent, saveAs, replacing });
      const reason = answer.result?.reason;
      // The check before this save asked the unsaved-changes question and the
      // user chose Save: that save runs now, once this one has settled.
      if (reason === 'save') return state.path === answer.result?.path && (await saveDocument({ silent, replacing: answer.result?.replacing }));
      if (!answer.ok && reason && reason !== 'cancel') core.flash('workflow.saveFailed', { reason });
      return answer.ok && !answer.stale;
    } catch (error) {
      core.flash('workflow.saveFailed', { reason: error instanceof Error ? error.message : String(error) });
      return false;
    }
  }

  async function beginFileOperation(expected?: DocumentIdentity): Promise<boolean> {
    if (core.fileOperation.busy) return false;
    core.fileOperation.busy = true;
    core.cancelAutosave();
    core.browser.cancel();
    await (deps.host.isNative ? coordinator?.whenIdle() : core.browser.whenIdle());
    if (expected && !sameDocument(expected, core.getDocumentSnapshot())) {
      core.fileOperation.busy = false;
      return false;
    }
    return true;
  }

  function endFileOperation(): void {
    const deferred = core.fileOperation.deferredSave;
    core.fileOperation.busy = false;
    core.fileOperation.deferredSave = false;
    if (!deps.host.isNative) {
      if ((deferred || state.dirty) && isPrivateDocument(state.path)) core.browser.schedule();
    } else if (deferred) void saveDocument({ silent: true });
    if (state.dirty) core.restartAutosave();
  }

  core.saveDocument = saveDocument;
  return { saveDocument, beginFileOperation, endFileOperation };
}
