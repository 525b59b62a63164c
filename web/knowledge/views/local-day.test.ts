import { expect, test } from 'vitest';
import { formatLocalDay, parseLocalDay } from './local-day';

test.each([
  ['en', '12/17/2026'],
  ['fr', '17/12/2026'],
  ['es', '17/12/2026'],
  ['pt-BR', '17/12/2026'],
  ['de', '17.12.2026'],
  ['zh-TW', '2026/12/17'],
])('a day is written in %s as %s and read back', (locale, written) => {
  expect(formatLocalDay('2026-12-17', locale)).toBe(written);
  expect(parseLocalDay(written, locale)).toBe('2026-12-17');
});

test.each([
  ['de', '1.3.2024', '2024-03-01'],
  ['de', ' 29.02.2024 ', '2024-02-29'],
  ['de', '29.02.2023', null],
  ['en', '2/30/2024', null],
  ['en', '12/17/26', null],
  ['de', '17.12.', null],
  ['zh-TW', '0005/01/02', '0005-01-02'],
])('in %s, "%s" reads as %s', (locale, typed, day) => {
  expect(parseLocalDay(typed, locale)).toBe(day);
});
