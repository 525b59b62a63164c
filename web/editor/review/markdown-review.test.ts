import { describe, expect, test } from 'vitest';
import { buildMarkdownReview, contextWidth, splitLines } from './markdown-review';

const lines = (count: number, label = 'line') => Array.from({ length: count }, (_, index) => `${label} ${index + 1}\n`).join('');

describe('line records', () => {
  test('keep each ending; a final break adds no empty record', () => {
    expect(splitLines('a\r\nb\rc\nd').map((line) => [line.text, line.ending])).toEqual([['a', '\r\n'], ['b', '\r'], ['c', '\n'], ['d', '']]);
    expect(splitLines('a\n')).toHaveLength(1);
    expect(splitLines('')).toEqual([]);
  });
});

describe('hunks', () => {
  test.each([
    ['two lines added to an empty baseline', '', 'a\nb\n', undefined, ['@@ -0,0 +1,2 @@']],
    ['one line replaced at line 5 of ten', lines(10), lines(10).replace('line 5\n', 'five\n'), undefined, ['@@ -2,7 +2,7 @@']],
    ['a deletion of the only line', 'x\n', '', undefined, ['@@ -1 +0,0 @@']],
    ['6 unchanged lines between changes form one hunk', `A\n${lines(6)}B\n`, `A2\n${lines(6)}B2\n`, 3, ['@@ -1,8 +1,8 @@']],
    ['7 unchanged lines between changes form two', `A\n${lines(7)}B\n`, `A2\n${lines(7)}B2\n`, 3, ['@@ -1,4 +1,4 @@', '@@ -6,4 +6,4 @@']],
    ['a negative context shows changed lines only', lines(5), lines(5).replace('line 3', 'three'), -2, ['@@ -3 +3 @@']],
  ])('%s', (_, baseline, current, contextLines, headers) => {
    expect(buildMarkdownReview(baseline, current, { contextLines }).hunks.map((hunk) => hunk.header)).toEqual(headers);
  });

  test.each([
    [undefined, 3],
    [-2, 0],
    [2.9, 2],
    ['x', 3],
    [Infinity, 3],
  ])('context %s gives %i', (value, width) => {
    expect(contextWidth(value)).toBe(width);
  });
});

describe('review model', () => {
  test('a changed line ending is a changed line with the same visible text', () => {
    const model = buildMarkdownReview('a\nb\n', 'a\r\nb\r\n');
    expect(model.lines.map((line) => `${line.type} ${line.text}`)).toEqual(['remove a', 'remove b', 'add a', 'add b']);
    expect(model.counts).toEqual({ added: 2, removed: 2, unchanged: 0, changed: 4, hunks: 1 });
  });

  test('numbers lines on both sides and marks front matter', () => {
    const model = buildMarkdownReview('---\ntitle: A\n---\nbody\n', '---\ntitle: B\n---\nbody\nmore\n');
    expect(model.lines.map((line) => [line.type, line.oldLineNumber, line.newLineNumber, line.inFrontMatter])).toEqual([
      ['equal', 1, 1, true],
      ['remove', 2, null, true],
      ['add', null, 2, true],
      ['equal', 3, 3, true],
      ['equal', 4, 4, false],
      ['add', null, 5, false],
    ]);
    expect([model.frontMatterChanged, model.bodyChanged, model.identical]).toEqual([true, true, false]);
  });

  test('a middle past 1,024 edits becomes all removed, then all added', () => {
    const baseline = lines(1100, 'old');
    const current = lines(1100, 'new');
    const model = buildMarkdownReview(`top\n${baseline}end\n`, `top\n${current}end\n`);
    expect(model.counts).toMatchObject({ added: 1100, removed: 1100, unchanged: 2 });
    expect(model.lines[1].type).toBe('remove');
    expect(model.lines[1100].type).toBe('remove');
    expect(model.lines[1101]).toMatchObject({ type: 'add', text: 'new 1' });
  });
});
