// The stored form of a ledger: the ledger with a digest of the text it
// describes, so a record is only ever taken back for exactly that text.
import { copyLedger, ledgerIssues, type AuthorshipLedger } from './ledger-model';
import { sha256Hex, subtleOf, type CryptoLike } from './sha256';

async function documentHash(text: string, crypto?: CryptoLike): Promise<string> {
  return `sha256:${await sha256Hex(text, subtleOf(crypto))}`;
}

const matches = (ledger: unknown, text: string): ledger is AuthorshipLedger =>
  ledgerIssues(ledger).length === 0 && (ledger as AuthorshipLedger).documentLength === text.length;

/**
 * The stored record's JSON text: {documentHash, ledger}. Throws when the
 * ledger is invalid or describes a text of another length.
 */
export async function serializeAuthorshipRecord(ledger: AuthorshipLedger, text: string, crypto?: CryptoLike): Promise<string> {
  if (!matches(ledger, text)) throw new TypeError('Authorship does not match the document.');
  return JSON.stringify({ documentHash: await documentHash(text, crypto), ledger: copyLedger(ledger) });
}

/**
 * The ledger of a stored record, or null when the record belongs to another
 * text (digest or length) or its ledger is invalid. Text that is not JSON
 * throws the parser's error.
 */
export async function readAuthorshipRecord(json: string, text: string, crypto?: CryptoLike): Promise<AuthorshipLedger | null> {
  const record: unknown = JSON.parse(json);
  if (typeof record !== 'object' || record === null) return null;
  const { documentHash: stored, ledger } = record as { documentHash?: unknown; ledger?: unknown };
  if (!matches(ledger, text) || stored !== (await documentHash(text, crypto))) return null;
  return copyLedger(ledger);
}
