import { expect, test } from 'vitest';
import { describeBrowserSave, type BrowserSaveFacts } from './browser-save-state';

const facts = (change: Partial<BrowserSaveFacts>): BrowserSaveFacts => ({
  saving: false, dirty: false, path: 'web:/Browser Library/a.md', privateDocument: true, storage: 'indexeddb', error: '', ...change,
});

test.each<[string, Partial<BrowserSaveFacts>, string, string, string | null]>([
  ['an error wins over a running save', { error: 'quota', saving: true, dirty: true }, 'error', 'save.tipPrivate', 'save.failedRetry'],
  ['a running save wins over unsaved edits', { saving: true, dirty: true }, 'saving', 'save.tipPrivate', 'save.saving'],
  ['a dirty private draft waits for its automatic save', { dirty: true }, 'dirty', 'save.tipPrivate', null],
  ['a dirty opened file asks to be saved', { dirty: true, privateDocument: false, path: 'web:/Open files/a.md' }, 'dirty', 'save.tipDirtyFile', 'save.changes'],
  ['a clean draft kept in memory', { storage: 'memory' }, 'saved', 'save.tipTemporary', null],
  ['a clean opened file', { privateDocument: false, path: 'web:/Open files/a.md' }, 'saved', 'save.tipCleanFile', null],
  ['an untitled clean document', { path: null }, 'new', 'save.tipPrivate', null],
])('%s', (_name, change, state, tooltip, statusText) => {
  expect(describeBrowserSave(facts(change))).toMatchObject({ state, tooltip, statusText });
});
