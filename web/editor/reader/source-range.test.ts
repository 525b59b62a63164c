import { expect, test } from 'vitest';
import { findAllCaseInsensitive } from '../text/case-insensitive-search';
import { resolveSourceRange, type SourceTarget } from './source-range';

const text = 'first line\nSecond Line here\nthird';

test.each<[string, string, SourceTarget, { start: number; end: number }]>([
  ['an offset range', text, { start: 2, end: 6 }, { start: 2, end: 6 }],
  ['an end before the start gives the empty range at the start', text, { start: 5, end: 2 }, { start: 5, end: 5 }],
  ['offsets past the end are clamped', 'abc', { start: 9, end: 12 }, { start: 3, end: 3 }],
  ['a line start', text, { line: 2 }, { start: 11, end: 11 }],
  ['a query on the line, any case', text, { line: 2, query: 'line' }, { start: 18, end: 22 }],
  ['a query missing from the line', text, { line: 2, query: 'third' }, { start: 11, end: 11 }],
  ['a line past the end, without a query', 'a\nb', { line: 3 }, { start: 3, end: 3 }],
  ['a line past the end, with a query', 'a\nb', { line: 3, query: 'b' }, { start: 3, end: 3 }],
  ['a line that is not a number', text, { line: Number.NaN }, { start: 0, end: 0 }],
  ['a fractional line is cut', text, { line: 2.7 }, { start: 11, end: 11 }],
  ['a character that lengthens when lower-cased does not shift the match', 'İİ café', { line: 1, query: 'café' }, { start: 3, end: 7 }],
])('%s', (_, source, target, range) => {
  expect(resolveSourceRange(source, target)).toEqual(range);
});

test('matches map back to the original text and widen to whole characters', () => {
  const source = 'İstanbul and istanbul';
  expect(findAllCaseInsensitive(source, 'STANBUL')).toEqual([{ start: 1, end: 8 }, { start: 14, end: 21 }]);
  expect(findAllCaseInsensitive('xİy', '\u0307y')).toEqual([{ start: 1, end: 3 }]);
  expect(findAllCaseInsensitive('aaaa', 'aa', { limit: 1 })).toHaveLength(1);
  expect(findAllCaseInsensitive('abc', '')).toEqual([]);
});
