// Saves of the desktop edition: one at a time, in request order, and never
// committed to a document that has been replaced meanwhile.
import type { DocumentSnapshot } from './document-state';
import { createTaskQueue } from '../../core/task-queue';

/** What a persist step answers; `ok` false means refused or failed. */
export interface PersistResult {
  ok: boolean;
  path?: string | null;
  [key: string]: unknown;
}

/** The answer to one save request. A superseded save answers `stale` true without rejecting. */
export interface SaveOutcome<R extends PersistResult = PersistResult> {
  ok: boolean;
  stale: boolean;
  result?: R;
}

export interface SaveRequest {
  generation?: number;
  [key: string]: unknown;
}

export interface FinishedSave<R extends PersistResult, Q> {
  snapshot: DocumentSnapshot;
  result: R;
  current: DocumentSnapshot | null;
  request: Q;
}

export interface SaveCoordinatorOptions<R extends PersistResult, Q extends SaveRequest> {
  current(): DocumentSnapshot | null;
  persist(snapshot: DocumentSnapshot, request: Q): R | Promise<R>;
  commit(save: FinishedSave<R, Q>): unknown;
  /** Default: same generation, and the path is the saved one or the one just written. */
  belongsToCurrent?(save: FinishedSave<R, Q>): boolean;
  onPendingChange?(count: number): void;
}

export interface SaveCoordinator<R extends PersistResult, Q> {
  request(request: Q): Promise<SaveOutcome<R>>;
  whenIdle(): Promise<void>;
  readonly pending: number;
}

function defaultBelongsToCurrent({ snapshot, result, current }: FinishedSave<PersistResult, unknown>): boolean {
  if (!current || current.generation !== snapshot.generation) return false;
  return current.path === snapshot.path || (result.path !== undefined && current.path === result.path);
}

export function createSaveCoordinator<R extends PersistResult, Q extends SaveRequest = SaveRequest>(
  options: SaveCoordinatorOptions<R, Q>,
): SaveCoordinator<R, Q> {
  const { current, persist, commit } = options;
  if (typeof current !== 'function' || typeof persist !== 'function' || typeof commit !== 'function') {
    throw new TypeError('Save coordination requires current, persist, and commit callbacks');
  }
  const belongsToCurrent = options.belongsToCurrent ?? defaultBelongsToCurrent;
  const onPendingChange = options.onPendingChange ?? (() => undefined);

  const queue = createTaskQueue(async (request: Q): Promise<SaveOutcome<R>> => {
    const snapshot = current();
    if (!snapshot || (request.generation !== undefined && request.generation !== snapshot.generation)) {
      return { ok: false, stale: true };
    }
    const result = await persist(snapshot, request);
    if (!result.ok) return { ok: false, stale: false, result };
    const save = { snapshot, result, current: current(), request };
    if (!belongsToCurrent(save)) return { ok: true, stale: true, result };
    await commit(save);
    return { ok: true, stale: false, result };
  });

  let reported = 0;
  const report = () => {
    if (queue.pending === reported) return;
    reported = queue.pending;
    onPendingChange(reported);
  };

  return Object.freeze({
    request(request: Q) {
      const outcome = queue.enqueue(request);
      report();
      outcome.then(report, report);
      return outcome;
    },
    whenIdle: () => queue.whenIdle(),
    get pending() {
      return queue.pending;
    },
  });
}
