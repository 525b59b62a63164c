import { expect, test } from 'vitest';
import { assertCompleteCatalog, createTranslator } from './translator';

const english = { 'a.one': 'One', 'a.two': 'Two' };

test.each([
  ['the same keys', { 'a.two': 'Deux', 'a.one': 'Un' }, true],
  ['a missing key', { 'a.one': 'Un' }, false],
  ['an extra key', { 'a.one': 'Un', 'a.two': 'Deux', 'a.three': 'Trois' }, false],
  ['a renamed key', { 'a.one': 'Un', 'a.deux': 'Deux' }, false],
  ['an inherited key', Object.assign(Object.create({ 'a.two': 'Deux' }), { 'a.one': 'Un', 'a.x': 'X' }), false],
  ['no object', undefined, false],
])('a translation with %s', (_, catalog, complete) => {
  const check = () => assertCompleteCatalog(catalog, english, 'fr');
  if (complete) expect(check).not.toThrow();
  else expect(check).toThrow('Incomplete interface catalog: fr');
});

test('messages format with the locale’s own number and plural rules', () => {
  const fr = createTranslator('fr', { 'n.count': '{count, number} {count, plural, one {élément} other {éléments}}' });
  expect(fr('n.count', { count: 1234.5 })).toBe('1\u00a0234,5 éléments');
  expect(fr('n.count', { count: 1 })).toBe('1 élément');
});

test('rich-text tags format with a function value', () => {
  const t = createTranslator('en', { 's.note': '<strong>Saved.</strong> Later.' });
  expect(t('s.note', { strong: (chunks: unknown) => `<b>${String(chunks)}</b>` })).toBe('<b>Saved.</b> Later.');
});

test('unknown locales and keys are refused', () => {
  expect(() => createTranslator('it', {})).toThrow('Unsupported locale: it');
  expect(() => createTranslator('de', {})('x.y')).toThrow('Missing de message: x.y');
  expect(() => createTranslator('de', {})('toString')).toThrow('Missing de message: toString');
});
