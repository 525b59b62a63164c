// Creating and extending authorship ledgers, and reading them back as ranges
// and a summary. Every function checks the ledger it is given and the one it
// answers; a given ledger is never changed.
import {
  LEDGER_SCHEMA,
  LEDGER_VERSION,
  PROMPT_HASH_PATTERN,
  assertLedger,
  copyLedger,
  copyRange,
  type AuthorshipAttribution,
  type AuthorshipLedger,
  type AuthorshipOrigin,
  type AuthorshipRange,
} from './ledger-model';
import { sha256Hex, subtleOf, type CryptoLike } from './sha256';

export type TimeInput = Date | number | string;

/** Where times and ids come from; both have defaults. */
export interface LedgerClock {
  now?: () => TimeInput;
  idFactory?: () => string;
  crypto?: CryptoLike;
}

export interface NewLedgerOptions extends Omit<LedgerClock, 'crypto'> {
  sourceLength?: number;
  origin?: string;
  acceptedAt?: TimeInput;
  id?: string;
}

/** A stretch of the old text a change replaced, and the length of what took its place. */
export interface ReplacedSpan {
  start: number;
  end: number;
  replacementLength: number;
}

export interface AuthorshipChange {
  start: number;
  end: number;
  replacementLength: number;
  /**
   * The spans within `start`..`end` the change really replaced, in order and
   * apart; the text between them was left as it was and keeps its authorship.
   * The whole span by default.
   */
  replaced?: readonly ReplacedSpan[];
  origin?: string;
  acceptedAt?: TimeInput;
  id?: string;
  provider?: string | null;
  model?: string | null;
  /** Kept only as its SHA-256 digest. */
  prompt?: unknown;
  promptHash?: string | null;
}

export interface AuthorshipSummary {
  documentLength: number;
  characters: { human: number; ai: number };
  /** Rounded to one decimal place; 0 for an empty document. */
  percentages: { human: number; ai: number };
  acceptedChanges: number;
}

function countArgument(name: string, value: unknown): number {
  if (!Number.isInteger(value) || (value as number) < 0) throw new RangeError(`${name} must be an integer greater than or equal to 0.`);
  return value as number;
}

function acceptanceTime(value: TimeInput | undefined, now: () => TimeInput): string {
  const given = value ?? now();
  const date = given instanceof Date ? given : typeof given === 'number' || typeof given === 'string' ? new Date(given) : null;
  if (!date || Number.isNaN(date.getTime())) throw new TypeError('acceptedAt must be a valid date or timestamp.');
  return date.toISOString();
}

function randomId(crypto: CryptoLike | undefined): string {
  const source = crypto ?? globalThis.crypto;
  if (typeof source?.randomUUID !== 'function') throw new TypeError('An id must be supplied when crypto.randomUUID is unavailable.');
  return source.randomUUID();
}

/** The given id, else a new one; trimmed and never empty. */
function changeId(given: unknown, clock: LedgerClock): string {
  const id = given ?? (clock.idFactory ? clock.idFactory() : randomId(clock.crypto));
  if (typeof id !== 'string' || id.trim() === '') throw new TypeError('An authorship change id must not be empty.');
  return id.trim();
}

const defaultNow = () => new Date();

/**
 * A new ledger in which the whole text is direct work: one "human" range over
 * it (none for an empty text) and the initial history entry from length 0.
 */
export function createAuthorshipLedger(options: NewLedgerOptions = {}): AuthorshipLedger {
  if ((options.origin ?? 'human') !== 'human') throw new TypeError('An existing document must begin with human authorship.');
  const length = countArgument('sourceLength', options.sourceLength ?? 0);
  const acceptedAt = acceptanceTime(options.acceptedAt, options.now ?? defaultNow);
  const id = changeId(options.id, options);
  const attribution = { origin: 'human' as const, acceptedAt, provider: null, model: null, promptHash: null };
  return assertLedger({
    schema: LEDGER_SCHEMA,
    version: LEDGER_VERSION,
    documentLength: length,
    ranges: length > 0 ? [{ start: 0, end: length, origin: 'human', acceptedAt, changeId: id, provider: null, model: null, promptHash: null }] : [],
    history: [
      {
        id,
        ...attribution,
        sourceRangeBefore: { start: 0, end: 0 },
        acceptedRange: { start: 0, end: length },
        documentLengthBefore: 0,
        documentLengthAfter: length,
      },
    ],
  });
}

const hasValue = (value: unknown) => value !== undefined && value !== null;

/** The change's origin, time and provider fields, checked; the prompt becomes its digest. */
async function attributionOf(change: AuthorshipChange, clock: LedgerClock): Promise<AuthorshipAttribution> {
  const origin = change.origin ?? 'human';
  if (origin !== 'human' && origin !== 'ai') throw new TypeError('origin must be human or ai.');
  const acceptedAt = acceptanceTime(change.acceptedAt, clock.now ?? defaultNow);
  if (origin === 'human') {
    if ([change.provider, change.model, change.prompt, change.promptHash].some(hasValue)) {
      throw new TypeError('Human authorship changes cannot include AI provider or prompt metadata.');
    }
    return { origin, acceptedAt, provider: null, model: null, promptHash: null };
  }
  const provider = typeof change.provider === 'string' ? change.provider.trim() : '';
  const model = typeof change.model === 'string' ? change.model.trim() : '';
  if (!provider || !model) throw new TypeError('AI authorship changes require provider and model.');
  if (hasValue(change.prompt) && hasValue(change.promptHash)) throw new TypeError('Supply prompt or promptHash, not both.');
  let promptHash: unknown = change.promptHash;
  if (hasValue(change.prompt)) {
    if (typeof change.prompt !== 'string') throw new TypeError('prompt must be a string.');
    promptHash = `sha256:${await sha256Hex(change.prompt, subtleOf(clock.crypto))}`;
  } else if (typeof promptHash === 'string') promptHash = promptHash.toLowerCase();
  if (typeof promptHash !== 'string' || !PROMPT_HASH_PATTERN.test(promptHash)) {
    throw new TypeError('promptHash must be sha256 followed by 64 lowercase hexadecimal characters.');
  }
  return { origin: origin as AuthorshipOrigin, acceptedAt, provider, model, promptHash };
}

