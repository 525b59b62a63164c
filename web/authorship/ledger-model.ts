// The authorship ledger's records and the check every ledger passes before
// and after any operation. A ledger attributes each stretch of a document's
// text (positions in UTF-16 code units) to direct editing or to an accepted
// assistant suggestion, and lists every accepted change in order.

export const LEDGER_SCHEMA = 'brindlemar-authorship-ledger';
export const LEDGER_VERSION = 1;

export type AuthorshipOrigin = 'human' | 'ai';

export interface TextSpan {
  start: number;
  end: number;
}

/** Who produced a change; all null for direct edits. */
export interface AuthorshipAttribution {
  origin: AuthorshipOrigin;
  acceptedAt: string;
  provider: string | null;
  model: string | null;
  /** "sha256:" and 64 lowercase hexadecimal digits. */
  promptHash: string | null;
}

export interface AuthorshipRange extends TextSpan {
  origin: AuthorshipOrigin;
  acceptedAt: string;
  /** The history entry that produced this range. */
  changeId: string;
  provider: string | null;
  model: string | null;
  promptHash: string | null;
}

export interface AuthorshipHistoryEntry extends AuthorshipAttribution {
  id: string;
  /** The replaced span in the text before the change. */
  sourceRangeBefore: TextSpan;
  /** The inserted span in the text after the change. */
  acceptedRange: TextSpan;
  documentLengthBefore: number;
  documentLengthAfter: number;
}

export interface AuthorshipLedger {
  schema: typeof LEDGER_SCHEMA;
  version: typeof LEDGER_VERSION;
  documentLength: number;
  /** Contiguous, non-empty and sorted, covering 0 to `documentLength`. */
  ranges: AuthorshipRange[];
  /** Every accepted change in order; the first is the initial event. */
  history: AuthorshipHistoryEntry[];
}

const LEDGER_KEYS = ['schema', 'version', 'documentLength', 'ranges', 'history'];
const RANGE_KEYS = ['start', 'end', 'origin', 'acceptedAt', 'changeId', 'provider', 'model', 'promptHash'];
const HISTORY_KEYS = ['id', 'origin', 'acceptedAt', 'provider', 'model', 'promptHash', 'sourceRangeBefore', 'acceptedRange', 'documentLengthBefore', 'documentLengthAfter'];

export const PROMPT_HASH_PATTERN = /^sha256:[0-9a-f]{64}$/;

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
const isNonNegativeInteger = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;
const isFilled = (value: unknown) => typeof value === 'string' && value.trim() !== '';
export const isValidTime = (value: unknown) => typeof value === 'string' && value !== '' && !Number.isNaN(Date.parse(value));

function unexpectedKeys(record: Fields, allowed: string[], label: string): string[] {
  return Object.keys(record)
    .filter((key) => !allowed.includes(key))
    .map((key) => `Unexpected ${label} field: ${key}.`);
}

/** The provider checks shared by ranges ("AI ranges …") and history entries ("AI history entries …"). */
function attributionIssues(record: Fields, noun: string, plural: string): string[] {
  if (record.origin !== 'human' && record.origin !== 'ai') return [`Every ${noun} origin must be human or ai.`];
  if (record.origin === 'human') {
    return record.provider === null && record.model === null && record.promptHash === null ? [] : [`Human ${plural} cannot carry AI provider metadata.`];
  }
  const issues: string[] = [];
  if (!isFilled(record.provider) || !isFilled(record.model)) issues.push(`AI ${plural} require provider and model.`);
  if (typeof record.promptHash !== 'string' || !PROMPT_HASH_PATTERN.test(record.promptHash)) issues.push(`AI ${plural} require a SHA-256 prompt hash.`);
  return issues;
}

function rangeIssues(ledger: Fields, ranges: unknown[]): string[] {
  const issues: string[] = [];
  let offset = 0;
  for (const range of ranges) {
    if (!isObject(range)) {
      issues.push('Every range must be an object.');
      continue;
    }
    issues.push(...unexpectedKeys(range, RANGE_KEYS, 'authorship range'));
    if (!Number.isInteger(range.start) || !Number.isInteger(range.end)) {
      issues.push('Every range boundary must be an integer.');
      continue;
    }
    const start = range.start as number;
    const end = range.end as number;
    if (start !== offset) issues.push(`Authorship ranges must be contiguous at offset ${offset}.`);
    if (start >= end) issues.push('Authorship ranges must not be empty or reversed.');
    issues.push(...attributionIssues(range, 'range', 'ranges'));
    if (!isFilled(range.changeId) || typeof range.acceptedAt !== 'string' || range.acceptedAt === '') issues.push('Every range needs a change id and time.');
    else if (!isValidTime(range.acceptedAt)) issues.push('Every range needs a valid acceptance time.');
    offset = end;
  }
  if (offset !== ledger.documentLength) issues.push('Authorship ranges must cover the exact document length.');
  return issues;
}

