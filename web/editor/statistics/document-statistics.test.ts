import { afterEach, expect, test, vi } from 'vitest';
import { documentStatistics } from './document-statistics';

const words = (count: number) => Array.from({ length: count }, () => 'word').join(' ');

test.each([
  ['empty text', '', { words: 0, characters: 0, minutes: 1 }],
  ['headings and emphasis are not words', '# Title\n\n**bold** _it_ ~~gone~~', { words: 4, characters: 26, minutes: 1 }],
  ['a fenced code block counts characters, not words', '```js\nconst a = 1;\n```\n', { words: 0, characters: 17, minutes: 1 }],
  ['indented code counts no words', 'one\n\n    two three\n', { words: 1, characters: 11, minutes: 1 }],
  ['a link counts its text, an image and inline code none', '[two words](http://x.y) ![alt text](a.png) `code here`', { words: 2, characters: 49, minutes: 1 }],
  ['CJK text is segmented into words', '我喜欢写作', { words: 3, characters: 5, minutes: 1 }],
  ['a family emoji is one character', '👨‍👩‍👧 é', { words: 1, characters: 2, minutes: 1 }],
])('%s', (_, text, expected) => {
  expect(documentStatistics(text)).toEqual(expected);
});

test.each([
  [329, 1],
  [330, 2],
  [550, 3],
  [1100, 5],
])('%i words read in %i minutes', (count, minutes) => {
  expect(documentStatistics(words(count))).toMatchObject({ words: count, minutes });
});

test('a text counted after another counts as itself: lines it shares, lines turned into code, changed lines', () => {
  const before = 'one two\n\nthree\r\nfour five';
  expect(documentStatistics(before)).toEqual({ words: 5, characters: 19, minutes: 1 });
  const after = '```\none two\n```\n\nthree\r\nfour five six';
  expect(documentStatistics(after)).toEqual({ words: 4, characters: 28, minutes: 1 });
  expect(documentStatistics(before)).toEqual({ words: 5, characters: 19, minutes: 1 });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

test('numbers are words also where the platform calls them not word-like', async () => {
  // WebKitGTK's segmenter answers isWordLike false for a run of digits.
  class DigitBlindSegmenter extends Intl.Segmenter {
    segment(text: string) {
      return [...super.segment(text)].map((part) => ({ ...part, isWordLike: part.isWordLike && !/^\d+$/.test(part.segment) })) as unknown as Intl.Segments;
    }
  }
  vi.stubGlobal('Intl', { ...Intl, Segmenter: DigitBlindSegmenter });
  const { documentStatistics: count } = await import('./document-statistics');
  expect(count('# Roadmap 2027\n\nStep 3 of 12: ship.')).toMatchObject({ words: 7 });
});

test('a long line and a long text count as their words and characters do, the long text in slices', async () => {
  // Lines past the segmenters' pieces, cut at blanks and, without one, between code points.
  const cases: [string, number, number][] = [
    ['word '.repeat(3_000), 3_000, 12_000],
    ['word\t'.repeat(3_000), 3_000, 12_000],
    ['[link](target) '.repeat(1_000), 1_000, 14_000],
    [`one ${'😀'.repeat(2_100)}`, 1, 3 + 2_100],
  ];
  for (const [text, words, characters] of cases) expect(documentStatistics(text)).toMatchObject({ words, characters });
  const long = 'Plain words in a line [x](y) here\n\n'.repeat(7_000);
  const { countInSlices } = await import('./document-statistics');
  expect(await countInSlices(long, () => false)).toEqual(documentStatistics(long));
  expect(await countInSlices(long, () => true)).toBeNull();
});

test('an ASCII text counts the characters the segmenter finds, blanks and control characters included', () => {
  const ascii = Array.from({ length: 128 }, (_, code) => String.fromCharCode(code)).join('');
  const segmenter = new Intl.Segmenter('und', { granularity: 'grapheme' });
  const reference = (text: string) => [...segmenter.segment(text)].filter(({ segment }) => /\S/u.test(segment)).length;
  for (const text of [ascii, `${ascii}\r\n${ascii} é`, 'a\r\nb\u000bc\u000cd\te'.repeat(3)]) {
    expect(documentStatistics(text).characters).toBe(reference(text));
  }
});
