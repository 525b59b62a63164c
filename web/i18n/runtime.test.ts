import { beforeEach, describe, expect, test, vi } from 'vitest';

type Runtime = typeof import('./runtime');
let i18n: Runtime;

beforeEach(async () => {
  vi.resetModules();
  document.body.innerHTML = '';
  i18n = await import('./runtime');
});

const notes = {
  en: () => ({ 'notes.title': 'Notes', 'notes.count': '{count, plural, one {# note} other {# notes}}' }),
  fr: () => ({ 'notes.title': 'Notes (fr)', 'notes.count': '{count, plural, one {# note} other {# notes}} (fr)' }),
  es: () => ({ 'notes.title': 'Notas', 'notes.count': '{count, plural, one {# nota} other {# notas}}' }),
  de: () => ({ 'notes.title': 'Notizen' }),
};

describe('start language', () => {
  const inputs = { search: '?lang=fr', cookie: 'a=1; BRINDLEMAR_LOCALE=de; b=2', storedLocale: 'es' };
  test.each([
    ['browser with lang, cookie and stored', { ...inputs, browser: true }, 'fr'],
    ['browser without lang', { ...inputs, search: '', browser: true }, 'de'],
    ['browser with an unusable lang', { ...inputs, search: '?lang=xx', browser: true }, 'de'],
    ['desktop ignores lang and cookie', { ...inputs, browser: false }, 'es'],
    ['browser languages when nothing is stored', { languages: ['zh-CN', 'fr-BE'] }, 'fr'],
    ['English when nothing normalises', { languages: ['zh-CN'] }, 'en'],
  ])('%s', (_, options, expected) => expect(i18n.chooseStartLanguage(options)).toBe(expected));

  test('start persists the chosen language once and renders the page in it', async () => {
    const persist = vi.fn();
    await i18n.initInterfaceLanguage({ storedLocale: 'pt-PT', persist });
    expect(persist.mock.calls).toEqual([['pt-BR']]);
    expect(i18n.lookupMessage('document.untitled')).toBe('Sem título');
    expect(document.documentElement.lang).toBe('pt-BR');
    expect(document.documentElement.dir).toBe('ltr');
  });

  test('a start without persist callback (print view) persists nothing later either', async () => {
    await i18n.initInterfaceLanguage({ storedLocale: 'nonsense' });
    expect(i18n.currentInterfaceLocale()).toBe('en');
    await i18n.setInterfaceLanguage('de');
    expect(i18n.currentInterfaceLocale()).toBe('de');
  });
});

describe('switching', () => {
  test('switches lookups, bound elements, the language menu and listeners together', async () => {
    document.body.innerHTML = '<select id="app-language"><option value="en"></option><option value="fr"></option></select><p></p>';
    const paragraph = document.querySelector('p')!;
    i18n.bindText(paragraph, 'document.window', () => ({ name: 'a.md', product: 'Brindlemar' }));
    const seen: string[] = [];
    i18n.onLanguageChange((id) => seen.push(`${id}:${paragraph.textContent}`));
    await i18n.setInterfaceLanguage('fr');
    expect(i18n.lookupMessage('common.dontSave')).toBe('Ne pas enregistrer');
    expect((document.getElementById('app-language') as HTMLSelectElement).value).toBe('fr');
    expect(document.documentElement.lang).toBe('fr-CA');
    expect(seen).toEqual(['fr:a.md — Brindlemar']);
  });

  test('switching to the active language only persists', async () => {
    const persist = vi.fn();
    await i18n.initInterfaceLanguage({ storedLocale: 'en', persist });
    const listener = vi.fn();
    i18n.onLanguageChange(listener);
    await i18n.setInterfaceLanguage('en');
    expect(persist).toHaveBeenCalledTimes(2);
    expect(listener).not.toHaveBeenCalled();
  });

  test('an incomplete translation keeps the old language in force', async () => {
    await i18n.registerInterfaceNamespace('notes', notes);
    const persist = vi.fn();
    await i18n.initInterfaceLanguage({ storedLocale: 'en', persist });
    persist.mockClear();
    await expect(i18n.setInterfaceLanguage('de')).rejects.toThrow('Incomplete interface catalog: de');
    expect(i18n.currentInterfaceLocale()).toBe('en');
    expect(i18n.lookupMessage('document.untitled')).toBe('Untitled');
    expect(persist).not.toHaveBeenCalled();
    // The chain goes on after the failure.
    await i18n.setInterfaceLanguage('es');
    expect(i18n.lookupMessage('notes.count', { count: 2 })).toBe('2 notas');
  });

  test('a failing persist callback cancels the switch', async () => {
    await i18n.initInterfaceLanguage({ persist: (id) => { if (id === 'fr') throw new Error('storage full'); } });
    await expect(i18n.setInterfaceLanguage('fr')).rejects.toThrow('storage full');
    expect(i18n.currentInterfaceLocale()).toBe('en');
  });

  test('an id outside the table is refused at once', async () => {
    await expect(i18n.setInterfaceLanguage('it')).rejects.toThrow('Unsupported interface language');
  });
});

