// Checks every catalog file as written: the base families under
// web/i18n/catalog/<locale>/ and the panel namespaces under web/<area>/messages/.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { IntlMessageFormat } from 'intl-messageformat';
import { describe, expect, test } from 'vitest';
import { chromeMessageKey } from './chrome-keys';
import { INTERFACE_LOCALE_IDS, interfaceLocale } from './locales';

const web = resolve(__dirname, '..');
const catalogRoot = join(__dirname, 'catalog');

type Catalog = Record<string, string>;
const readCatalog = (file: string): Catalog => JSON.parse(readFileSync(file, 'utf8'));

interface AstNode { type: number; value?: unknown; options?: Record<string, { value: AstNode[] }>; children?: AstNode[] }

/** Argument and tag names a message uses, sorted. */
function argumentNames(message: string, id: string): string[] {
  const names = new Set<string>();
  const walk = (nodes: AstNode[]) => {
    for (const node of nodes) {
      if (typeof node.value === 'string' && node.type !== 0 && node.type !== 7) names.add(node.value);
      for (const option of Object.values(node.options ?? {})) walk(option.value);
      if (node.children) walk(node.children);
    }
  };
  walk(new IntlMessageFormat(message, interfaceLocale(id).language).getAst() as unknown as AstNode[]);
  return [...names].sort();
}

/** Every catalog family: [label, prefix its keys begin with, file per locale]. */
function families(): [string, string, Record<string, string>][] {
  const found = new Map<string, [string, string, Record<string, string>]>();
  for (const id of INTERFACE_LOCALE_IDS) {
    for (const file of readdirSync(join(catalogRoot, id)).filter((name) => name.endsWith('.json'))) {
      const family = file.slice(0, -5);
      found.set(`catalog/${family}`, [`catalog/${family}`, `${family}.`, {}]);
    }
  }
  // A panel's namespace lives in web/<area>/messages, a second one of the same area in web/<area>/<name>-messages.
  for (const area of readdirSync(web)) {
    if (!existsSync(join(web, area, 'messages'))) continue;
    for (const folder of readdirSync(join(web, area)).filter((name) => name === 'messages' || name.endsWith('-messages'))) {
      found.set(`${area}/${folder}`, [`${area}/${folder}`, '', {}]);
    }
  }
  for (const [label, , files] of found.values()) {
    for (const id of INTERFACE_LOCALE_IDS) {
      files[id] = label.startsWith('catalog/')
        ? join(catalogRoot, id, `${label.slice('catalog/'.length)}.json`)
        : join(web, label, `${id}.json`);
    }
  }
  return [...found.values()];
}

describe.each(families())('%s', (_, prefix, files) => {
  test('exists in all six languages with the English keys and argument names', () => {
    for (const id of INTERFACE_LOCALE_IDS) expect(existsSync(files[id]), files[id]).toBe(true);
    const english = readCatalog(files.en);
    const keyPrefix = prefix || `${Object.keys(english)[0]?.split('.')[0]}.`;
    for (const key of Object.keys(english)) {
      expect(key.startsWith(keyPrefix) && key.split('.').length >= 2 && key.split('.').length <= 5, key).toBe(true);
    }
    for (const id of INTERFACE_LOCALE_IDS) {
      const catalog = readCatalog(files[id]);
      expect(Object.keys(catalog).sort(), `${id} keys`).toEqual(Object.keys(english).sort());
      for (const [key, message] of Object.entries(catalog)) {
        expect(typeof message, `${id} ${key}`).toBe('string');
        expect(argumentNames(message, id), `${id} ${key}`).toEqual(argumentNames(english[key], 'en'));
      }
    }
  });
});

/** The words of a message outside its arguments and tags. */
const words = (message: string) => message.replace(/\{[^{}]*\}|<\/?[a-z]+>/g, ' ').match(/\p{L}{2,}/gu) ?? [];

/**
 * The only keys of the help and theme studio texts that may read as in
 * English: names, formats, symbols, bare placeholders and words the language shares.
 */
const SHARED = [
  ...['previous', 'next', 'history-git.block2.text'].map((key) => `help.${key}`),
  ...['count', 'nameValue', 'ratio'].map((key) => `themes.${key}`),
];
const SAME_AS_ENGLISH: Record<string, readonly string[]> = {
  fr: [
    ...['duration', 'articles', 'storage-privacy.block0.text', 'library-search.block2.text', 'markdown-features.block8.text', 'markdown-features.block10.text'],
    ...['capture.block1.text', 'pandoc-exports.block7.title', 'data-privacy.block0.text', 'data-privacy.block4.text'],
  ]
    .map((key) => `help.${key}`)
    .concat('themes.color.page', 'themes.color.accent'),
  es: ['duration', 'version', 'tutorial', 'collaboration.block3.text', 'accessibility.block3.text'].map((key) => `help.${key}`),
  'pt-BR': ['duration', 'version', 'tutorial', 'library-search.block4.text', 'collaboration.block5.text', 'accessibility.block3.text'].map((key) => `help.${key}`),
  de: ['tutorial', 'library-search.block4.text', 'library-search.block6.text', 'collaboration.block5.text', 'pandoc-exports.block7.title', 'html-sites.block9.title']
    .map((key) => `help.${key}`)
    .concat('themes.color.text'),
  'zh-TW': [],
};
/** Namespaces where every text equal to English must be on the language's list. */
const STRICT_FAMILIES = new Set(['help/messages', 'themes/studio-messages']);

