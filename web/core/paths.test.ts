import { describe, expect, test } from 'vitest';
import { baseName, joinPath, normalizeWebPath, parentPath, stemName } from './paths';

describe('path helpers', () => {
  test.each([
    // path, baseName, parentPath, stemName
    ['/home/ann/notes.md', 'notes.md', '/home/ann', 'notes'],
    ['C:\\Users\\ann\\notes.tar.md', 'notes.tar.md', 'C:\\Users\\ann', 'notes.tar'],
    ['C:\\notes.md', 'notes.md', 'C:\\', 'notes'],
    ['d:/notes.md', 'notes.md', 'd:/', 'notes'],
    ['/notes.md', 'notes.md', '/', 'notes'],
    ['\\notes.md', 'notes.md', '\\', 'notes'],
    ['folder/sub/', 'sub', 'folder/sub', 'sub'],
    ['notes.md', 'notes.md', '', 'notes'],
    ['web:/Browser Library/Drafts/a.md', 'a.md', 'web:/Browser Library/Drafts', 'a'],
    ['mixed/dir\\file', 'file', 'mixed/dir', 'file'],
    ['', '', '', ''],
  ])('%j', (path, base, parent, stem) => {
    expect([baseName(path), parentPath(path), stemName(path)]).toEqual([base, parent, stem]);
  });

  test.each([
    ['/home/ann/', 'notes.md', '/home/ann/notes.md'],
    ['C:\\Users\\ann\\', '\\notes.md', 'C:\\Users\\ann\\notes.md'],
    ['C:\\Users/ann', 'notes.md', 'C:\\Users/ann/notes.md'],
    ['', 'notes.md', 'notes.md'],
    ['/home', '', '/home'],
    ['web:/Notes', 'a.md', 'web:/Notes/a.md'],
  ])('joinPath(%j, %j)', (folder, name, joined) => expect(joinPath(folder, name)).toBe(joined));

  test.each([
    ['web:/Notes/../../x', 'web:/Notes/x'],
    ['web:/Notes/a/../x', 'web:/Notes/x'],
    ['web:/Notes/..', 'web:/Notes'],
    ['web://Notes/./a', 'web:/Notes/a'],
    ['/home/ann/../x', '/home/ann/../x'],
  ])('normalizeWebPath(%j)', (path, normalized) => expect(normalizeWebPath(path)).toBe(normalized));
});