describe('namespaces', () => {
  test('a namespace registered while French is active answers in French', async () => {
    await i18n.setInterfaceLanguage('fr');
    await i18n.registerInterfaceNamespace('notes', notes);
    expect(i18n.lookupMessage('notes.title')).toBe('Notes (fr)');
    await i18n.setInterfaceLanguage('en');
    expect(i18n.lookupMessage('notes.count', { count: 1 })).toBe('1 note');
  });

  test.each([
    ['a key of the base catalog', { en: () => ({ 'notes.a': 'A', 'common.cancel': 'Cancel' }) }],
    ['a key outside the namespace', { en: () => ({ 'other.a': 'A' }) }],
    ['no English catalog', { fr: () => ({ 'notes.a': 'A' }) }],
  ])('refuses %s', async (_, loaders) => {
    await expect(i18n.registerInterfaceNamespace('notes', loaders)).rejects.toThrow('Invalid interface namespace: notes');
  });

  test('a second registration of the same name does nothing', async () => {
    await i18n.registerInterfaceNamespace('notes', notes);
    const other = vi.fn(() => ({ 'notes.title': 'Other' }));
    await i18n.registerInterfaceNamespace('notes', { en: other });
    expect(other).not.toHaveBeenCalled();
    expect(i18n.lookupMessage('notes.title')).toBe('Notes');
  });

  test('a missing key throws with the locale and key', () => {
    expect(() => i18n.lookupMessage('common.nothing')).toThrow('Missing en message: common.nothing');
  });
});

describe('bindings', () => {
  test('a second binding of the same attribute replaces the key', async () => {
    const button = document.body.appendChild(document.createElement('button'));
    i18n.bindAttribute(button, 'aria-label', 'common.save');
    i18n.bindAttribute(button, 'aria-label', 'common.close');
    await i18n.setInterfaceLanguage('de');
    expect(button.getAttribute('aria-label')).toBe('Schließen');
  });

  test('marker attributes bind text and the named attributes, root included', () => {
    document.body.innerHTML = `<div data-i18n-title="common.close">
      <span data-i18n="common.save"></span><input data-i18n-placeholder="document.untitled" data-i18n-aria-label="common.cancel"></div>`;
    const root = document.querySelector('div')!;
    i18n.applyI18nAttributes(root);
    expect(root.title).toBe('Close');
    expect(root.querySelector('span')!.textContent).toBe('Save');
    const input = root.querySelector('input')!;
    expect([input.placeholder, input.getAttribute('aria-label')]).toEqual(['Untitled', 'Cancel']);
  });

  test('released elements are no longer rendered; a detached one (a closed panel) still is', async () => {
    document.body.innerHTML = '<section><b></b></section><i></i><u></u>';
    const [bold, italic, underline] = ['b', 'i', 'u'].map((tag) => document.querySelector(tag)!);
    for (const element of [bold, italic, underline]) i18n.bindText(element, 'common.save');
    i18n.releaseI18nBindings(document.querySelector('section')!);
    underline.remove();
    await i18n.setInterfaceLanguage('es');
    expect([bold.textContent, italic.textContent, underline.textContent]).toEqual(['Save', 'Guardar', 'Guardar']);
  });

  test('binding a missing element throws with the key', () => {
    expect(() => i18n.bindText(null, 'common.save')).toThrow('Missing UI element for common.save');
  });
});

test('preloading loads every translation and site addresses follow the language', async () => {
  await i18n.preloadInterfaceCatalogs();
  await i18n.setInterfaceLanguage('zh-TW');
  expect(i18n.localizedSiteUrl('/download/')).toBe(`${i18n.SITE_BASE_URL}/zh-tw/download/`);
  expect(i18n.lookupMessage('common.empty')).toBe('');
});

test('namespace loaders are taken from a glob of messages/<locale>.json files', async () => {
  const { namespaceLoaders } = await import('./namespace-loaders');
  const load = (id: string) => async () => ({ id });
  const loaders = namespaceLoaders({
    './messages/en.json': load('en'),
    './messages/pt-BR.json': load('pt-BR'),
    '../other/messages/zh-TW.json': load('zh-TW'),
    './messages/notes.json': load('notes'),
  });
  expect(Object.keys(loaders).sort()).toEqual(['en', 'pt-BR', 'zh-TW']);
  await expect(loaders['pt-BR']!()).resolves.toEqual({ id: 'pt-BR' });
});
