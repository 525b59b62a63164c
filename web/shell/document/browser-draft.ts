// Names of private browser drafts, checks of a new file name, and the save
// status label of a browser document. None of these throws: bad names are results.
import { lookupMessage } from '../../i18n';
import { baseName, isDocumentName } from '../../core/paths';

// Backslash, slash, colon, * ? " < > | and the control characters.
const RESERVED_RUN = /[\\/:*?"<>|\u0000-\u001f]+/g;
const RESERVED = /[\\/:*?"<>|\u0000-\u001f]/;
const DOCUMENT_EXTENSION = /\.(md|markdown|mdown|mkd|txt)$/i;
const MAX_NAME = 100;

/** A file name for a new private draft: its first level-one heading, cleaned, else the fallback. */
export function browserDraftName(markdown: unknown, fallback = 'Untitled'): string {
  const heading = String(markdown ?? '')
    .split(/\r?\n/)
    .map((line) => /^#[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line))
    .find((match) => match !== null);
  const title = heading ? heading[1].replace(/[*_`~[\]]/g, '').trim() : '';
  const name = (title || fallback || 'Untitled').replace(RESERVED_RUN, '_').replace(/\s+/g, ' ').trim().slice(0, 96);
  return `${name || 'Untitled'}.md`;
}

export type RenameCheck = { ok: true; name: string } | { ok: false; error: string };

/**
 * Checks a new file name typed by the user; the current name's document
 * extension is kept (renaming notes.txt to ideas.md gives ideas.txt) and the
 * result is at most 100 characters long.
 */
export function markdownRenameName(name: unknown, current: unknown = 'Untitled.md'): RenameCheck {
  const trimmed = String(name ?? '').trim();
  if (!trimmed) return { ok: false, error: 'Choose a file name.' };
  if (trimmed === '.' || trimmed === '..' || RESERVED.test(trimmed)) {
    return { ok: false, error: 'Use a name without slashes or reserved characters.' };
  }
  const currentName = baseName(String(current ?? '')).trim();
  const reference = isDocumentName(currentName) ? currentName : 'Untitled.md';
  const extension = reference.slice(reference.lastIndexOf('.')) || '.md';
  const stem = trimmed.replace(DOCUMENT_EXTENSION, '').trim();
  if (!stem || stem === '.' || stem === '..') return { ok: false, error: 'Choose a file name.' };
  return { ok: true, name: stem.slice(0, Math.max(1, MAX_NAME - extension.length)) + extension };
}

export interface BrowserSaveState {
  saving?: boolean;
  dirty?: boolean;
  path?: string | null;
  privateDocument?: boolean;
  storage?: string;
  error?: string;
}

/** The save status text of a browser document in the interface language. */
export function browserSaveLabel({ saving = false, dirty = false, path = null, privateDocument = false, storage = 'unknown', error = '' }: BrowserSaveState = {}): string {
  if (error) return lookupMessage('save.failed');
  if (saving) return lookupMessage('save.saving');
  if (dirty) return lookupMessage(privateDocument ? 'save.waiting' : 'save.changes');
  if (path && privateDocument && storage === 'memory') return lookupMessage('save.temporary');
  if (path) return lookupMessage('save.saved');
  return lookupMessage('save.starts');
}
