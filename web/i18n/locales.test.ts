import { describe, expect, test } from 'vitest';
import { INTERFACE_LOCALE_IDS, localizePath, negotiateInterfaceLocale, normalizeInterfaceLocale } from './locales';

describe('normalizeInterfaceLocale', () => {
  test.each([
    ['EN_us', 'en'],
    [' de ', 'de'],
    ['fr-BE', 'fr'],
    ['es-419', 'es'],
    ['pt-PT', 'pt-BR'],
    ['pt', 'pt-BR'],
    ['zh-Hant-TW', 'zh-TW'],
    ['zh_HK', 'zh-TW'],
    ['zh-CN', undefined],
    ['zh', undefined],
    ['english', undefined],
    ['', undefined],
    [42, undefined],
  ])('%j -> %s', (tag, id) => expect(normalizeInterfaceLocale(tag)).toBe(id));
});

test('negotiation prefers the stored choice, then the first usable browser language', () => {
  expect(negotiateInterfaceLocale('de', ['fr'])).toBe('de');
  expect(negotiateInterfaceLocale(undefined, ['zh-CN', 'fr-BE', 'es'])).toBe('fr');
  expect(negotiateInterfaceLocale('klingon', ['zh-CN'])).toBe('en');
});

describe('localizePath', () => {
  test.each([
    ['/download/', 'fr', '/fr/download/'],
    ['/download/', 'en', '/download/'],
    ['/fr/download/', 'pt-BR', '/pt-br/download/'],
    ['/fr/download/', 'en', '/download/'],
    ['/zh-tw', 'de', '/de/'],
    ['/french/', 'es', '/es/french/'],
  ])('%s for %s -> %s', (path, id, expected) => expect(localizePath(path, id)).toBe(expected));

  test.each([['download/'], ['//evil.example/'], [7]])('refuses %j', (path) => {
    expect(() => localizePath(path, 'fr')).toThrow('Expected an absolute local path');
  });

  test('refuses an unknown locale', () => {
    expect(() => localizePath('/x', 'it')).toThrow('Unsupported locale: it');
  });
});

test('the six locales keep the language menu order', () => {
  expect(INTERFACE_LOCALE_IDS).toEqual(['en', 'fr', 'es', 'pt-BR', 'de', 'zh-TW']);
  expect(Object.isFrozen(INTERFACE_LOCALE_IDS)).toBe(true);
});
