// Renaming and removing the open document, under the file-operation lock.
import { markdownRenameName } from '../document/browser-draft';
import { renameOutcome, savedAndClean, type DiskVersion, type DocumentIdentity, type DocumentSnapshot } from '../document/document-state';
import { temporaryDocuments } from '../document/temporary-documents';
import { logFailure } from '../../core/report';
import { baseName, joinPath, parentPath } from '../../core/paths';
import { isBrowserDraftPath, isBrowserLibraryPath, isDeviceFilePath } from './browser-paths';
import type { LifecycleCore, SaveOptions } from './core';
import type { LoadOptions } from './loading';
import { askAboutLinks, planRenameLinks, type RenameLinkPlan } from './rename-links';
import { reloadSidebarShowing } from './sidebar-reload';

interface FileOperationLock {
  beginFileOperation(expected?: DocumentIdentity): Promise<boolean>;
  endFileOperation(): void;
}

interface Collaborators extends FileOperationLock {
  saveDocument(options?: SaveOptions): Promise<boolean>;
  loadDocument(text: string, path: string | null, options?: LoadOptions): Promise<boolean>;
  openDocument(path: string): Promise<boolean>;
}

/** The question, the result message and the failure message of each kind of removal of `path`. */
function removalTexts(kind: string, native: boolean, path: string) {
  // A Library file is a private draft when it was made as one; a note copied in or dropped is a note.
  if (kind === 'delete-private' && isBrowserDraftPath(path)) {
    return { title: 'workflow.deleteDraftTitle', detail: 'workflow.deleteDraftDetail', primary: 'workflow.deleteDraft', done: 'workflow.draftDeleted', failed: 'workflow.draftNotDeleted' };
  }
  if (kind === 'delete-private') {
    return { title: 'workflow.deleteDraftTitle', detail: 'workflow.deleteNoteDetail', primary: 'workflow.deleteNote', done: 'workflow.noteDeleted', failed: 'workflow.noteNotDeleted' };
  }
  if (kind === 'trash') {
    return native
      ? { title: 'workflow.trashTitle', detail: 'workflow.trashDetail', primary: 'workflow.moveToTrash', done: 'workflow.movedToTrash', failed: 'workflow.notMoved' }
      : { title: 'workflow.trashTitle', detail: 'workflow.folderTrashDetail', primary: 'workflow.moveToTrash', done: 'workflow.movedToFolderTrash', failed: 'workflow.notMoved' };
  }
  return { title: 'workflow.forgetTitle', detail: 'workflow.forgetDetail', primary: 'workflow.forgetFile', done: 'workflow.forgotten', failed: 'workflow.accessNotRemoved' };
}

/** An error whose message is shown at the rename field. */
function renameError(message: string): Error {
  return new Error(message);
}

