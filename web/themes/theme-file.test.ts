import { describe, expect, test } from 'vitest';
import { auditThemeContrast, contrastRatio, detectThemeMode, hexToRgba } from './contrast';
import { BUILT_IN_THEMES } from './theme-tokens';
import { builtInThemeFile, findBuiltInTheme } from './built-in-files';
import { ThemeError, parseThemeFile, serializeTheme, themeErrorMessage, validateTheme } from './theme-file';
import { findThemeIndexByName, normalizeCustomThemes, themeFileName, uniqueThemeName } from './theme-names';

const base = () => ({
  version: 1,
  name: 'Mine',
  mode: 'light',
  tokens: { page: '#ffffff', surface: '#f6f8fa', text: '#1f2328', muted: '#656d76', accent: '#6552c8', border: '#dcdde4', code: '#f6f6f9', fontSize: 16, lineHeight: 1.72, measure: 47 },
});

function refusal(value: unknown): [string, object] {
  try {
    validateTheme(value);
  } catch (error) {
    if (error instanceof ThemeError) return [error.code, error.values];
    throw error;
  }
  return ['accepted', {}];
}

describe('validateTheme', () => {
  const cases: [string, (t: ReturnType<typeof base>) => unknown, string, object?][] = [
    ['a list', () => [], 'object'],
    ['an author field', (t) => ({ ...t, author: 'me' }), 'unknownField', { field: 'author' }],
    ['a fontFamily token', (t) => ({ ...t, tokens: { ...t.tokens, fontFamily: 'x' } }), 'unknownField', { field: 'fontFamily' }],
    ['version 2', (t) => ({ ...t, version: 2 }), 'version', { version: 1 }],
    ['49 characters', (t) => ({ ...t, name: 'x'.repeat(49) }), 'name'],
    ['48 characters with spaces', (t) => ({ ...t, name: `  ${'x'.repeat(48)}  ` }), 'accepted'],
    ['mode dim', (t) => ({ ...t, mode: 'dim' }), 'mode'],
    ['tokens as a list', (t) => ({ ...t, tokens: [] }), 'tokens'],
    ['#abc', (t) => ({ ...t, tokens: { ...t.tokens, accent: '#abc' } }), 'color', { field: 'accent' }],
    ['a missing colour', (t) => ({ ...t, tokens: { ...t.tokens, code: undefined } }), 'color', { field: 'code' }],
    ['fontSize as text', (t) => ({ ...t, tokens: { ...t.tokens, fontSize: '16' } }), 'number', { field: 'fontSize' }],
    ['measure 80', (t) => ({ ...t, tokens: { ...t.tokens, measure: 80 } }), 'range', { field: 'measure', min: 34, max: 72 }],
    ['lineHeight 1.725', (t) => ({ ...t, tokens: { ...t.tokens, lineHeight: 1.725 } }), 'step', { field: 'lineHeight', step: 0.01 }],
    ['fontSize 16.5', (t) => ({ ...t, tokens: { ...t.tokens, fontSize: 16.5 } }), 'step', { field: 'fontSize', step: 1 }],
  ];
  test.each(cases)('%s', (_, make, code, values) => {
    const [got, gotValues] = refusal(make(base()));
    expect(got).toBe(code);
    if (values) expect(gotValues).toEqual(values);
  });

  test('normalises: trimmed name, lower-case colours, fixed key order, frozen', () => {
    const theme = validateTheme({ ...base(), tokens: { ...base().tokens, accent: '#ABCDEF' }, name: ' Mine ' });
    expect(theme.name).toBe('Mine');
    expect(theme.tokens.accent).toBe('#abcdef');
    expect(Object.isFrozen(theme) && Object.isFrozen(theme.tokens)).toBe(true);
    expect(serializeTheme({ tokens: base().tokens, mode: 'light', name: 'Mine', version: 1 })).toBe(
      `${JSON.stringify(base(), null, 2)}\n`,
    );
  });

  test('files: size, text and JSON refusals; the status key of each', () => {
    const code = (f: () => unknown) => {
      try {
        f();
      } catch (error) {
        return themeErrorMessage(error).key;
      }
    };
    expect(code(() => parseThemeFile(new Uint8Array(2)))).toBe('themes.error.fileText');
    expect(code(() => parseThemeFile(' '.repeat(32 * 1024 + 1)))).toBe('themes.error.fileSize');
    expect(code(() => parseThemeFile('{'))).toBe('themes.error.json');
    expect(themeErrorMessage(new Error('write failed')).key).toBe('themes.error.operation');
    expect(parseThemeFile(serializeTheme(base())).name).toBe('Mine');
  });
});

describe('contrast and mode', () => {
  test('ratios are rounded to two decimals', () => {
    expect(contrastRatio('#000000', '#ffffff')).toBe(21);
    expect(contrastRatio('#777777', '#ffffff')).toBe(4.48);
    expect(auditThemeContrast(builtInThemeFile(BUILT_IN_THEMES[0])).map((item) => item.ratio)).toEqual([15.8, 14.84, 5.25, 5.84]);
  });

  test('every built-in theme validates, passes its audit and detects its own mode', () => {
    for (const theme of BUILT_IN_THEMES) {
      const file = builtInThemeFile(theme);
      expect(auditThemeContrast(file).every((item) => item.passes), theme.id).toBe(true);
      expect(detectThemeMode(file.tokens.page), theme.id).toBe(theme.mode);
    }
    expect(detectThemeMode('#7f7f7f')).toBe('dark');
    expect(detectThemeMode('#a0a0a0')).toBe('light');
    expect(findBuiltInTheme('no-such-theme').id).toBe('light');
    expect(hexToRgba('#6552c8', 0.08)).toBe('rgba(101, 82, 200, 0.08)');
  });
});

describe('naming', () => {
  test('file names', () => {
    expect(themeFileName('Paper Light')).toBe('paper-light.brindlemar-theme.json');
    expect(themeFileName('Café Noir!')).toBe('cafe-noir.brindlemar-theme.json');
    expect(themeFileName('★★')).toBe('brindlemar-theme.brindlemar-theme.json');
  });

  test('unique names count up and cut the base to fit the number', () => {
    expect(uniqueThemeName('', [])).toBe('My theme');
    expect(uniqueThemeName('Mine', [{ name: ' mine ' }])).toBe('Mine 2');
    expect(uniqueThemeName('Mine', [{ name: 'Mine' }, { name: 'MINE 2' }])).toBe('Mine 3');
    const long = 'n'.repeat(60);
    const second = uniqueThemeName(long, [{ name: 'n'.repeat(43) }]);
    expect(second).toBe(`${'n'.repeat(43)} 2`);
    expect(findThemeIndexByName([{ name: 'A' }, { name: 'b' }], ' B ')).toBe(1);
    expect(findThemeIndexByName([{ name: 'A' }], '  ')).toBe(-1);
  });

  test('the saved list drops invalid entries and repeated names, and keeps 32', () => {
    const many = Array.from({ length: 40 }, (_, i) => ({ ...base(), name: `T${i}` }));
    const list = normalizeCustomThemes([{ bad: true }, { ...base(), name: 't0' }, ...many]);
    expect(list).toHaveLength(32);
    expect(list[0].name).toBe('t0');
    expect(list.map((t) => t.name)).not.toContain('T0');
    expect(normalizeCustomThemes('nope')).toEqual([]);
  });
});