test('translations are not English copies', () => {
  for (const [label, , files] of families()) {
    const english = readCatalog(files.en);
    const strict = STRICT_FAMILIES.has(label);
    for (const id of INTERFACE_LOCALE_IDS.filter((id) => id !== 'en')) {
      const catalog = readCatalog(files[id]);
      const allowed = new Set([...SAME_AS_ENGLISH[id], ...SHARED]);
      for (const [key, text] of Object.entries(english)) {
        if (strict ? !allowed.has(key) : words(text).length >= 3) expect(catalog[key], `${label} ${id} ${key}`).not.toBe(text);
      }
    }
  }
});

test('no key is defined by two base families, and only common.empty is empty', () => {
  for (const id of INTERFACE_LOCALE_IDS) {
    const seen = new Set<string>();
    for (const [, prefix, files] of families().filter(([label]) => label.startsWith('catalog/'))) {
      for (const [key, message] of Object.entries(readCatalog(files[id]))) {
        expect(seen.has(key), `${id} ${key}`).toBe(false);
        seen.add(key);
        expect(message === '', `${id} ${key} (${prefix})`).toBe(key === 'common.empty');
      }
    }
  }
});

describe('generated keys of the entry page', () => {
  test('follow the slug and digest rule', () => {
    expect(chromeMessageKey('button', 'Files')).toBe('editor.chrome.button.files-abc7e989');
    expect(chromeMessageKey('aria-label', 'Search commands')).toBe('editor.chrome.aria-label.search-commands-00ff7398');
    expect(chromeMessageKey('title', 'Open folder')).toBe('editor.chrome.title.open-folder-6a908402');
    expect(chromeMessageKey('button', 'Open Folder…')).toBe('editor.chrome.button.open-folder-3beda64b');
  });

  test('every editor.chrome key matches its English text, and every page marker names an English key', () => {
    const englishFile = join(catalogRoot, 'en', 'editor.json');
    const english: Catalog = existsSync(englishFile) ? readCatalog(englishFile) : {};
    for (const [key, text] of Object.entries(english).filter(([key]) => key.startsWith('editor.chrome.'))) {
      expect(chromeMessageKey(key.split('.')[2], text)).toBe(key);
    }
    const page = readFileSync(join(web, 'shell', 'index.html'), 'utf8');
    const base = Object.assign({}, ...readdirSync(join(catalogRoot, 'en')).filter((f) => f.endsWith('.json')).map((f) => readCatalog(join(catalogRoot, 'en', f))));
    for (const [, key] of page.matchAll(/data-i18n(?:-[a-z-]+)?="([^"]+)"/g)) expect(base, key).toHaveProperty([key]);
  });

  // Texts the code writes at start and on every change: the document's name and
  // labels, the browser edition's brand line, the status bar's counts and buttons.
  const RENDERED: Record<string, string[]> = {
    '#title-name': ['text'],
    '#browser-brand small': ['text'],
    '#browser-full-app > span': ['text'],
    '#status-stats': ['text'],
    '#status-fidelity-text': ['text'],
    '#status-mode': ['text', 'title'],
    '#status-theme': ['text', 'aria-label', 'title'],
  };

  test('every text of the entry page a user can read carries the key whose English it shows', () => {
    const page = new DOMParser().parseFromString(readFileSync(join(web, 'shell', 'index.html'), 'utf8'), 'text/html');
    const english: Catalog = Object.assign({}, ...readdirSync(join(catalogRoot, 'en')).filter((f) => f.endsWith('.json')).map((f) => readCatalog(join(catalogRoot, 'en', f))));
    const rendered = (element: Element, part: string) => Object.entries(RENDERED).some(([selector, parts]) => element.matches(selector) && parts.includes(part));
    // The product's name and signs such as "×" are the same in every language.
    const readable = (text: string) => /\p{L}/u.test(text) && text !== 'Brindlemar';
    const unkeyed: string[] = [];
    for (const element of [page.querySelector('meta[name="description"]')!, ...page.body.querySelectorAll('*')]) {
      const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('').trim();
      const parts: Array<[string, string | null, string | null]> = [
        ['text', own, element.getAttribute('data-i18n')],
        ...['title', 'aria-label', 'placeholder', 'alt', 'content'].map((name): [string, string | null, string | null] => [name, element.getAttribute(name), element.getAttribute(`data-i18n-${name}`)]),
      ];
      for (const [part, text, key] of parts) {
        if (!text || !readable(text) || rendered(element, part)) continue;
        if (!key) unkeyed.push(`${element.id || element.className || element.tagName} ${part}: ${text}`);
        else expect(english[key], key).toBe(text);
      }
    }
    expect(unkeyed).toEqual([]);
  });
});
