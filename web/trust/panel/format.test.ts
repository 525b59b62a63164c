import { beforeAll, describe, expect, it } from 'vitest';
import { lookupMessage } from '../../i18n';
import { registerTrustCatalog } from '../trust-catalog';
import { formatSize, gitBranchWords, gitFileWords, type GitAwareness } from './format';
import { defaultDocumentName } from './private-tab';

beforeAll(() => registerTrustCatalog());

const repository = { gitAvailable: true, repository: true };

describe('how the panel words a file in Git', () => {
  it.each<[string, GitAwareness, string, string]>([
    ['a detached head with a short id', { ...repository, detached: true, branch: 'a1b2c3d', tracked: true }, 'Detached at a1b2c3d', 'clean'],
    ['a staged and modified file', { ...repository, branch: 'main', tracked: true, staged: true, modified: true }, 'main', 'staged · modified'],
    ['an ignored file', { ...repository, branch: 'main' }, 'main', 'not tracked'],
    ['a conflict', { ...repository, tracked: true, conflicted: true, modified: true }, '—', 'This file has an unresolved Git conflict.'],
    ['no Git at all', { gitAvailable: false }, '—', 'Git is not installed.'],
  ])('%s', (_, awareness, branch, file) => {
    expect([gitBranchWords(awareness), gitFileWords(awareness)]).toEqual([branch, file]);
  });
});

describe('sizes and default names', () => {
  it.each([
    [512, '512 B'],
    [1536, '1.5 KiB'],
    [20 * 1024, '20 KiB'],
    [3 * 1024 * 1024 + 100_000, '3.1 MiB'],
    [-1, 'Unknown size'],
  ])('writes %d bytes as %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    ['/home/ana/notes/Cafe\u0301.md', 'Café.md'],
    ['C:\\notes\\plan.md', 'plan.md'],
    ['', `${lookupMessage('document.untitled')}.md`],
  ])('names %j %j', (path, name) => {
    expect(defaultDocumentName(path)).toBe(name);
  });
});
