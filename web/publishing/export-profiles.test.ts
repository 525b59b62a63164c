import { describe, expect, it } from 'vitest';
import { parseExportProfiles, profileFromPublishingDraft, profileIdForName, serializeExportProfiles, validateExportProfile } from './export-profiles';

const docx = { id: 'word', name: 'Word', format: 'docx' };

describe('profile ids from names', () => {
  it.each([
    ['Mémoire — Été 2024', [], 'memoire-ete-2024'],
    ['  \u0000 ', [], 'export'],
    ['日本語', [], 'export'],
    ['Report', ['report'], 'report-2'],
    ['Report', ['report', 'report-2', 'report-3'], 'report-4'],
    ['a'.repeat(80), [], 'a'.repeat(56)],
    ['a'.repeat(80), ['a'.repeat(56)], `${'a'.repeat(56)}-2`],
  ])('%j with %j taken → %s', (name, taken, id) => {
    expect(profileIdForName(name, taken)).toBe(id);
  });

  it('cuts the base so a long suffix still fits in 64 characters', () => {
    const base = 'b'.repeat(56);
    const taken = [base, ...Array.from({ length: 9998 }, (_, i) => `${base.slice(0, 64 - String(i + 2).length - 1)}-${i + 2}`)];
    expect(() => profileIdForName(base, taken)).toThrow('Could not create a unique export profile name');
    expect(profileIdForName(base, taken.slice(0, 1000))).toBe(`${base}-1001`);
  });
});

describe('validating a profile', () => {
  it('fills the defaults and keeps only the part of its format', () => {
    expect(validateExportProfile({ ...docx, format: ' DOCX ', html: { theme: 'paper' } })).toEqual({
      id: 'word',
      name: 'Word',
      format: 'docx',
      overwrite: false,
      document: { includeCitations: true, renderDiagrams: true },
      pandoc: { standalone: true, toc: false, numberSections: false, bibliography: null, csl: null, template: null, metadataFile: null },
    });
    expect(validateExportProfile({ id: 'p', name: 'P', format: 'pdf', pdf: { marginsMm: { top: 0 }, landscape: 1 } }).pdf).toEqual({
      pageSize: 'A4', landscape: true, printBackground: true, marginsMm: { top: 0, right: 16, bottom: 16, left: 16 },
    });
    expect(validateExportProfile({ id: 'h', name: 'H', format: 'html' }).html).toEqual({ selfContained: true, includeToc: false, includeSourceMap: false, theme: 'publication' });
  });

  it.each([
    [null, 'Export profile must be an object'],
    [{ ...docx, id: 7 }, 'Profile id must be text'],
    [{ ...docx, id: '' }, 'Profile id is invalid'],
    [{ ...docx, id: 'Word' }, 'Profile id must be URL-safe lowercase text'],
    [{ ...docx, id: '-word' }, 'Profile id must be URL-safe lowercase text'],
    [{ ...docx, name: 'a\nb' }, 'Profile name is invalid'],
    [{ ...docx, name: 'n'.repeat(81) }, 'Profile name is invalid'],
    [{ ...docx, format: 'rtf' }, 'Unsupported export format: rtf'],
    [{ ...docx, format: 'html', html: { theme: 'Dark' } }, 'Unsupported HTML theme: Dark'],
    [{ ...docx, format: 'pdf', pdf: { pageSize: 'a4' } }, 'Unsupported PDF page size: a4'],
    [{ ...docx, format: 'pdf', pdf: { marginsMm: { left: 51 } } }, 'Expected a number between 0 and 50'],
    [{ ...docx, format: 'pdf', pdf: { marginsMm: { left: '5' } } }, 'Expected a number between 0 and 50'],
    [{ ...docx, pandoc: { bibliography: '/refs/../secret.bib' } }, 'Bibliography path must not traverse parent folders'],
    [{ ...docx, pandoc: { bibliography: 'C:\\refs\\..\\a.bib' } }, 'Bibliography path must not traverse parent folders'],
    [{ ...docx, pandoc: { bibliography: '-refs.bib' } }, 'Bibliography path contains unsafe characters'],
    [{ ...docx, pandoc: { csl: '/a;rm.csl' } }, 'CSL path contains unsafe characters'],
    [{ ...docx, pandoc: { template: '/t/$HOME.docx' } }, 'Template path contains unsafe characters'],
    [{ ...docx, pandoc: { metadataFile: 7 } }, 'Metadata path must be text'],
  ])('refuses %j', (profile, message) => {
    expect(() => validateExportProfile(profile)).toThrow(new Error(message));
  });
});

