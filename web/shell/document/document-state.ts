// Identities and snapshots of the open document, and the pure checks every
// asynchronous continuation makes before it touches the document.

/** One loaded state of the open document: a new generation begins at every load. */
export interface DocumentIdentity {
  generation: number;
  path: string | null;
}

/** A file's modification time (ms since the epoch) and size in bytes. */
export interface DiskVersion {
  modified: number;
  size: number;
}

export interface DocumentSnapshot extends DocumentIdentity {
  markdown: string;
  savedMarkdown: string;
  diskVersion: DiskVersion | null;
  dirty: boolean;
}

type Maybe<T> = T | null | undefined;

/** True when either side is missing or generation, path or text differ. */
export function documentChanged(expected: Maybe<DocumentIdentity & { markdown: string }>, current: Maybe<DocumentIdentity & { markdown: string }>): boolean {
  if (!expected || !current) return true;
  return expected.generation !== current.generation || expected.path !== current.path || expected.markdown !== current.markdown;
}

/** True when both identities exist and name the same loaded document (texts are not compared). */
export function sameDocument(a: Maybe<DocumentIdentity>, b: Maybe<DocumentIdentity>): boolean {
  return Boolean(a && b && a.generation === b.generation && a.path === b.path);
}

/** True only when the save answered true and the document is clean. */
export function savedAndClean(saved: unknown, dirty: unknown): boolean {
  return saved === true && dirty === false;
}

/**
 * The shell keeps the editor's form of a loaded text; when the editor
 * normalised it, the difference counts as an unsaved change.
 */
export function loadedDocumentState(loaded: unknown, editor: unknown): Readonly<{ markdown: string; dirty: boolean }> {
  const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));
  return Object.freeze({ markdown: text(editor), dirty: text(loaded) !== text(editor) });
}

/** Whether a finished rename may move the open document to `path`. */
export function renameOutcome(expected: Maybe<DocumentIdentity>, current: Maybe<DocumentIdentity>, path: string): Readonly<{ applied: boolean; path: string | null }> {
  if (sameDocument(expected, current)) return Object.freeze({ applied: true, path });
  return Object.freeze({ applied: false, path: current?.path ?? null });
}
