import { describe, expect, test } from 'vitest';
import { createPrintWindowId, isPrintWindowId, printPayloadIdFromSearch, printPayloadKey, setPrintWindowCounterForTests } from './print-ids';

describe('print window ids', () => {
  test('the first id of a page ends in -1; two in one millisecond differ; the counter wraps at 2^53 − 1', () => {
    setPrintWindowCounterForTests(0);
    const time = Date.UTC(2026, 11, 14);
    const first = createPrintWindowId(time);
    expect(first).toBe(`print-${time.toString(36)}-1`);
    expect(createPrintWindowId(time)).toBe(`print-${time.toString(36)}-2`);
    setPrintWindowCounterForTests(9007199254740990);
    expect(createPrintWindowId(time)).toBe(`print-${time.toString(36)}-0`);
    expect(createPrintWindowId(time)).toBe(`print-${time.toString(36)}-1`);
  });

  test.each([
    [Number.NaN, 'print-0-'],
    [-5, 'print-0-'],
    [Number.POSITIVE_INFINITY, 'print-0-'],
    [35, 'print-z-'],
  ])('the time %s gives an id beginning %s, and a valid one', (time, start) => {
    const id = createPrintWindowId(time);
    expect(id.startsWith(start)).toBe(true);
    expect(isPrintWindowId(id)).toBe(true);
    expect(printPayloadKey(id)).toBe(`brindlemar-print-payload:${id}`);
  });

  test.each([
    ['?printPayload=print-abc-1', 'print-abc-1'],
    ['printPayload=print-abc-1&lang=fr', 'print-abc-1'],
    ['?printPayload=print-ABC-1', null],
    ['?printPayload=print-a%2Fb-1', null],
    ['?printPayload=print-a/b-1', null],
    ['?printPayload=%E0%A4%A', null],
    ['?printPayload=', null],
    ['?lang=fr', null],
    ['', null],
  ])('the query %j names the payload %s', (search, id) => {
    expect(printPayloadIdFromSearch(search)).toBe(id);
  });

  test('an invalid id has no key', () => {
    expect(printPayloadKey('print-a/b-1')).toBeNull();
    expect(printPayloadKey(undefined)).toBeNull();
  });
});
