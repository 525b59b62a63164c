// The shell's one record of the open document.
import type { AuthorshipLedger } from '../../authorship';
import type { DiskVersion } from '../document/document-state';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';

export interface ShellState {
  /** A file-system path, a "web:/" path in the browser edition, or null for an untitled document. */
  path: string | null;
  /** The editor's text as last taken into the record. */
  markdown: string;
  /** The text last loaded from or saved to the file: the baseline of the dirty flag and of reviews. */
  savedMarkdown: string;
  bibliographyPath: string | null;
  bibliography: string;
  /** The open text's authorship ledger; null until a stored record matched or a suggestion was accepted. */
  authorshipLedger: AuthorshipLedger | null;
  /** The text the ledger describes; typing since then is not recorded yet. */
  authorshipSource: string;
  /** Set while an accepted assistant change is applied, so it is not also recorded as a human edit. */
  applyingAssistantChange: boolean;
  diskVersion: DiskVersion | null;
  dirty: boolean;
  settings: AppSettings;
}

export function createShellState(settings: AppSettings = { ...DEFAULT_SETTINGS }): ShellState {
  return {
    path: null,
    markdown: '',
    savedMarkdown: '',
    bibliographyPath: null,
    bibliography: '',
    authorshipLedger: null,
    authorshipSource: '',
    applyingAssistantChange: false,
    diskVersion: null,
    dirty: false,
    settings,
  };
}

/** Both versions exist with the same modification time and size. */
export function sameDiskVersion(a: DiskVersion | null | undefined, b: DiskVersion | null | undefined): boolean {
  return !!a && !!b && a.modified === b.modified && a.size === b.size;
}
