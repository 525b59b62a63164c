// Changes made to the open file by other programs: checked on focus, on the
// page becoming visible and before every save, one check at a time.
import type { DiskVersion, DocumentSnapshot } from '../document/document-state';
import { logFailure } from '../../core/report';
import { createTaskQueue, type TaskQueue } from '../../core/task-queue';
import type { LifecycleCore } from './core';
import type { LoadOptions } from './loading';
import { sameDiskVersion } from './shell-state';
import { sha256Hex } from '../host/browser/content-hash';

/**
 * A saved text longer than this is first compared with the file by digest:
 * reading 20 MB back through the host before every save took seconds.
 */
const DIGEST_FIRST_LENGTH = 1_000_000;

/**
 * "save": the user chose, in the unsaved-changes question, to save the editor's
 * text over the changed file. That save runs once the check has settled, never
 * inside it: the save's own check would wait for this one.
 */
export type ExternalChangeOutcome = 'unchanged' | 'reloaded' | 'keep' | 'cancel' | 'stale' | 'save';

/** A check's outcome; with "save", the file version the user chose to replace. */
export interface ExternalCheckResult {
  outcome: ExternalChangeOutcome;
  replacing?: DiskVersion;
}

export interface ExternalCheckOptions {
  beforeSave?: boolean;
  expected?: DocumentSnapshot;
}

type LoadDocument = (text: string, path: string | null, options?: LoadOptions) => Promise<boolean>;

interface CheckRequest {
  snapshot: DocumentSnapshot;
  beforeSave: boolean;
}

export function createExternalChangeCheck(core: LifecycleCore, loadDocument: LoadDocument) {
  const { deps, state } = core;
  let queue: TaskQueue<CheckRequest, ExternalCheckResult> | undefined;

  /** Queues a check. A "save" answer is left to the caller, which saves once the check has settled. */
  function runExternalChangeCheck({ beforeSave = false, expected }: ExternalCheckOptions = {}): Promise<ExternalCheckResult> {
    const snapshot = expected ?? core.getDocumentSnapshot();
    if (!snapshot.path) return Promise.resolve({ outcome: 'unchanged' });
    queue ??= createTaskQueue(checkExternalChange);
    return queue.enqueue({ snapshot, beforeSave });
  }

  /** Queues a check and, when the user asked for it, saves once the check has settled. */
  async function queueExternalChangeCheck(options: ExternalCheckOptions = {}): Promise<ExternalChangeOutcome> {
    const { outcome, replacing } = await runExternalChangeCheck(options);
    if (outcome === 'save') await core.saveDocument({ replacing });
    return outcome;
  }

  let savedDigest: { text: string; digest: Promise<string> } | null = null;

  /** Whether the file's bytes are a long saved text's, told by their digests; false when that cannot be told. */
  async function fileHoldsSavedText(path: string): Promise<boolean> {
    const saved = state.savedMarkdown;
    if (saved.length <= DIGEST_FIRST_LENGTH || !deps.host.documentContentHash) return false;
    if (savedDigest?.text !== saved) savedDigest = { text: saved, digest: sha256Hex(saved) };
    try {
      const [disk, own] = await Promise.all([deps.host.documentContentHash(path), savedDigest.digest]);
      return disk === own;
    } catch {
      // The whole text is read and compared then.
      savedDigest = null;
      return false;
    }
  }

  // A document whose version could not be read at load is still checked: its
  // content is compared, so an outside change is never overwritten unseen.
  // The file is compared with what is known of it when the check runs, not
  // when it was queued: a check queued behind one the user answered with Keep
  // My Edits must not ask again.
  async function checkExternalChange({ snapshot, beforeSave }: CheckRequest): Promise<ExternalCheckResult> {
    const path = snapshot.path;
    if (!path || !core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
    const version = await core.readDiskVersion(path);
    if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
    if (!version) return { outcome: 'unchanged' };
    const known = state.diskVersion;
    if (!beforeSave && known && sameDiskVersion(version, known)) return { outcome: 'unchanged' };
    if (await fileHoldsSavedText(path)) {
      if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
      state.diskVersion = version;
      return { outcome: 'unchanged' };
    }
    if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
    const read = await deps.host.readFile(path).catch(logFailure('Reading the document for outside changes', null));
    if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
    if (!read || !read.ok) return { outcome: 'unchanged' };
    const disk = read.content;
    if (disk === state.savedMarkdown) {
      state.diskVersion = version;
      return { outcome: 'unchanged' };
    }

    // The unsaved-changes question of a reload made here: a Save is not run
    // inside the check but answered as "save", replacing the version just read.
    let saveWanted = false;
    const confirmReplace = async () => {
      const answer = await core.askBeforeReplacing();
      saveWanted = answer === 'save';
      return answer === 'replace';
    };
    const reload = async (flash: string): Promise<ExternalCheckResult> => {
      if (await loadDocument(disk, path, { confirmReplace })) {
        core.flash(flash);
        return { outcome: 'reloaded' };
      }
      return saveWanted && state.path === path ? { outcome: 'save', replacing: version } : { outcome: 'stale' };
    };

    if (!beforeSave && core.getDocumentSnapshot().markdown === state.savedMarkdown) return reload('workflow.reloaded');
    const reviewed = core.getDocumentSnapshot();
    const choice = await deps.showReview(disk, reviewed.markdown, {
      get title() { return deps.message('workflow.externalReviewTitle'); },
      get detail() { return deps.message('workflow.externalReviewDetail'); },
      get baselineLabel() { return deps.message('workflow.diskVersion'); },
      get currentLabel() { return deps.message('workflow.yourEditor'); },
      actions: [
        { id: 'cancel', get label() { return deps.message('workflow.decideLater'); } },
        { id: 'keep', get label() { return deps.message('workflow.keepEdits'); } },
        { id: 'reload', get label() { return deps.message('workflow.reloadDiskVersion'); }, primary: true },
      ],
    });
    if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
    if (choice === 'reload') {
      if (core.getDocumentSnapshot().markdown !== reviewed.markdown && !(await confirmReplace())) {
        if (saveWanted && core.isCurrentDocument(snapshot)) return { outcome: 'save', replacing: version };
        return { outcome: 'cancel' };
      }
      if (!core.isCurrentDocument(snapshot)) return { outcome: 'stale' };
      return reload('workflow.loadedDisk');
    }
    if (choice === 'keep') {
      // The file holds the other program's text now: the next save replaces it
      // without asking again, and only a newer outside change is reviewed.
      state.savedMarkdown = disk;
      state.diskVersion = version;
      core.markDirty(core.getDocumentSnapshot().markdown !== disk);
      core.flash('workflow.keeping');
      return { outcome: 'keep' };
    }
    return { outcome: 'cancel' };
  }

  return { queueExternalChangeCheck, runExternalChangeCheck };
}
