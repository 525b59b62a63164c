import { describe, expect, test } from 'vitest';
import { mergeRows } from './row-merge';
import { doc } from './testing/documents';

const a = doc('a.md');
const b = doc('b.md');
const c = doc('c.md');
const shortTitles = (list: ReturnType<typeof doc>[]) => list.map((document) => document.title).join(' ');

describe('mergeRows', () => {
  test.each([
    ['the rest follows the rows shown', [a, b], [a, b, c], 2, 'c'],
    ['a note inserted among them', [a, c], [a, b, c], 1, 'b c'],
    ['a retitled note', [a, b], [a, { ...b, title: 'B2' }, c], 1, 'B2 c'],
    ['retagged', [a, b], [{ ...a, tags: ['x'] }, b], 0, 'a b'],
    ['fewer notes than shown', [a, b, c], [a, b], 2, ''],
    ['nothing shown', [], [a], 0, 'a'],
  ])('%s', (_, shown, full, kept, added) => {
    const merge = mergeRows(shown, full);
    expect([merge.kept, shortTitles(merge.added)]).toEqual([kept, added]);
  });
});