describe('stored profiles', () => {
  const a = { id: 'a', name: 'A', format: 'html' };
  const b = { id: 'b', name: 'B', format: 'epub', pandoc: { toc: true } };

  it('store one canonical text whatever the order, and read it back', () => {
    const text = serializeExportProfiles([b, a]);
    expect(serializeExportProfiles([a, b])).toBe(text);
    expect(text.startsWith('{"profiles":[{"document":{"includeCitations":true,"renderDiagrams":true},"format":"html","html":{')).toBe(true);
    expect(text.endsWith('],"version":1}')).toBe(true);
    expect(text).not.toMatch(/\s/);
    expect(parseExportProfiles(text)).toEqual([validateExportProfile(a), validateExportProfile(b)]);
    expect(parseExportProfiles(JSON.parse(text))).toEqual(parseExportProfiles(text));
  });

  it.each([
    [() => serializeExportProfiles({}), 'Profiles must be an array'],
    [() => serializeExportProfiles([a, { ...b, id: 'a' }]), 'Export profile ids must be unique'],
    [() => parseExportProfiles('{"version":1,'), 'Saved export profiles are not valid JSON'],
    [() => parseExportProfiles('{"version":2,"profiles":[]}'), 'Unsupported export profile data'],
    [() => parseExportProfiles({ version: 1 }), 'Unsupported export profile data'],
    [() => parseExportProfiles(null), 'Unsupported export profile data'],
    [() => parseExportProfiles({ version: 1, profiles: [a, a] }), 'Export profile ids must be unique'],
  ])('refuses bad lists and data (%#)', (call, message) => {
    expect(call).toThrow(new Error(message));
  });
});

describe('profiles from the panel\'s form', () => {
  it('builds each format\'s part from the draft', () => {
    expect(profileFromPublishingDraft({ format: 'PDF', margin: 5, printBackground: false })).toMatchObject({
      id: 'export', name: 'PDF export', pdf: { pageSize: 'A4', printBackground: false, marginsMm: { top: 5, right: 5, bottom: 5, left: 5 } },
    });
    expect(profileFromPublishingDraft({ format: 'latex', name: ' Thesis ', includeToc: true, bibliographyPath: '/r/refs.bib', csl: '' }, ['thesis'])).toMatchObject({
      id: 'thesis-2',
      name: 'Thesis',
      pandoc: { standalone: true, toc: true, numberSections: false, bibliography: '/r/refs.bib', csl: null },
    });
    expect(profileFromPublishingDraft({ id: 'kept', format: 'html', name: 'Web', includeCitations: false, selfContained: false }, ['kept'])).toMatchObject({
      id: 'kept', document: { includeCitations: false, renderDiagrams: true }, html: { selfContained: false, theme: 'publication' },
    });
  });

  it.each([
    [null, 'Publishing draft must be an object'],
    [{ name: 'x' }, 'Choose an export format first'],
    [{ format: 'rtf' }, 'Choose an export format first'],
    [{ format: 'html', theme: 'Dark' }, 'Unsupported HTML theme: Dark'],
  ])('refuses %j', (draft, message) => {
    expect(() => profileFromPublishingDraft(draft)).toThrow(new Error(message));
  });
});
