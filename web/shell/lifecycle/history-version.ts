// Loading a text from the source-safety panel: an older version read from
// local history or a resolution of the private folder, either loaded into the
// editor as an unsaved change or, after a restore, taken as the new saved
// state of the file.
import type { DocumentSnapshot } from '../document/document-state';
import { documentChanged } from '../document/document-state';
import type { LifecycleCore } from './core';

export interface HistoryVersionDetails {
  /** True when the text was restored into the file on disk. */
  persisted?: boolean;
  /** The open document when the panel prepared this step. */
  documentSnapshot?: Pick<DocumentSnapshot, 'generation' | 'path' | 'markdown'>;
}

type EditorUpdate = (markdown: string) => void;

export function createHistoryVersionLoading(core: LifecycleCore, acceptEditorMarkdown: EditorUpdate) {
  const { deps, state } = core;
  const refuse = (key: string) => new Error(deps.message(key));

  /**
   * Loads `text`; answers false when the user kept the open document instead.
   * Throws, with the text to show, when a collaboration runs or the document
   * changed since the panel prepared the step.
   */
  async function loadHistoryVersion(text: string, details: HistoryVersionDetails = {}): Promise<boolean> {
    if (deps.hooks?.collaborationActive?.()) throw refuse('workflow.stopCollaborationReplace');
    const persisted = details.persisted === true;
    let snapshot = details.documentSnapshot;
    // Loading replaces the editor's text: unsaved changes are saved or
    // given up first, as for any other load.
    if (!persisted && state.dirty) {
      const before = core.getDocumentSnapshot();
      if (!(await core.confirmReplaceDocument())) return false;
      const after = core.getDocumentSnapshot();
      // A save that gave an untitled document its path keeps it the same document.
      if (snapshot && snapshot.path === null && before.path === null && after.generation === snapshot.generation && after.markdown === snapshot.markdown) {
        snapshot = { ...snapshot, path: after.path };
      }
    }
    if (documentChanged(snapshot, core.getDocumentSnapshot())) {
      if (persisted && snapshot && core.isCurrentDocument(snapshot)) {
        // The file holds the restored text now; the newer editor text stays.
        state.savedMarkdown = text;
        core.markDirty(core.getDocumentSnapshot().markdown !== text);
        const version = await core.readDiskVersion();
        if (core.isCurrentDocument(snapshot)) state.diskVersion = version;
      }
      throw refuse(persisted ? 'workflow.restoredKeptEdits' : 'workflow.previewOutdated');
    }
    const identity = core.getDocumentSnapshot();
    const view = core.view();
    if (view) await view.load(text);
    if (!core.isCurrentDocument(identity)) return false;
    const markdown = view ? view.getMarkdown() : text;
    if (!persisted) {
      acceptEditorMarkdown(markdown);
      return true;
    }
    state.markdown = markdown;
    state.savedMarkdown = text;
    state.authorshipLedger = null;
    state.authorshipSource = markdown;
    core.markDirty(markdown !== text);
    const version = await core.readDiskVersion();
    if (!core.isCurrentDocument(identity)) return true;
    state.diskVersion = version;
    core.refreshAfterLoad();
    return true;
  }

  return { loadHistoryVersion };
}
