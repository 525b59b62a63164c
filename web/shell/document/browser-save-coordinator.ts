// Saves of the browser edition. Unlike the desktop coordinator, a request
// must name the generation it saves, a commit needs the saved snapshot's own
// path, and the pending count is reported at every request start and end.
import type { DocumentSnapshot } from './document-state';
import type { PersistResult, SaveOutcome } from './save-coordinator';

export { browserDraftName, browserSaveLabel } from './browser-draft';

export interface BrowserSaveRequest {
  generation?: number;
  explicit: boolean;
  saveAs: boolean;
}

export interface BrowserSaveCoordinatorOptions<R extends PersistResult> {
  current(): DocumentSnapshot | null;
  persist(snapshot: DocumentSnapshot, request: BrowserSaveRequest): R | Promise<R>;
  commit(save: { snapshot: DocumentSnapshot; result: R; explicit: boolean; request: BrowserSaveRequest }): unknown;
  onPendingChange?(count: number): void;
}

export interface BrowserSaveCoordinator<R extends PersistResult> {
  request(request?: Partial<BrowserSaveRequest>): Promise<SaveOutcome<R>>;
  whenIdle(): Promise<void>;
  readonly pending: number;
}

export function createBrowserSaveCoordinator<R extends PersistResult>(options: BrowserSaveCoordinatorOptions<R>): BrowserSaveCoordinator<R> {
  const { current, persist, commit } = options;
  if (typeof current !== 'function' || typeof persist !== 'function' || typeof commit !== 'function') {
    throw new TypeError('Browser save coordination requires current, persist, and commit callbacks');
  }
  const onPendingChange = options.onPendingChange ?? (() => undefined);
  let pending = 0;
  let last: Promise<unknown> = Promise.resolve();

  async function run(request: BrowserSaveRequest): Promise<SaveOutcome<R>> {
    const snapshot = current();
    if (!snapshot || snapshot.generation !== request.generation) return { ok: false, stale: true };
    const result = await persist(snapshot, request);
    if (!result.ok) return { ok: false, stale: false, result };
    const now = current();
    if (!now || now.generation !== snapshot.generation || (now.path ?? null) !== (snapshot.path ?? null)) {
      return { ok: true, stale: true, result };
    }
    await commit({ snapshot, result, explicit: request.explicit, request });
    return { ok: true, stale: false, result };
  }

  return Object.freeze({
    request({ generation, explicit = false, saveAs = false }: Partial<BrowserSaveRequest> = {}) {
      pending += 1;
      onPendingChange(pending);
      // The previous save's failure went to whoever requested it; this one only waits its turn.
      const outcome = last
        .catch(() => undefined)
        .then(() => run({ generation, explicit, saveAs }))
        .finally(() => {
          pending = Math.max(0, pending - 1);
          onPendingChange(pending);
        });
      last = outcome;
      return outcome;
    },
    async whenIdle() {
      // Waits for the last save to settle; its failure went to its requester.
      await last.catch(() => undefined);
    },
    get pending() {
      return pending;
    },
  });
}
