// The authorship ledger: which stretches of a document came from direct
// editing and which from accepted assistant suggestions, kept only on this
// device, and the panel that shows it. The panel's code and texts load on
// its first showing.
import type { AuthorshipPanelHandle, AuthorshipPanelOptions } from './authorship-panel';
import type { AuthorshipLedger } from './ledger-model';

export {
  ledgerIssues,
  type AuthorshipLedger,
  type AuthorshipRange,
  type AuthorshipHistoryEntry,
  type AuthorshipOrigin,
  type TextSpan,
} from './ledger-model';
export {
  createAuthorshipLedger,
  recordAuthorshipAcceptance,
  authorshipRangesFor,
  summarizeAuthorship,
  type AuthorshipChange,
  type AuthorshipSummary,
  type ReplacedSpan,
  type LedgerClock,
  type NewLedgerOptions,
} from './ledger';
export { serializeAuthorshipRecord, readAuthorshipRecord } from './ledger-record';
export { replacedSpans } from './replaced-spans';
export type { AuthorshipPanelHandle, AuthorshipPanelOptions } from './authorship-panel';

/**
 * Shows the authorship panel for `ledger` (null: none yet, with the text's
 * `sourceCharacters`); a range's button closes it and calls `onReveal`.
 */
export async function showAuthorshipPanel(ledger: AuthorshipLedger | null, options?: AuthorshipPanelOptions): Promise<AuthorshipPanelHandle> {
  return (await import('./authorship-panel')).showAuthorshipPanel(ledger, options);
}
