import { describe, expect, test } from 'vitest';
import { browserNewFileLabel, browserStorageCopy, searchResultLocation, selectedRelativePath } from './index';
import { newDocumentBaseName, removalMode } from './library-paths';

describe('selectedRelativePath', () => {
  test.each([
    ['/w/', '/w/a/b.md', 'a/b.md'],
    ['/w', '/w/a/b.md', 'a/b.md'],
    ['/w', '/wx/a.md', null],
    ['/w', '/w', null],
    ['web:/Notes', 'web:/Notes/x.md', 'x.md'],
  ])('%s and %s', (root, path, expected) => expect(selectedRelativePath(root, path)).toBe(expected));
});

describe('searchResultLocation', () => {
  test.each([
    ['line 0 becomes 1', { line: 0 }, { line: 1 }],
    ['a fractional line keeps its integer part', { line: 7.9 }, { line: 7 }],
    ['a missing line is 1', {}, { line: 1 }],
    ['start and end make a range', { line: 3, start: 2, end: 5 }, { line: 3, start: 2, end: 5, range: { start: 2, end: 5 } }],
    ['matchStart/matchEnd are the fallback', { matchStart: 1, matchEnd: 1 }, { line: 1, start: 1, end: 1, range: { start: 1, end: 1 } }],
    ['range is the last fallback', { range: { start: 4, end: 9 } }, { line: 1, start: 4, end: 9, range: { start: 4, end: 9 } }],
    ['an end before the start gives no range', { start: 5, end: 3 }, { line: 1 }],
    ['negative or fractional offsets give no range', { start: -1, end: 3, matchEnd: 2.5 }, { line: 1 }],
  ])('%s', (_, hit, expected) => {
    expect(searchResultLocation({ path: '/w/a.md', snippet: 'the plan', ...hit }, 'plan')).toEqual({ query: 'plan', snippet: 'the plan', ...expected });
  });
});

describe('browser paths', () => {
  const text = (path: string | null, kind = 'persistent') =>
    browserStorageCopy(path, kind).map((run) => (run.strong ? `*${run.text}*` : run.text)).join('');

  test.each([
    ['web:/Browser Library/Folder imports/trip/a.md', 'persistent', '*Private imported copy.* The files were copied'],
    ['web:/Browser Library/a.md', 'memory', '*Temporary session only.* This browser keeps'],
    ['web:/Browser Library/a.md', 'persistent', '*Private on-device browser storage.* Drafts stay'],
    ['web:/Open files/a.md', 'persistent', '*Chosen file access.* Changes are written back'],
    ['web:/Launched files/a.md', 'persistent', '*Chosen file access.*'],
    ['web:/Trip notes/a.md', 'persistent', '*Chosen folder.* Files stay in that folder'],
    ['/home/me/a.md', 'persistent', '*Private drafts save automatically on this device.* Start writing'],
  ])('storage copy of %s (%s)', (path, kind, start) => expect(text(path, kind).startsWith(start)).toBe(true));

  test.each([
    ['web:/Trip notes', 'New file in this folder'],
    ['web:/Trip notes/day 1', 'New file in this folder'],
    ['web:/Browser Library', 'New private draft'],
    ['web:/Saved files', 'New private draft'],
    ['/home/me/notes', 'New private draft'],
    [null, 'New private draft'],
  ])('new-file label of %s', (path, label) => expect(browserNewFileLabel(path)).toBe(label));

  test.each([
    ['web:/Browser Library/a.md', 'web:/Browser Library', 'delete-private'],
    ['web:/Trip/a.md', 'web:/Trip', 'trash'],
    ['web:/Open files/a.md', 'web:/Open files', 'forget'],
    ['web:/Open files/a.md', null, 'forget'],
  ] as const)('removal of %s with %s open', (path, folder, mode) => expect(removalMode(path, folder)).toBe(mode));

  test('new documents are named after the UTC date', () => {
    expect(newDocumentBaseName('Untitled', new Date('2026-03-05T23:30:00-05:00'))).toBe('Untitled-2026-03-06');
  });
});
