import { describe, expect, test } from 'vitest';
import { browserDraftName, browserSaveLabel, markdownRenameName } from './browser-draft';
import { migrateStoredDocumentValue } from './document-metadata';

describe('browserDraftName', () => {
  test.each([
    ['## Intro\n\ntext\n\n# My *Title*\n', undefined, 'My Title.md'],
    ['# Plans: Q3/Q4 ##\n', undefined, 'Plans_ Q3_Q4.md'],
    ['#   spaced    out   \n', undefined, 'spaced out.md'],
    ['no heading at all', undefined, 'Untitled.md'],
    ['#no space is no heading', 'Draft', 'Draft.md'],
    ['# **\n', '', 'Untitled.md'],
    [`# ${'x'.repeat(120)}`, undefined, `${'x'.repeat(96)}.md`],
  ])('%j', (markdown, fallback, name) => expect(browserDraftName(markdown, fallback)).toBe(name));
});

describe('markdownRenameName', () => {
  test.each([
    ['   ', 'a.md', { ok: false, error: 'Choose a file name.' }],
    ['a/b', 'a.md', { ok: false, error: 'Use a name without slashes or reserved characters.' }],
    ['..', 'a.md', { ok: false, error: 'Use a name without slashes or reserved characters.' }],
    ['tab\there', 'a.md', { ok: false, error: 'Use a name without slashes or reserved characters.' }],
    ['.md', 'a.md', { ok: false, error: 'Choose a file name.' }],
    ['notes.md', '/docs/old.markdown', { ok: true, name: 'notes.markdown' }],
    ['ideas.md', 'C:\\docs\\notes.TXT', { ok: true, name: 'ideas.TXT' }],
    [' plan ', 'image.png', { ok: true, name: 'plan.md' }],
    ['x'.repeat(150), 'a.markdown', { ok: true, name: `${'x'.repeat(91)}.markdown` }],
  ])('%j for %j', (name, current, result) => expect(markdownRenameName(name, current)).toEqual(result));
});

test.each([
  [{ error: 'boom', saving: true }, 'Save failed'],
  [{ saving: true, dirty: true }, 'Saving…'],
  [{ dirty: true, privateDocument: true }, 'Waiting to save…'],
  [{ dirty: true }, 'Save changes'],
  [{ path: 'web:/Browser Library/a.md', privateDocument: true, storage: 'memory' }, 'Temporary · download .md'],
  [{ path: 'web:/Browser Library/a.md', privateDocument: true, storage: 'opfs' }, 'Saved on this device'],
  [{}, 'Private draft starts when you edit'],
])('browserSaveLabel(%j)', (state, label) => expect(browserSaveLabel(state)).toBe(label));

test('migrateStoredDocumentValue moves a stored value once', () => {
  localStorage.clear();
  expect(migrateStoredDocumentValue(localStorage, 'ledger:/a.md', 'ledger:/b.md')).toBe(false);
  expect(localStorage.length).toBe(0);
  localStorage.setItem('ledger:/a.md', '{"n":1}');
  expect(migrateStoredDocumentValue(localStorage, 'ledger:/a.md', 'ledger:/a.md')).toBe(false);
  expect(migrateStoredDocumentValue(localStorage, 'ledger:/a.md', 'ledger:/b.md')).toBe(true);
  expect([localStorage.getItem('ledger:/a.md'), localStorage.getItem('ledger:/b.md')]).toEqual([null, '{"n":1}']);
});
