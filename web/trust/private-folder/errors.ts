// The private folder's errors: one class with a code, and the conflict that
// names the document and its competing head revisions.

export type PrivateSyncCode =
  | 'CRYPTO_UNAVAILABLE'
  | 'INVALID_STORAGE_VALUE'
  | 'INVALID_ENVELOPE'
  | 'INVALID_PATH'
  | 'INVALID_ADAPTER'
  | 'INVALID_PASSWORD'
  | 'INVALID_MANIFEST'
  | 'INTEGRITY_FAILED'
  | 'NOT_INITIALIZED'
  | 'WEAK_PASSWORD'
  | 'ALREADY_INITIALIZED'
  | 'STORAGE_WRITE_FAILED'
  | 'AUTHENTICATION_FAILED'
  | 'STORAGE_LIMIT'
  | 'INVALID_PAYLOAD'
  | 'DOCUMENT_TOO_LARGE'
  | 'REVISION_COLLISION'
  | 'SYNC_CONFLICT'
  | 'INVALID_CONTENT'
  | 'NOT_FOUND'
  | 'INVALID_RESOLUTION';

export class PrivateSyncError extends Error {
  readonly code: PrivateSyncCode;

  constructor(code: PrivateSyncCode, message: string) {
    super(message);
    this.name = 'PrivateSyncError';
    this.code = code;
  }
}

export const CONFLICT_MESSAGES = {
  concurrent: 'The encrypted folder contains concurrent edits.',
  changed: 'The document changed in the encrypted folder. Review both versions before saving.',
  resolutionChanged: 'The conflict changed before it was resolved.',
} as const;

export class SyncConflictError extends PrivateSyncError {
  /** The normalised document name. */
  readonly path: string;
  /** The document's head revisions, in code-unit order. */
  readonly revisions: readonly string[];

  constructor({ path, revisions, message = CONFLICT_MESSAGES.concurrent }: { path: string; revisions: readonly string[]; message?: string }) {
    super('SYNC_CONFLICT', message);
    this.name = 'SyncConflictError';
    this.path = path;
    this.revisions = Object.freeze(sortRevisions(revisions));
  }
}

/** The one order of revision names everywhere: UTF-16 code units, as the names are ASCII. */
export function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function sortRevisions(revisions: Iterable<string>): string[] {
  return [...revisions].sort(compareCodeUnits);
}