/** The replaced spans of a change, checked to lie in order within it and to add up to its length. */
function replacedParts(given: readonly ReplacedSpan[] | undefined, start: number, end: number, delta: number): ReplacedSpan[] {
  if (given === undefined) return [{ start, end, replacementLength: delta + (end - start) }];
  if (!Array.isArray(given)) throw new TypeError('replaced must be a list of spans.');
  let position = start;
  let total = 0;
  const parts = given.map((part: ReplacedSpan) => {
    const span = { start: countArgument('start', part?.start), end: countArgument('end', part?.end), replacementLength: countArgument('replacementLength', part?.replacementLength) };
    if (span.start < position || span.end < span.start || span.end > end) throw new RangeError('Replaced spans must lie in order within the change.');
    position = span.end;
    total += span.replacementLength - (span.end - span.start);
    return span;
  });
  if (total !== delta) throw new RangeError('Replaced spans do not add up to the change.');
  return parts;
}

/**
 * `ranges` after `part` of the old text was replaced by `made` (nothing when
 * it is empty): ranges before stay, ranges after move, a range across it is
 * cut around it.
 */
function spliceRanges(ranges: AuthorshipRange[], part: ReplacedSpan, made: AuthorshipRange): AuthorshipRange[] {
  const delta = part.replacementLength - (part.end - part.start);
  const next: AuthorshipRange[] = [];
  for (const range of ranges) {
    if (range.end <= part.start) next.push(range);
    else if (range.start >= part.end) next.push(copyRange(range, range.start + delta, range.end + delta));
    else {
      if (range.start < part.start) next.push(copyRange(range, range.start, part.start));
      if (range.end > part.end) next.push(copyRange(range, made.end, range.end + delta));
    }
  }
  if (made.end > made.start) next.push(made);
  return next.filter((range) => range.end > range.start).sort((a, b) => a.start - b.start || a.end - b.end);
}

/**
 * A new ledger after `start`..`end` of the old text was replaced by
 * `replacementLength` characters of the change's origin. Ranges before the
 * change stay, ranges after it move, a range across it is cut around it.
 */
export async function recordAuthorshipAcceptance(ledger: AuthorshipLedger, change: AuthorshipChange, clock: LedgerClock = {}): Promise<AuthorshipLedger> {
  const old = assertLedger(ledger);
  const start = countArgument('start', change.start);
  const end = countArgument('end', change.end);
  const replacementLength = countArgument('replacementLength', change.replacementLength);
  if (end < start) throw new RangeError('end must be greater than or equal to start.');
  if (end > old.documentLength) throw new RangeError('The replaced range exceeds the document.');
  const attribution = await attributionOf(change, clock);
  const id = changeId(change.id, clock);
  if (old.history.some((entry) => entry.id === id)) throw new TypeError(`Authorship change id already exists: ${id}.`);

  const delta = replacementLength - (end - start);
  const parts = replacedParts(change.replaced, start, end, delta);
  const { origin, acceptedAt, provider, model, promptHash } = attribution;
  // From the last part to the first, so each part's offsets still hold in the old text.
  let ranges = old.ranges.map((range) => copyRange(range));
  for (const part of [...parts].reverse()) {
    const made = { start: part.start, end: part.start + part.replacementLength, origin, acceptedAt, changeId: id, provider, model, promptHash };
    ranges = spliceRanges(ranges, part, made);
  }
  const next = copyLedger(old);
  next.documentLength = old.documentLength + delta;
  next.ranges = ranges;
  next.history.push({
    id,
    ...attribution,
    sourceRangeBefore: { start, end },
    acceptedRange: { start, end: start + replacementLength },
    documentLengthBefore: old.documentLength,
    documentLengthAfter: next.documentLength,
  });
  return assertLedger(next);
}

/** Copies of the ranges overlapping `start`..`end` (default the whole text), clipped to it. */
export function authorshipRangesFor(ledger: AuthorshipLedger, span: { start?: number; end?: number } = {}): AuthorshipRange[] {
  const checked = assertLedger(ledger);
  const start = span.start ?? 0;
  const end = span.end ?? checked.documentLength;
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || end < start || end > checked.documentLength) {
    throw new RangeError('Invalid authorship query range.');
  }
  return checked.ranges
    .filter((range) => Math.min(range.end, end) > Math.max(range.start, start))
    .map((range) => copyRange(range, Math.max(range.start, start), Math.min(range.end, end)));
}

const share = (part: number, whole: number) => (whole === 0 ? 0 : Math.round((part / whole) * 1000) / 10);

/** Characters and shares by origin, and the number of accepted changes (history entries). */
export function summarizeAuthorship(ledger: AuthorshipLedger): AuthorshipSummary {
  const checked = assertLedger(ledger);
  const characters = { human: 0, ai: 0 };
  for (const range of checked.ranges) characters[range.origin] += range.end - range.start;
  const length = checked.documentLength;
  return {
    documentLength: length,
    characters,
    percentages: { human: share(characters.human, length), ai: share(characters.ai, length) },
    acceptedChanges: checked.history.length,
  };
}
