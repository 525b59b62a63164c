import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { INTERFACE_LOCALE_IDS } from '../i18n/locales';

// The manual names menu items as "Menu > Item"; each must be the item's
// label in that language's menu catalog, or readers look for a name that
// is not there.

const TOP_MENUS = ['menu.file', 'menu.edit', 'menu.view', 'menu.tools', 'menu.help'];

const readJson = (path: string): Record<string, string> => JSON.parse(readFileSync(resolve(__dirname, path), 'utf8'));

/** Every "Menu > …" in `text` whose item does not start with a known label. */
function unknownPaths(text: string, menus: Record<string, string>): string[] {
  const labels = Object.values(menus);
  const missing: string[] = [];
  for (const top of TOP_MENUS.map((key) => menus[key])) {
    let at = text.indexOf(`${top} > `);
    while (at >= 0) {
      const rest = text.slice(at + top.length + 3);
      if (!labels.some((label) => rest.startsWith(label))) missing.push(`${top} > ${rest.slice(0, 30)}`);
      at = text.indexOf(`${top} > `, at + 1);
    }
  }
  return missing;
}

describe('menu paths in the manual', () => {
  test('the check finds a misspelled item and accepts a real one', () => {
    const menus = { 'menu.tools': 'Tools', 'menu.version-history': 'Version History…' };
    expect(unknownPaths('Open Tools > Version History… to compare.', menus)).toEqual([]);
    expect(unknownPaths('Open Tools > Versions… to compare.', menus)).toEqual(['Tools > Versions… to compare.']);
  });

  test.each(INTERFACE_LOCALE_IDS)('%s: every menu path names an item of its menu catalog', (locale) => {
    const help = readJson(`./messages/${locale}.json`);
    const menus = readJson(`../i18n/catalog/${locale}/menu.json`);
    const paths = Object.values(help).filter((text) => TOP_MENUS.some((key) => text.includes(`${menus[key]} > `)));
    expect(paths.length).toBeGreaterThan(10);
    expect(paths.flatMap((text) => unknownPaths(text, menus))).toEqual([]);
  });
});
