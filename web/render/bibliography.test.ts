import { describe, expect, test } from 'vitest';
import { formatBibliographyEntry, normalizeBibliography, type BibliographyEntry } from './bibliography';
import { parseBibtex } from './bibtex';
import { keyHash } from './key-hash';
import { decodeLatexText } from './latex-text';

describe('LaTeX text', () => {
  test.each([
    ['\\"{U}ber', 'Über'],
    ["Caf\\'e", 'Café'],
    ['\\c{c}a', 'ça'],
    ['\\v{s}\\v s', 'šš'],
    ['na\\"\\i ve', 'naïve'],
    ['{\\AA}ngstr\\"om', 'Ångström'],
    ['Stra\\ss e', 'Straße'],
    ['\\o{} \\O\\L\\l', 'ø ØŁł'],
    ['\\oe uvre', 'œuvre'],
    ['Smith \\& Sons', 'Smith & Sons'],
    ['\\{braces\\} {kept} out', '{braces} kept out'],
    ['non~breaking', 'non breaking'],
    ['  lots \n of\tspace ', 'lots of space'],
    ['\\~{n}', 'ñ'],
  ])('%j decodes to %j', (input, output) => {
    expect(decodeLatexText(input)).toBe(output);
  });
});

describe('BibTeX', () => {
  test('reads entries, macros, concatenation and both delimiters', () => {
    const entries = parseBibtex(`
% a comment with @misc{fake, title={no}}
@string{ pub = "Acme Press" }
@comment{ ignored @book{inner, title={no}} }
@preamble( "\\newcommand" )
@Book{doe2020,
  Author = {Doe, Jane and {The {Big} Committee}},
  title = {The {T}itle, with \\{escapes\\}},
  publisher = pub # ", " # "Springfield",
  month = jan,
  year = 2020,
  title = "Later title wins",
}
@article(paren, title = {Parenthesised})
junk text @misc{, title = {no key}}
@misc{onlykey}
@misc{bare, broken, note = {kept}}
`);
    expect(entries).toEqual([
      {
        type: 'book',
        key: 'doe2020',
        fields: {
          author: 'Doe, Jane and {The {Big} Committee}',
          title: 'Later title wins',
          publisher: 'Acme Press, Springfield',
          month: 'January',
          year: '2020',
        },
      },
      { type: 'article', key: 'paren', fields: { title: 'Parenthesised' } },
      { type: 'misc', key: 'bare', fields: { note: 'kept' } },
    ]);
  });

  test('an unterminated entry does not hang and keeps what it read', () => {
    expect(parseBibtex('@misc{open, title = {Never closed')).toEqual([
      { type: 'misc', key: 'open', fields: { title: 'Never closed' } },
    ]);
  });
});

describe('bibliography inputs', () => {
  test('CSL-JSON items become entries, the first of a key winning', () => {
    const map = normalizeBibliography(JSON.stringify([
      {
        id: 'smith',
        type: 'article-journal',
        title: 'On Things',
        'container-title': 'Journal',
        issued: { 'date-parts': [[2019, 5]] },
        author: [{ family: 'Smith', given: 'Ann' }, { literal: 'WHO' }],
        DOI: '10.1/x',
      },
      { 'citation-key': 'ed', editor: [{ family: 'Edits' }] },
      { id: 'smith', title: 'Duplicate' },
      { title: 'No key' },
    ]));
    expect([...map.values()]).toEqual([
      {
        type: 'article-journal',
        key: 'smith',
        fields: { author: 'Smith, Ann and {WHO}', title: 'On Things', journal: 'Journal', year: '2019', doi: '10.1/x' },
      },
      { type: 'misc', key: 'ed', fields: { author: 'Edits' } },
    ]);
  });

  test.each([
    ['a single CSL object', '{"id": "one", "title": "One"}', ['one']],
    ['invalid JSON', '[{"id": ', []],
    ['a list of entries', [{ key: 'a', fields: { TITLE: 'A' } }], ['a']],
    ['an object keyed by citation key', { k1: { type: 'Book', fields: { title: 'T' } } }, ['k1']],
    ['a map', new Map([['m', { fields: { title: 'M' } }]]), ['m']],
    ['nothing', null, []],
  ])('%s', (_name, input, keys) => {
    expect([...normalizeBibliography(input as never).keys()]).toEqual(keys);
  });

  test('entries from objects get lower-case types and field names', () => {
    expect(normalizeBibliography({ k: { type: 'Book', fields: { TITLE: 'T' } } }).get('k')).toEqual({ type: 'book', key: 'k', fields: { title: 'T' } });
  });
});

describe('formatting an entry', () => {
  const entry = (fields: Record<string, string>, key = 'key'): BibliographyEntry => ({ type: 'misc', key, fields });

  test.each([
    [{ author: 'Doe, Jane' }, 'Jane Doe.'],
    [{ author: 'Jane Doe AND Richard Roe' }, 'Jane Doe and Richard Roe.'],
    [{ author: 'A, B and C, D and {Barnes and Noble, Inc.}' }, 'B A, D C, and Barnes and Noble, Inc..'],
    [{ editor: 'Ed, Itor' }, 'Itor Ed.'],
    [{ author: 'Andrea Anderson' }, 'Andrea Anderson.'],
  ])('names of %j', (fields, names) => {
    const html = formatBibliographyEntry(entry(fields));
    expect(html.slice(0, html.indexOf(' <cite>'))).toBe(names);
  });

  test('title, venue, year and DOI, every text escaped', () => {
    const html = formatBibliographyEntry(entry({
      title: '<script>x</script>',
      booktitle: 'Proc. of \\"{U}',
      date: '2021',
      doi: 'https://dx.doi.org/10.1000/a b',
      url: 'https://ignored.example',
    }));
    expect(html).toBe(
      '<cite>&lt;script&gt;x&lt;/script&gt;</cite>. Proc. of Ü, 2021. ' +
        '<a href="https://doi.org/10.1000/a%20b" rel="noopener noreferrer">doi:10.1000/a b</a>.',
    );
  });

  test.each([
    ['https://example.org/a?b=1&c=2', '<a href="https://example.org/a?b=1&amp;c=2" rel="noopener noreferrer">https://example.org/a?b=1&amp;c=2</a>.'],
    ['javascript:alert(1)', ''],
    ['not a url', ''],
  ])('URL %j', (url, link) => {
    const html = formatBibliographyEntry(entry({ url }, ''));
    expect(html).toBe(`<cite>Untitled</cite>.${link ? ` ${link}` : ''}`);
  });

  test('the key stands in for a missing title', () => {
    expect(formatBibliographyEntry(entry({}, 'k<1>'))).toBe('<cite>k&lt;1&gt;</cite>.');
  });
});

describe('key hash', () => {
  test.each([
    ['', 2166136261],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j', (text, value) => {
    expect(keyHash(text)).toBe(value.toString(36));
  });

  test('hashes whole code points, not UTF-16 halves', () => {
    const point = 0x1f600;
    const expected = (Math.imul(2166136261 ^ point, 16777619) >>> 0).toString(36);
    expect(keyHash('\u{1F600}')).toBe(expected);
  });
});
