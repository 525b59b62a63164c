import { language } from '@codemirror/language';
import { indentMore, undo } from '@codemirror/commands';
import { Transaction } from '@codemirror/state';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createSourceView, setSourceEditable, SOURCE_REPORT_MS, type SourceView } from './source-view';

// jsdom lays nothing out: the editor's measuring reads empty boxes.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let source: SourceView;
let calls: string[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  source = createSourceView(document.body.appendChild(document.createElement('div')), 'Hello', {
    editable: true,
    onPendingChange: () => calls.push('pending'),
    onText: (text) => calls.push(`text ${text}`),
  });
});

afterEach(() => {
  source.view.destroy();
  document.body.replaceChildren();
  vi.useRealTimers();
});

const type = (text: string) => source.view.dispatch({ changes: { from: source.view.state.doc.length, insert: text } });

test('typed changes are announced at once and reported as one text when typing pauses', () => {
  type(' w');
  vi.advanceTimersByTime(SOURCE_REPORT_MS - 1);
  type('o');
  vi.advanceTimersByTime(SOURCE_REPORT_MS - 1);
  type('rld');
  expect(calls).toEqual(['pending']);
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  type('!');
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  expect(calls).toEqual(['pending', 'text Hello world', 'pending', 'text Hello world!']);
});

test('flush reports the last keys at once, and only once', () => {
  type('!');
  source.flush();
  source.flush();
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  expect(calls).toEqual(['pending', 'text Hello!']);
});

test('a text put in from outside is reported at once, with the keys not yet reported', () => {
  type('!');
  source.view.dispatch({ changes: { from: 0, to: 5, insert: 'Bye' }, annotations: Transaction.remote.of(true) });
  expect(calls).toEqual(['pending', 'text Bye!']);
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  expect(calls).toHaveLength(2);
});

test('a destroyed view reports nothing more', () => {
  type('!');
  source.view.destroy();
  source.flush();
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  expect(calls).toEqual(['pending']);
});

test('the text is plain and editable until the Markdown language is in, which changes and reports nothing', async () => {
  // A fresh copy of the module, made before any view asked for the language.
  vi.resetModules();
  const fresh = (await import('./source-view')).createSourceView;
  const make = (text: string) => fresh(document.body.appendChild(document.createElement('div')), text, { editable: true, onPendingChange: () => calls.push('pending'), onText: (next) => calls.push(`text ${next}`) });
  const first = make('Hello');
  expect(first.view.state.facet(language)).toBeNull();
  first.view.dispatch({ changes: { from: 5, insert: '!' } });
  await vi.waitFor(() => expect(first.view.state.facet(language)?.name).toBe('markdown'));
  expect(first.view.state.doc.toString()).toBe('Hello!');
  vi.advanceTimersByTime(SOURCE_REPORT_MS);
  expect(calls).toEqual(['pending', 'text Hello!']);
  // A view made once the language is in has it from the start.
  const next = make('# Hi');
  expect(next.view.state.facet(language)?.name).toBe('markdown');
  first.view.destroy();
  next.view.destroy();
});

test('a text with CR LF line breaks is reported and replaced with them; only the changed stretch is new', () => {
  source.view.destroy();
  const texts: string[] = [];
  source = createSourceView(document.body.appendChild(document.createElement('div')), 'one\r\ntwo\nthree\r\n', { editable: true, onPendingChange: () => undefined, onText: (text) => texts.push(text) });
  source.view.dispatch({ changes: { from: 3, insert: '!\n' } });
  source.flush();
  expect(texts).toEqual(['one!\r\n\r\ntwo\nthree\r\n']);
  expect(source.text()).toBe(texts[0]);
  source.replaceText('one!\r\n\r\ntwo\nthree, four\r\n', Transaction.remote.of(true));
  expect(source.view.state.doc.toString()).toBe('one!\n\ntwo\nthree, four\n');
  expect(texts).toEqual([texts[0], 'one!\r\n\r\ntwo\nthree, four\r\n']);
});

test('offsets into a text with CR LF line breaks and the editor positions map both ways', () => {
  source.view.destroy();
  const text = 'one\r\ntwo\nthree\r\n\r\nfour';
  source = createSourceView(document.body.appendChild(document.createElement('div')), text, { editable: true, onPendingChange: () => undefined, onText: () => undefined });
  const doc = source.view.state.doc.toString();
  // Each word's start and end in the text and in the editor.
  for (const word of ['one', 'two', 'three', 'four']) {
    const offset = text.indexOf(word);
    const position = doc.indexOf(word);
    expect([source.positionOf(offset), source.positionOf(offset + word.length)]).toEqual([position, position + word.length]);
    expect([source.offsetOf(position), source.offsetOf(position + word.length)]).toEqual([offset, offset + word.length]);
  }
  expect([source.positionOf(text.length + 5), source.offsetOf(doc.length + 5)]).toEqual([doc.length, text.length]);
});

describe('a source view the user may not change', () => {
  test.each<[string, (view: SourceView['view']) => unknown, string[]]>([
    ['typing', (view) => view.dispatch({ changes: { from: 5, insert: ' MONTH' }, userEvent: 'input.type' }), ['refused']],
    ['a paste', (view) => view.dispatch({ changes: { from: 0, insert: 'pasted ' }, userEvent: 'input.paste' }), ['refused']],
    ['a command from a menu', (view) => indentMore(view), []],
    ['undo', (view) => undo(view), []],
  ])('refuses %s; a text put in from outside still goes in, and editing comes back', (_, act, told) => {
    const refused: string[] = [];
    const held = createSourceView(document.body.appendChild(document.createElement('div')), 'Hello', {
      editable: true,
      onPendingChange: () => undefined,
      onText: () => undefined,
      onRefused: () => refused.push('refused'),
    });
    held.view.dispatch({ changes: { from: 5, insert: ' week' }, userEvent: 'input.type' });
    setSourceEditable(held, false);
    act(held.view);
    expect([held.text(), refused]).toEqual(['Hello week', told]);
    held.replaceText('Hello week OWN', Transaction.remote.of(true));
    expect(held.text()).toBe('Hello week OWN');
    setSourceEditable(held, true);
    act(held.view);
    expect([held.text() !== 'Hello week OWN', refused]).toEqual([true, told]);
    held.view.destroy();
  });
});