const fits = (span: unknown, length: number) =>
  isObject(span) && Number.isInteger(span.start) && Number.isInteger(span.end) && (span.start as number) >= 0 && (span.start as number) <= (span.end as number) && (span.end as number) <= length;

function historyIssues(ledger: Fields, history: unknown[], ids: Set<string>): string[] {
  const issues: string[] = [];
  if (history.length === 0) issues.push('history must contain the initial authorship event.');
  let length = 0;
  for (const entry of history) {
    if (!isObject(entry)) {
      issues.push('Every history entry must be an object.');
      continue;
    }
    issues.push(...unexpectedKeys(entry, HISTORY_KEYS, 'authorship history'));
    if (!isFilled(entry.id)) issues.push('Every history entry needs an id.');
    else if (ids.has(entry.id as string)) issues.push(`Duplicate history id: ${entry.id}.`);
    else ids.add(entry.id as string);
    issues.push(...attributionIssues(entry, 'history', 'history entries'));
    if (!isValidTime(entry.acceptedAt)) issues.push('Every history entry needs a valid acceptance time.');
    const before = entry.documentLengthBefore;
    const after = entry.documentLengthAfter;
    if (!isNonNegativeInteger(before) || !isNonNegativeInteger(after)) {
      issues.push('History document lengths must be non-negative integers.');
      continue;
    }
    if (before !== length) issues.push('History document lengths must form an unbroken sequence.');
    const source = entry.sourceRangeBefore as TextSpan;
    const accepted = entry.acceptedRange as TextSpan;
    if (!fits(source, before) || !fits(accepted, after)) issues.push('History source and accepted ranges must fit their document versions.');
    else {
      if (accepted.start !== source.start) issues.push('An accepted range must begin where its source replacement began.');
      if (after !== before - (source.end - source.start) + (accepted.end - accepted.start)) issues.push('History range lengths do not reconcile with the document length.');
    }
    length = after;
  }
  if (length !== ledger.documentLength) issues.push('History must end at the current document length.');
  return issues;
}

/** Every problem of `value` as a ledger, in the order they are checked; empty for a valid ledger. */
export function ledgerIssues(value: unknown): string[] {
  if (!isObject(value)) return ['Ledger must be an object.'];
  const shape: string[] = [];
  if (value.schema !== LEDGER_SCHEMA) shape.push('Ledger schema is not recognized.');
  if (value.version !== LEDGER_VERSION) shape.push('Ledger version is not supported.');
  if (!isNonNegativeInteger(value.documentLength)) shape.push('documentLength must be a non-negative integer.');
  if (!Array.isArray(value.ranges)) shape.push('ranges must be an array.');
  if (!Array.isArray(value.history)) shape.push('history must be an array.');
  shape.push(...unexpectedKeys(value, LEDGER_KEYS, 'ledger'));
  if (shape.length > 0) return shape;
  const ranges = value.ranges as unknown[];
  const ids = new Set<string>();
  const issues = [...rangeIssues(value, ranges), ...historyIssues(value, value.history as unknown[], ids)];
  for (const range of ranges) {
    if (isObject(range) && isFilled(range.changeId) && !ids.has(range.changeId as string)) issues.push(`Authorship range refers to unknown history id: ${range.changeId}.`);
  }
  return issues;
}

/** Answers `value` as a ledger, or throws "Invalid authorship ledger: " with every issue. */
export function assertLedger(value: unknown): AuthorshipLedger {
  const issues = ledgerIssues(value);
  if (issues.length > 0) throw new TypeError(`Invalid authorship ledger: ${issues.join(' ')}`);
  return value as AuthorshipLedger;
}

/** A copy of a range with its keys in the stored order. */
export function copyRange(range: AuthorshipRange, start = range.start, end = range.end): AuthorshipRange {
  const { origin, acceptedAt, changeId, provider, model, promptHash } = range;
  return { start, end, origin, acceptedAt, changeId, provider, model, promptHash };
}

/** A copy of the ledger with every key in the stored order. */
export function copyLedger(ledger: AuthorshipLedger): AuthorshipLedger {
  return {
    schema: LEDGER_SCHEMA,
    version: LEDGER_VERSION,
    documentLength: ledger.documentLength,
    ranges: ledger.ranges.map((range) => copyRange(range)),
    history: ledger.history.map((entry) => ({
      id: entry.id,
      origin: entry.origin,
      acceptedAt: entry.acceptedAt,
      provider: entry.provider,
      model: entry.model,
      promptHash: entry.promptHash,
      sourceRangeBefore: { start: entry.sourceRangeBefore.start, end: entry.sourceRangeBefore.end },
      acceptedRange: { start: entry.acceptedRange.start, end: entry.acceptedRange.end },
      documentLengthBefore: entry.documentLengthBefore,
      documentLengthAfter: entry.documentLengthAfter,
    })),
  };
}
