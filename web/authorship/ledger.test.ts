import { describe, expect, it } from 'vitest';
import {
  authorshipRangesFor,
  createAuthorshipLedger,
  ledgerIssues,
  readAuthorshipRecord,
  recordAuthorshipAcceptance,
  replacedSpans,
  serializeAuthorshipRecord,
  summarizeAuthorship,
  type AuthorshipChange,
  type AuthorshipLedger,
} from '.';

const ABC_HASH = 'sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
const AT = '2026-12-01T10:00:00.000Z';

function clock() {
  let next = 0;
  return { now: () => AT, idFactory: () => `c${(next += 1)}` };
}

const ai = (start: number, end: number, replacementLength: number, extra: Partial<AuthorshipChange> = {}): AuthorshipChange =>
  ({ start, end, replacementLength, origin: 'ai', provider: 'Cloud', model: 'm1', prompt: 'abc', ...extra });

/** Ranges as "origin start–end" words. */
const picture = (ledger: AuthorshipLedger) => ledger.ranges.map((range) => `${range.origin} ${range.start}–${range.end}`).join(', ');

describe('recording changes', () => {
  it('cuts the ranges around an accepted suggestion and keeps the prompt only as its digest', async () => {
    const time = clock();
    const start = createAuthorshipLedger({ sourceLength: 100, ...time });
    const ledger = await recordAuthorshipAcceptance(start, ai(10, 20, 5), time);
    expect(picture(ledger)).toBe('human 0–10, ai 10–15, human 15–95');
    expect(ledger.history).toEqual([
      { id: 'c1', origin: 'human', acceptedAt: AT, provider: null, model: null, promptHash: null, sourceRangeBefore: { start: 0, end: 0 }, acceptedRange: { start: 0, end: 100 }, documentLengthBefore: 0, documentLengthAfter: 100 },
      { id: 'c2', origin: 'ai', acceptedAt: AT, provider: 'Cloud', model: 'm1', promptHash: ABC_HASH, sourceRangeBefore: { start: 10, end: 20 }, acceptedRange: { start: 10, end: 15 }, documentLengthBefore: 100, documentLengthAfter: 95 },
    ]);
    expect(JSON.stringify(ledger)).not.toContain('"abc"');
    expect(start.documentLength).toBe(100);
    expect(picture(start)).toBe('human 0–100');
  });

  it('splits a suggestion around typing and forgets a deleted one, keeping its history', async () => {
    const time = clock();
    let ledger = await recordAuthorshipAcceptance(createAuthorshipLedger({ sourceLength: 100, ...time }), ai(10, 20, 5), time);
    ledger = await recordAuthorshipAcceptance(ledger, { start: 12, end: 12, replacementLength: 3 }, time);
    expect(picture(ledger)).toBe('human 0–10, ai 10–12, human 12–15, ai 15–18, human 18–98');
    ledger = await recordAuthorshipAcceptance(ledger, { start: 10, end: 18, replacementLength: 0 }, time);
    expect(picture(ledger)).toBe('human 0–10, human 10–90');
    expect(ledger.history.map((entry) => entry.origin)).toEqual(['human', 'ai', 'human', 'human']);
  });

  it('credits a change with only the spans it replaced, the text between keeping its authorship', async () => {
    const time = clock();
    let ledger = await recordAuthorshipAcceptance(createAuthorshipLedger({ sourceLength: 20, ...time }), ai(4, 6, 2), time);
    // One change over 0–16 that replaced 2–5 (across the earlier suggestion) by one character and 10–12 by four.
    const replaced = [
      { start: 2, end: 5, replacementLength: 1 },
      { start: 10, end: 12, replacementLength: 4 },
    ];
    ledger = await recordAuthorshipAcceptance(ledger, ai(0, 16, 16, { replaced }), time);
    expect(picture(ledger)).toBe('human 0–2, ai 2–3, ai 3–4, human 4–8, ai 8–12, human 12–20');
    expect(ledger.ranges.map((range) => range.changeId)).toEqual(['c1', 'c3', 'c2', 'c1', 'c3', 'c1']);
    expect(ledger.history[2]).toMatchObject({ sourceRangeBefore: { start: 0, end: 16 }, acceptedRange: { start: 0, end: 16 } });
  });

  it.each([
    ['one changed word', 'a quick fox', 'a swift fox', [{ start: 2, end: 7, replacementLength: 5 }]],
    ['two words apart', 'one two three four', 'one 2 three 4', [{ start: 4, end: 7, replacementLength: 1 }, { start: 14, end: 18, replacementLength: 1 }]],
    ['words apart only by punctuation, as one', 'dog. It ran', 'cat. She ran', [{ start: 0, end: 7, replacementLength: 8 }]],
    ['an added sentence', 'Hi.', 'Hi. Bye.', [{ start: 3, end: 3, replacementLength: 5 }]],
    ['no change', 'same', 'same', []],
  ])('finds the replaced spans of %s', (_, before, after, spans) => {
    expect(replacedSpans(before, after)).toEqual(spans);
  });

  it('begins an empty text with no range and an initial event, and counts shares', async () => {
    const time = clock();
    const empty = createAuthorshipLedger({ ...time });
    expect(empty.ranges).toEqual([]);
    expect(summarizeAuthorship(empty)).toEqual({ documentLength: 0, characters: { human: 0, ai: 0 }, percentages: { human: 0, ai: 0 }, acceptedChanges: 1 });
    const mixed = await recordAuthorshipAcceptance(createAuthorshipLedger({ sourceLength: 2, ...time }), ai(2, 2, 1), time);
    expect(summarizeAuthorship(mixed)).toEqual({ documentLength: 3, characters: { human: 2, ai: 1 }, percentages: { human: 66.7, ai: 33.3 }, acceptedChanges: 2 });
  });

  it('takes a prompt hash in upper case as lower case, and refuses a prompt together with one', async () => {
    const time = clock();
    const base = createAuthorshipLedger({ sourceLength: 4, ...time });
    const upper = await recordAuthorshipAcceptance(base, ai(0, 4, 2, { prompt: undefined, promptHash: ABC_HASH.toUpperCase() }), time);
    expect(upper.ranges[0].promptHash).toBe(ABC_HASH);
    await expect(recordAuthorshipAcceptance(base, ai(0, 4, 2, { promptHash: ABC_HASH }), time)).rejects.toThrow('Supply prompt or promptHash, not both.');
  });

  it.each<[string, Partial<AuthorshipChange>, { crypto?: object }, string]>([
    ['a negative start', { start: -1 }, {}, 'start must be an integer greater than or equal to 0.'],
    ['a fractional replacement', { replacementLength: 1.5 }, {}, 'replacementLength must be an integer greater than or equal to 0.'],
    ['an end before the start', { start: 3, end: 2 }, {}, 'end must be greater than or equal to start.'],
    ['an end past the text', { end: 5 }, {}, 'The replaced range exceeds the document.'],
    ['another origin', { origin: 'bot' }, {}, 'origin must be human or ai.'],
    ['an invalid time', { acceptedAt: 'yesterday' }, {}, 'acceptedAt must be a valid date or timestamp.'],
    ['a direct edit with a model', { origin: 'human', provider: undefined, prompt: undefined, model: 'm1' }, {}, 'Human authorship changes cannot include AI provider or prompt metadata.'],
    ['a suggestion without a model', { model: '  ' }, {}, 'AI authorship changes require provider and model.'],
    ['a prompt that is not text', { prompt: 42 }, {}, 'prompt must be a string.'],
    ['no Web Crypto', {}, { crypto: {} }, 'Web Crypto SHA-256 is unavailable.'],
    ['neither prompt nor hash', { prompt: undefined }, {}, 'promptHash must be sha256 followed by 64 lowercase hexadecimal characters.'],
    ['an id already in the history', { id: ' c1 ' }, {}, 'Authorship change id already exists: c1.'],
    ['replaced spans out of order', { replaced: [{ start: 2, end: 3, replacementLength: 1 }, { start: 0, end: 1, replacementLength: 0 }] }, {}, 'Replaced spans must lie in order within the change.'],
    ['replaced spans that do not add up', { replaced: [{ start: 1, end: 2, replacementLength: 2 }] }, {}, 'Replaced spans do not add up to the change.'],
  ])('refuses %s', async (_, change, options, message) => {
    const time = clock();
    const base = createAuthorshipLedger({ sourceLength: 4, ...time });
    await expect(recordAuthorshipAcceptance(base, { ...ai(0, 4, 2), ...change }, { ...time, ...options })).rejects.toThrow(message);
  });

  it('refuses a ledger that does not begin with direct work, and missing ids', () => {
    expect(() => createAuthorshipLedger({ origin: 'ai' })).toThrow('An existing document must begin with human authorship.');
    expect(() => createAuthorshipLedger({ crypto: {} } as never)).toThrow('An id must be supplied when crypto.randomUUID is unavailable.');
    expect(createAuthorshipLedger({ id: '  x  ', now: () => AT }).history[0].id).toBe('x');
  });
});

