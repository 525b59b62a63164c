// Changes made to the open file by other programs: checked on focus, on the
// page becoming visible and before every save, one check at a time.
import type { DocumentSnapshot } from '../document/document-state';
import { createTaskQueue, type TaskQueue } from '../../core/task-queue';
import type { LifecycleCore } from './core';
import type { LoadOptions } from './loading';
import { sameDiskVersion } from './shell-state';

export type ExternalChangeOutcome = 'unchanged' | 'reloaded' | 'keep' | 'cancel' | 'stale';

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
  let queue: TaskQueue<CheckRequest, ExternalChangeOutcome> | undefined;

  function queueExternalChangeCheck({ beforeSave = false, expected }: ExternalCheckOptions = {}): Promise<ExternalChangeOutcome> {
    const snapshot = expected ?? core.getDocumentSnapshot();
    if (!snapshot.path) return Promise.resolve('unchanged');
    queue ??= createTaskQueue(checkExternalChange);
    return queue.enqueue({ snapshot, beforeSave });
  }

  // A document whose version could not be read at load is still checked: its
  // content is compared, so an outside change is never overwritten unseen.
  async function checkExternalChange({ snapshot, beforeSave }: CheckRequest): Promise<ExternalChangeOutcome> {
    const path = snapshot.path;
    if (!path || !core.isCurrentDocument(snapshot)) return 'stale';
    const version = await core.readDiskVersion(path);
    if (!core.isCurrentDocument(snapshot)) return 'stale';
    if (!version) return 'unchanged';
    const known = snapshot.diskVersion;
    if (!beforeSave && known && sameDiskVersion(version, known)) return 'unchanged';
    const read = await deps.host.readFile(path).catch(() => null);
    if (!core.isCurrentDocument(snapshot)) return 'stale';
    if (!read || !read.ok) return 'unchanged';
    const disk = read.content;
    if (disk === snapshot.savedMarkdown) {
      state.diskVersion = version;
      return 'unchanged';
    }
    if (!beforeSave && core.getDocumentSnapshot().markdown === state.savedMarkdown) {
      await loadDocument(disk, path);
      core.flash('workflow.reloaded');
      return 'reloaded';
    }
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
    if (!core.isCurrentDocument(snapshot)) return 'stale';
    if (choice === 'reload') {
      if (core.getDocumentSnapshot().markdown !== reviewed.markdown && !(await core.confirmReplaceDocument())) return 'cancel';
      if (!core.isCurrentDocument(snapshot) || !(await loadDocument(disk, path))) return 'stale';
      core.flash('workflow.loadedDisk');
      return 'reloaded';
    }
    if (choice === 'keep') {
      state.diskVersion = version;
      core.flash('workflow.keeping');
      return 'keep';
    }
    return 'cancel';
  }

  return { queueExternalChangeCheck };
}
