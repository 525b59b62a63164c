// Every colour and font the interface names must come from the themes or a
// base sheet, and every built-in theme must keep its text readable: a name no
// sheet defines silently falls back to a fixed colour that suits one theme.

import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { contrastRatio } from './contrast';
import { THEME_COLOR_TOKENS, THEME_READING_LIMITS } from './theme-tokens';

const web = resolve(__dirname, '..');

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(css|ts|html)$/.test(entry.name) && !entry.name.endsWith('.test.ts') ? [path] : [];
  });
}

const files = sources(web).map((path) => ({ path: relative(web, path), text: readFileSync(path, 'utf8') }));

function definedProperties(): Set<string> {
  const defined = new Set<string>([
    ...THEME_COLOR_TOKENS.map((entry) => entry.property),
    ...THEME_READING_LIMITS.map((entry) => entry.property),
  ]);
  for (const { text } of files) {
    for (const match of text.matchAll(/(?:^|[\s{;'"`])(--[\w-]+)\s*:/gm)) defined.add(match[1]);
    for (const match of text.matchAll(/setProperty\(\s*['"`](--[\w-]+)/g)) defined.add(match[1]);
  }
  return defined;
}

describe('custom properties', () => {
  test('every var(--name) in the interface names a property some sheet or script defines', () => {
    const defined = definedProperties();
    const missing = files.flatMap(({ path, text }) =>
      [...text.matchAll(/var\(\s*(--[\w-]+)/g)].filter((match) => !defined.has(match[1])).map((match) => `${path}: ${match[1]}`),
    );
    expect(missing).toEqual([]);
  });
});

interface ThemeRule {
  id: string;
  colours: Record<string, string>;
}

function builtInThemeRules(): ThemeRule[] {
  const sheet = readFileSync(join(web, 'themes', 'themes.css'), 'utf8');
  return [...sheet.matchAll(/body\[data-theme='([\w-]+)'\] \{([^}]*)\}/g)].map(([, id, body]) => ({
    id,
    colours: Object.fromEntries([...body.matchAll(/(--[\w-]+):\s*(#[0-9a-fA-F]{6});/g)].map(([, name, value]) => [name, value])),
  }));
}

// Foreground on background: every text colour on the page and on panels, and
// the label of a filled accent button (drawn in the page colour).
const TEXT_PAIRS: readonly [string, string][] = [
  ['--text', '--bg'],
  ['--text', '--bg-panel'],
  ['--text', '--code-bg'],
  ['--muted', '--bg'],
  ['--muted', '--bg-panel'],
  ['--error', '--bg'],
  ['--error', '--bg-panel'],
  ['--success', '--bg'],
  ['--success', '--bg-panel'],
  ['--warning', '--bg'],
  ['--warning', '--bg-panel'],
  ['--bg', '--accent'],
  ['--bg', '--error'],
];

describe('built-in theme contrast', () => {
  const rules = builtInThemeRules();

  test('the sheet holds all sixteen themes', () => {
    expect(rules).toHaveLength(16);
  });

  test.each(rules)('$id keeps every text pair at 4.5:1 or more', ({ colours }) => {
    const failing = TEXT_PAIRS.filter(([fore, back]) => !(contrastRatio(colours[fore], colours[back]) >= 4.5)).map(
      ([fore, back]) => `${fore} on ${back}: ${colours[fore] && colours[back] ? contrastRatio(colours[fore], colours[back]) : 'undefined'}`,
    );
    expect(failing).toEqual([]);
  });
});

// The source view draws its syntax in theme properties (web/editor/controller/source-highlight.ts)
// on the page colour; each must read as text there.
describe('source view syntax contrast', () => {
  const highlight = files.find(({ path }) => path === join('editor', 'controller', 'source-highlight.ts'))?.text ?? '';
  const used = [...new Set([...highlight.matchAll(/var\((--[\w-]+)\)/g)].map((match) => match[1]))];

  test('the style names its colours only through theme properties', () => {
    expect(used).toEqual(expect.arrayContaining(['--accent', '--muted']));
    expect([...highlight.matchAll(/#[0-9a-fA-F]{3,8}\b|rgba?\(|hsla?\(/g)].map((match) => match[0])).toEqual([]);
  });

  test.each(builtInThemeRules())('$id keeps every syntax colour at 4.5:1 or more on the page', ({ colours }) => {
    const failing = used
      .filter((property) => !(contrastRatio(colours[property], colours['--bg']) >= 4.5))
      .map((property) => `${property} on --bg: ${colours[property] ? contrastRatio(colours[property], colours['--bg']) : 'undefined'}`);
    expect(failing).toEqual([]);
  });
});