describe('queries', () => {
  it('clips ranges to the query span and refuses spans outside the text', async () => {
    const time = clock();
    const ledger = await recordAuthorshipAcceptance(createAuthorshipLedger({ sourceLength: 100, ...time }), ai(10, 20, 5), time);
    expect(authorshipRangesFor(ledger, { start: 12, end: 50 }).map((range) => [range.origin, range.start, range.end])).toEqual([['ai', 12, 15], ['human', 15, 50]]);
    expect(authorshipRangesFor(ledger, { start: 20, end: 20 })).toEqual([]);
    for (const span of [{ start: 5, end: 4 }, { end: 96 }, { start: -1 }]) expect(() => authorshipRangesFor(ledger, span)).toThrow('Invalid authorship query range.');
  });
});

describe('validation', () => {
  const valid = () => createAuthorshipLedger({ sourceLength: 4, id: 'h', now: () => AT });
  const withRange = (change: Record<string, unknown>) => {
    const ledger = valid() as unknown as { ranges: Record<string, unknown>[] };
    Object.assign(ledger.ranges[0], change);
    return ledger;
  };
  const withEntry = (change: Record<string, unknown>) => {
    const ledger = valid() as unknown as { history: Record<string, unknown>[] };
    Object.assign(ledger.history[0], change);
    return ledger;
  };

  it.each<[string, unknown, string[]]>([
    ['a list', [], ['Ledger must be an object.']],
    ['a wrong frame', { schema: 'x', version: 2, documentLength: -1, ranges: {}, history: null, extra: 1 }, [
      'Ledger schema is not recognized.', 'Ledger version is not supported.', 'documentLength must be a non-negative integer.',
      'ranges must be an array.', 'history must be an array.', 'Unexpected ledger field: extra.',
    ]],
    ['a gap and a reversed range', { ...valid(), documentLength: 4, ranges: [{ ...valid().ranges[0], start: 1, end: 1 }] }, [
      'Authorship ranges must be contiguous at offset 0.', 'Authorship ranges must not be empty or reversed.',
      'Authorship ranges must cover the exact document length.',
    ]],
    ['a range boundary that is text', withRange({ end: '4' }), ['Every range boundary must be an integer.', 'Authorship ranges must cover the exact document length.']],
    ['a human range with a model and a stray key', withRange({ model: 'm', note: 1 }), ['Unexpected authorship range field: note.', 'Human ranges cannot carry AI provider metadata.']],
    ['an ai range without provider or hash', withRange({ origin: 'ai', promptHash: 'sha256:ABC' }), ['AI ranges require provider and model.', 'AI ranges require a SHA-256 prompt hash.']],
    ['a range without a change id', withRange({ changeId: '' }), ['Every range needs a change id and time.']],
    ['a range with an invalid time', withRange({ acceptedAt: 'noon' }), ['Every range needs a valid acceptance time.']],
    ['a range of an unknown change', withRange({ changeId: 'gone' }), ['Authorship range refers to unknown history id: gone.']],
    ['an empty history', { ...valid(), history: [] }, ['history must contain the initial authorship event.', 'History must end at the current document length.', 'Authorship range refers to unknown history id: h.']],
    ['an entry with broken lengths', withEntry({ documentLengthAfter: 'x' }), ['History document lengths must be non-negative integers.', 'History must end at the current document length.']],
    ['an entry that does not start at 0', withEntry({ documentLengthBefore: 1 }), [
      'History document lengths must form an unbroken sequence.', 'History range lengths do not reconcile with the document length.',
    ]],
    ['an accepted span past its text', withEntry({ acceptedRange: { start: 0, end: 5 } }), ['History source and accepted ranges must fit their document versions.']],
    ['an accepted span elsewhere', withEntry({ sourceRangeBefore: { start: 0, end: 0 }, acceptedRange: { start: 1, end: 4 } }), [
      'An accepted range must begin where its source replacement began.', 'History range lengths do not reconcile with the document length.',
    ]],
    ['an entry without id, origin or time', withEntry({ id: ' ', origin: 'x', acceptedAt: 5, extra: true }), [
      'Unexpected authorship history field: extra.', 'Every history entry needs an id.', 'Every history origin must be human or ai.',
      'Every history entry needs a valid acceptance time.', 'Authorship range refers to unknown history id: h.',
    ]],
  ])('names every issue of %s in order', (_, ledger, issues) => {
    expect(ledgerIssues(ledger)).toEqual(issues);
  });

  it('names a duplicated history id and ai entries without provider', () => {
    const ledger = valid();
    ledger.history.push({ ...ledger.history[0], origin: 'ai', documentLengthBefore: 4, documentLengthAfter: 4, sourceRangeBefore: { start: 0, end: 0 }, acceptedRange: { start: 0, end: 0 } });
    expect(ledgerIssues(ledger)).toEqual(['Duplicate history id: h.', 'AI history entries require provider and model.', 'AI history entries require a SHA-256 prompt hash.']);
  });

  it('fails every operation on an invalid ledger with all its issues', () => {
    const broken = withRange({ origin: 'x' }) as unknown as AuthorshipLedger;
    expect(() => summarizeAuthorship(broken)).toThrow('Invalid authorship ledger: Every range origin must be human or ai.');
  });
});

describe('stored records', () => {
  it('reads a record back only for exactly its text', async () => {
    const time = clock();
    const text = 'abcdefghij';
    const ledger = await recordAuthorshipAcceptance(createAuthorshipLedger({ sourceLength: 10, ...time }), ai(2, 4, 2), time);
    const json = await serializeAuthorshipRecord(ledger, text);
    expect(JSON.parse(json).documentHash).toBe('sha256:72399361da6a7754fec986dca5b7cbaf1c810a28ded4abaf56b2106d06cb78b0');
    expect(await readAuthorshipRecord(json, text)).toEqual(ledger);
    expect(await readAuthorshipRecord(json, 'abcdefghiJ')).toBeNull();
    expect(await readAuthorshipRecord(json, 'abcdefghi')).toBeNull();
    expect(await readAuthorshipRecord(JSON.stringify({ ...JSON.parse(json), ledger: { ...ledger, version: 2 } }), text)).toBeNull();
    await expect(readAuthorshipRecord('{broken', text)).rejects.toThrow(SyntaxError);
    await expect(serializeAuthorshipRecord(ledger, 'short')).rejects.toThrow('Authorship does not match the document.');
  });
});
