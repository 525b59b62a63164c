import { expect, test } from 'vitest';
import { documentChanged, loadedDocumentState, renameOutcome, sameDocument, savedAndClean, type DocumentSnapshot } from './document-state';
import { createTemporaryDocuments } from './temporary-documents';

const snapshot = (overrides: Partial<DocumentSnapshot> = {}): DocumentSnapshot => ({
  generation: 3, path: '/a.md', markdown: 'text', savedMarkdown: 'text', diskVersion: null, dirty: false, ...overrides,
});

test.each([
  ['itself', snapshot(), snapshot(), false],
  ['only savedMarkdown and dirty differ', snapshot(), snapshot({ savedMarkdown: 'old', dirty: true }), false],
  ['another generation', snapshot(), snapshot({ generation: 4 }), true],
  ['another path', snapshot(), snapshot({ path: null }), true],
  ['another text', snapshot(), snapshot({ markdown: 'edited' }), true],
  ['a missing side', snapshot(), null, true],
])('documentChanged: %s', (_, a, b, changed) => expect(documentChanged(a, b)).toBe(changed));

test('sameDocument compares identities, not texts', () => {
  expect(sameDocument(snapshot(), snapshot({ markdown: 'other' }))).toBe(true);
  expect(sameDocument(snapshot(), snapshot({ generation: 4 }))).toBe(false);
  expect(sameDocument(undefined, undefined)).toBe(false);
});

test('savedAndClean needs a true answer and a clean document', () => {
  expect([savedAndClean(true, false), savedAndClean(true, true), savedAndClean('yes', false)]).toEqual([true, false, false]);
});

test('a text the editor normalised counts as an unsaved change', () => {
  expect(loadedDocumentState('a\r\n', 'a\n')).toEqual({ markdown: 'a\n', dirty: true });
  expect(loadedDocumentState(null, undefined)).toEqual({ markdown: '', dirty: false });
});

test('renameOutcome follows the rename only for the same loaded document', () => {
  const expected = { generation: 1, path: '/a.md' };
  expect(renameOutcome(expected, { generation: 1, path: '/a.md' }, '/b.md')).toEqual({ applied: true, path: '/b.md' });
  expect(renameOutcome(expected, { generation: 2, path: '/c.md' }, '/b.md')).toEqual({ applied: false, path: '/c.md' });
  expect(renameOutcome(expected, null, '/b.md')).toEqual({ applied: false, path: null });
});

test('temporary documents: move only follows marked paths; empty paths are ignored', () => {
  const temporary = createTemporaryDocuments();
  temporary.mark('web:/Browser Library/a.md');
  temporary.mark('');
  temporary.move('web:/Browser Library/x.md', 'web:/Browser Library/y.md');
  expect([temporary.size, temporary.has('web:/Browser Library/y.md')]).toEqual([1, false]);
  temporary.move('web:/Browser Library/a.md', 'web:/Browser Library/b.md');
  expect([temporary.has('web:/Browser Library/a.md'), temporary.has('web:/Browser Library/b.md')]).toEqual([false, true]);
  temporary.protect('web:/Browser Library/b.md');
  expect(temporary.hasAny).toBe(false);
});