export function createFileOperations(core: LifecycleCore, ops: Collaborators) {
  const { deps, state } = core;
  let beginTitleRename: (() => void) | undefined;

  /** Makes `path` the open document's path after it was written elsewhere (same generation). */
  function adoptSavedPath(
    expected: { generation: number; path: string | null; markdown: string },
    path: string,
    version: DiskVersion | null,
    storage = 'unknown',
  ): boolean {
    if (!core.isCurrentDocument(expected)) return false;
    const current = core.getDocumentSnapshot().markdown;
    Object.assign(state, { path, markdown: current, savedMarkdown: expected.markdown, diskVersion: version });
    core.browser.storage = isBrowserLibraryPath(path) ? storage : 'unknown';
    if (core.browser.storage === 'memory') temporaryDocuments.mark(path);
    else if (path !== expected.path) temporaryDocuments.protect(expected.path);
    void deps.host.setDocPath(path).catch(logFailure('Recording the open document'));
    core.markDirty(current !== expected.markdown);
    core.renderTitle();
    deps.sidebar?.setActiveFile?.(path);
    return true;
  }

  /**
   * Browser edition: a private draft under the new name with the snapshot's text
   * (an untitled document, or a copy of a file whose own name cannot change).
   */
  async function privateCopy(name: string, snapshot: DocumentSnapshot, texts: { memory: string; adopted: string; other: string }, failure: string) {
    const draft = await deps.host.createBrowserDraft?.(name, snapshot.markdown);
    if (!draft?.ok) throw renameError((draft && !draft.ok && draft.error) || deps.message(failure));
    const version = await core.readDiskVersion(draft.path);
    const adopted = adoptSavedPath(snapshot, draft.path, version, draft.storage);
    void Promise.resolve(deps.sidebar?.loadFolder?.('web:/Browser Library')).catch(logFailure('Reloading the sidebar'));
    const shown = baseName(draft.path);
    core.flash(!adopted ? texts.other : draft.storage === 'memory' ? texts.memory : texts.adopted, { name: shown });
    return true;
  }

  async function nameUntitled(name: string): Promise<boolean> {
    const snapshot = core.getDocumentSnapshot();
    if (!(await ops.beginFileOperation(snapshot))) return false;
    try {
      if (!deps.host.isNative) {
        const texts = { memory: 'workflow.temporaryCopyNamed', adopted: 'workflow.savedPrivatelyAs', other: 'workflow.draftCreatedElsewhere' };
        return await privateCopy(name, snapshot, texts, 'workflow.draftFailed');
      }
      const path = await deps.host.saveAsDialog?.(name);
      if (!path) return false;
      const written = await deps.host.writeFile(path, snapshot.markdown);
      if (!written.ok) throw renameError(written.error || deps.message('workflow.couldNotSave'));
      const version = await core.readDiskVersion(path);
      const shown = baseName(path);
      if (!adoptSavedPath(snapshot, path, version)) core.flash('workflow.savedUnchanged', { name: shown });
      else core.flash(state.dirty ? 'workflow.savedNewer' : 'workflow.savedAs', { name: shown });
      return true;
    } finally {
      ops.endFileOperation();
    }
  }

  /** Renames the open document to the typed name; throws an error to show at the rename field. */
  async function renameCurrentDocument(typed: string): Promise<boolean> {
    const currentName = state.path ? baseName(state.path) : `${deps.message('document.untitled')}.md`;
    const checked = markdownRenameName(typed, currentName);
    if (!checked.ok) throw renameError(checked.error);
    const name = checked.name;
    if (name === currentName && state.path) return true;
    // Such a save may just have made the untitled document a private draft.
    if (!state.path && core.browser.saving) await core.browser.whenIdle();
    try {
      if (!state.path) return await nameUntitled(name);
      const links = await planRenameLinks(deps, linkRoots(), state.path, name);
      const choice = links ? await askAboutLinks(deps, links) : 'rename';
      if (choice === 'cancel') return false;
      if (state.dirty) {
        const saved = isBrowserLibraryPath(state.path) ? await core.browser.save({ explicit: true }) : await ops.saveDocument();
        if (!savedAndClean(saved, state.dirty)) {
          if (saved) core.flash('workflow.renameCancelled');
          return false;
        }
      }
      return await renameTitled(name, currentName, choice === 'update' ? links : null);
    } catch (error) {
      // The backend refuses with its reason as text: the name is taken, too long, or the like.
      if (typeof error === 'string' && error) throw renameError(deps.message('workflow.renameFailedBecause', { reason: error }));
      throw renameError((error instanceof Error && error.message) || deps.message('workflow.renameFailed'));
    }
  }

  /** The folders whose notes may link to the open document: the sidebar's, then the Library's. */
  function linkRoots(): string[] {
    const shown = deps.sidebar?.shownFolder?.();
    return [...(shown ? [shown] : []), ...(state.settings.libraryRoots ?? [])];
  }

  /** Renames the file on disk with its version history, and with its links rewritten when `links` is given. */
  async function renameOnDisk(from: string, name: string, oldName: string, links: RenameLinkPlan | null) {
    const host = deps.host;
    const answer = links
      ? await host.renameWorkspaceFile?.(links.root, links.sourceRelative, name, true, true, true)
      : host.isNative
        ? await host.renameDocumentFile?.(from, name)
        : await host.renameWorkspaceFile?.(parentPath(from), oldName, name, true, false, false);
    return answer as { applied?: boolean; destinationPath?: string } | undefined;
  }

  async function renameTitled(name: string, oldName: string, links: RenameLinkPlan | null): Promise<boolean> {
    const snapshot = core.getDocumentSnapshot();
    if (!(await ops.beginFileOperation(snapshot))) {
      core.flash('workflow.renameChanged');
      return false;
    }
    try {
      await deps.hooks?.recordHumanEdits?.();
      const from = snapshot.path!;
      if (isDeviceFilePath(from)) {
        const texts = { memory: 'workflow.temporaryCopyNamed', adopted: 'workflow.privateCopyNamed', other: 'workflow.privateCopyElsewhere' };
        return await privateCopy(name, snapshot, texts, 'workflow.copyFailed');
      }
      const answer = await renameOnDisk(from, name, oldName, links);
      if (!answer?.applied) throw renameError(deps.message('workflow.renameFailed'));
      const destination = answer.destinationPath || joinPath(parentPath(from), name);
      temporaryDocuments.move(from, destination);
      if (deps.hooks?.moveAuthorship && !deps.hooks.moveAuthorship(from, destination)) core.flash('workflow.authorshipRemains');
      const outcome = renameOutcome(snapshot, core.getDocumentSnapshot(), destination);
      const reloadSidebar = () => reloadSidebarShowing(deps.sidebar, [from, destination]);
      if (!outcome.applied) {
        reloadSidebar();
        core.flash('workflow.renamedElsewhere', { name: oldName });
        return true;
      }
      state.path = destination;
      void deps.host.setDocPath(destination).catch(logFailure('Recording the open document'));
      core.renderTitle();
      deps.sidebar?.setActiveFile?.(destination);
      const version = await core.readDiskVersion(destination);
      if (core.documentGeneration === snapshot.generation && state.path === destination) state.diskVersion = version;
      reloadSidebar();
      // The note linked to itself: its text on disk changed with the rename.
      if (links?.touchesSource && !state.dirty) await reloadFromDisk(destination);
      core.flash(links ? 'workflow.renamedWithLinks' : 'workflow.renamedTo', { name, count: links?.links ?? 0, documents: links?.documents ?? 0 });
      return true;
    } finally {
      ops.endFileOperation();
    }
  }

  async function reloadFromDisk(path: string): Promise<void> {
    const read = await deps.host.readFile(path);
    if (read.ok && state.path === path && !state.dirty) await ops.loadDocument(read.content, path);
  }

  /** Removes a document after asking: "delete-private" (a private draft), "trash", or any other kind to forget a browser file. */
  async function removeDocument(path: string, root: string, kind = 'trash'): Promise<boolean> {
    if (core.fileOperationBusy()) return false;
    const texts = removalTexts(kind, deps.host.isNative, path);
    const name = baseName(path);
    const isOpen = path === state.path;
    // Taken before asking, so that text typed while the question is open is kept, not discarded.
    const snapshot = isOpen ? core.getDocumentSnapshot() : undefined;
    const detail = deps.message(texts.detail) + (isOpen && state.dirty ? ` ${deps.message('workflow.discardNote')}` : '');
    const answer = await deps.showChoice({
      get message() { return deps.message(texts.title, { name }); },
      detail,
      get primary() { return deps.message(texts.primary); },
      secondary: null,
    });
    if (answer !== 'save' || core.fileOperationBusy()) return false;
    if (!(await ops.beginFileOperation(snapshot))) {
      core.flash('workflow.removeChanged');
      return false;
    }
    try {
      await removeFile(kind, path, root, texts.failed);
      temporaryDocuments.protect(path);
      let done = texts.done;
      if (path === state.path) {
        const current = core.getDocumentSnapshot();
        if (!snapshot || !core.isCurrentDocument(snapshot) || current.markdown !== snapshot.markdown) {
          await ops.loadDocument(current.markdown, null);
          state.savedMarkdown = '';
          core.markDirty(true);
          done = 'workflow.removedKept';
        } else {
          await ops.loadDocument(deps.welcomeDocument(), null);
        }
        if (isBrowserLibraryPath(path)) void deps.host.setSettings({ browserLastPrivateDocument: null }).catch(logFailure('Forgetting the removed private document'));
      }
      core.flash(done);
      return true;
    } catch (error) {
      deps.chrome.flash((error instanceof Error && error.message) || deps.message('workflow.notRemoved'));
      return false;
    } finally {
      ops.endFileOperation();
    }
  }

  async function removeFile(kind: string, path: string, root: string, failed: string): Promise<void> {
    if (kind === 'delete-private') {
      const deleted = await deps.host.deleteBrowserPrivateFile?.(path);
      if (!deleted?.ok) throw new Error((deleted && !deleted.ok && deleted.error) || deps.message(failed));
    } else if (kind === 'trash') {
      const relative = deps.sidebar?.selectedRelativePath?.(root, path);
      if (!relative) throw new Error(deps.message('workflow.outsideFolder'));
      const moved = (await deps.host.trashWorkspaceFile?.(root, relative, true)) as { applied?: boolean } | undefined;
      if (!moved?.applied) throw new Error(deps.message(failed));
    } else {
      const forgotten = await deps.host.forgetBrowserFile?.(path);
      if (!forgotten?.ok) throw new Error((forgotten && !forgotten.ok && forgotten.error) || deps.message(failed));
    }
  }

  /** Opens `path` when needed and starts renaming it in the title bar. */
  async function renameFromSidebar(path: string): Promise<boolean> {
    if (path !== state.path) await ops.openDocument(path);
    if (path !== state.path || !beginTitleRename) return false;
    beginTitleRename();
    return true;
  }

  return {
    renameCurrentDocument,
    removeDocument,
    renameFromSidebar,
    /** The title rename control registers its `begin` here. */
    setTitleRename(begin: () => void) {
      beginTitleRename = begin;
    },
  };
}
