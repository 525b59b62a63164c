// Finished tutorials, kept in the page's local storage as a JSON array of
// article ids in the order they were marked.

export const HELP_PROGRESS_KEY = 'brindlemar-help-progress';

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

function storage(): StorageLike | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Storage the browser refuses to open counts as empty.
    return null;
  }
}

/** The stored set; anything unreadable or malformed gives the empty set, entries that are not texts are skipped. */
export function loadHelpProgress(store: StorageLike | null = storage()): Set<string> {
  try {
    const parsed: unknown = JSON.parse(store?.getItem(HELP_PROGRESS_KEY) ?? '[]');
    return new Set(Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === 'string') : []);
  } catch {
    return new Set();
  }
}

/** Writes the whole set; a refused write is ignored (the set in memory stays). */
export function saveHelpProgress(done: ReadonlySet<string>, store: StorageLike | null = storage()): void {
  try {
    store?.setItem(HELP_PROGRESS_KEY, JSON.stringify([...done]));
  } catch {
    // Progress is a convenience: a full or blocked storage keeps it for this session only.
  }
}
