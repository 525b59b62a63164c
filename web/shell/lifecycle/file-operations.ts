// Renaming and removing the open document, under the file-operation lock.
import { markdownRenameName } from '../document/browser-draft';
import { renameOutcome, savedAndClean, type DiskVersion, type DocumentIdentity } from '../document/document-state';
import { baseName, parentPath } from '../host/paths';
import type { LifecycleCore, SaveOptions } from './core';
import type { LoadOptions } from './loading';

interface FileOperationLock {
  beginFileOperation(expected?: DocumentIdentity): Promise<boolean>;
  endFileOperation(): void;
}

interface Collaborators extends FileOperationLock {
  saveDocument(options?: SaveOptions): Promise<boolean>;
  loadDocument(text: string, path: string | null, options?: LoadOptions): Promise<boolean>;
  openDocument(path: string): Promise<boolean>;
}

/** An error whose message is shown at the rename field. */
function renameError(message: string): Error {
  return new Error(message);
}

export function createFileOperations(core: LifecycleCore, ops: Collaborators) {
  const { deps, state } = core;
  let beginTitleRename: (() => void) | undefined;

  /** Makes `path` the open document's path after it was written elsewhere (same generation). */
  function adoptSavedPath(expected: { generation: number; path: string | null; markdown: string }, path: string, version: DiskVersion | null): boolean {
    if (!core.isCurrentDocument(expected)) return false;
    const current = core.getDocumentSnapshot().markdown;
    Object.assign(state, { path, markdown: current, savedMarkdown: expected.markdown, diskVersion: version });
    void deps.host.setDocPath(path).catch(() => undefined);
    core.markDirty(current !== expected.markdown);
    core.renderTitle();
    deps.sidebar?.setActiveFile?.(path);
    return true;
  }

  async function nameUntitled(name: string): Promise<boolean> {
    const snapshot = core.getDocumentSnapshot();
    if (!(await ops.beginFileOperation(snapshot))) return false;
    try {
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
    try {
      if (!state.path) return await nameUntitled(name);
      if (state.dirty) {
        const saved = await ops.saveDocument();
        if (!savedAndClean(saved, state.dirty)) {
          if (saved) core.flash('workflow.renameCancelled');
          return false;
        }
      }
      return await renameTitled(name, currentName);
    } catch (error) {
      throw renameError((error instanceof Error && error.message) || deps.message('workflow.renameFailed'));
    }
  }

  async function renameTitled(name: string, oldName: string): Promise<boolean> {
    const snapshot = core.getDocumentSnapshot();
    if (!(await ops.beginFileOperation(snapshot))) {
      core.flash('workflow.renameChanged');
      return false;
    }
    try {
      await deps.hooks?.recordHumanEdits?.();
      const from = snapshot.path!;
      const answer = (await deps.host.renameDocumentFile?.(from, name)) as { applied?: boolean; destinationPath?: string } | undefined;
      if (!answer?.applied) throw renameError(deps.message('workflow.renameFailed'));
      const destination = answer.destinationPath || `${parentPath(from)}/${name}`;
      if (deps.hooks?.moveAuthorship && !deps.hooks.moveAuthorship(from, destination)) core.flash('workflow.authorshipRemains');
      const outcome = renameOutcome(snapshot, core.getDocumentSnapshot(), destination);
      const folder = parentPath(from);
      const reloadSidebar = () => {
        if (deps.sidebar?.shownFolder?.() === folder) void Promise.resolve(deps.sidebar.loadFolder?.(folder)).catch(() => undefined);
      };
      if (!outcome.applied) {
        reloadSidebar();
        core.flash('workflow.renamedElsewhere', { name: oldName });
        return true;
      }
      state.path = destination;
      void deps.host.setDocPath(destination).catch(() => undefined);
      core.renderTitle();
      deps.sidebar?.setActiveFile?.(destination);
      const version = await core.readDiskVersion(destination);
      if (core.documentGeneration === snapshot.generation && state.path === destination) state.diskVersion = version;
      reloadSidebar();
      core.flash('workflow.renamedTo', { name });
      return true;
    } finally {
      ops.endFileOperation();
    }
  }

  /** Moves a document of the sidebar's folder to the system trash, after asking. */
  async function removeDocument(path: string, root: string): Promise<boolean> {
    const name = baseName(path);
    const isOpen = path === state.path;
    const detail = deps.message('workflow.trashDetail') + (isOpen && state.dirty ? ` ${deps.message('workflow.discardNote')}` : '');
    const answer = await deps.showChoice({
      get message() { return deps.message('workflow.trashTitle', { name }); },
      detail,
      get primary() { return deps.message('workflow.moveToTrash'); },
      secondary: null,
    });
    if (answer !== 'save') return false;
    const snapshot = path === state.path ? core.getDocumentSnapshot() : undefined;
    if (!(await ops.beginFileOperation(snapshot))) {
      core.flash('workflow.removeChanged');
      return false;
    }
    try {
      const relative = deps.sidebar?.selectedRelativePath?.(root, path);
      if (!relative) throw new Error(deps.message('workflow.outsideFolder'));
      const moved = (await deps.host.trashWorkspaceFile?.(root, relative, true)) as { applied?: boolean } | undefined;
      if (!moved?.applied) throw new Error(deps.message('workflow.notMoved'));
      if (path !== state.path) {
        core.flash('workflow.movedToTrash');
        return true;
      }
      const current = core.getDocumentSnapshot();
      if (!snapshot || !core.isCurrentDocument(snapshot) || current.markdown !== snapshot.markdown) {
        await ops.loadDocument(current.markdown, null);
        state.savedMarkdown = '';
        core.markDirty(true);
        core.flash('workflow.removedKept');
      } else {
        await ops.loadDocument(deps.welcomeDocument(), null);
        core.flash('workflow.movedToTrash');
      }
      return true;
    } catch (error) {
      core.deps.chrome.flash((error instanceof Error && error.message) || deps.message('workflow.notRemoved'));
      return false;
    } finally {
      ops.endFileOperation();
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
