import { describe, expect, test } from 'vitest';
import { pandocWikiLinks } from './pandoc-wiki-links';

describe('wiki links and embeds for Pandoc', () => {
  test.each([
    ['![[photo.jpg|200]]', { attributes: true }, '![photo.jpg](photo.jpg){width=200px}'],
    ['![[photo.jpg|200]]', { attributes: false }, '![photo.jpg](photo.jpg)'],
    ['![[media/My Photo.PNG\\|The view]]', { attributes: true }, '![The view](<media/My Photo.PNG>)'],
    ['![[Meeting notes#Plan|summary]]', { attributes: true }, 'summary'],
    ['![[Meeting notes#Plan]]', { attributes: true }, 'Meeting notes#Plan'],
    ['![[report.pdf]]', { attributes: false }, 'report.pdf'],
    ['![[report.pdf|200]]', { attributes: false }, 'report.pdf'],
    ['[[Trip plan]]', { attributes: false }, 'Trip plan'],
    ['[[Notes/Budget#Next steps|the *budget*]]', { attributes: false }, 'the \\*budget\\*'],
    ['[[Budget\\|budget]]', { attributes: false }, 'budget'],
    ['[[#Next steps]]', { attributes: false }, '[Next steps](#next-steps)'],
    ['[[Guide#Next steps|below]]', { attributes: false, documentPath: '/v/en/Guide.md' }, '[below](#next-steps)'],
    ['[[en/guide.md#Next steps|below]]', { attributes: false, documentPath: '/v/en/Guide.md' }, '[below](#next-steps)'],
    ['[[Guide#Next steps|there]]', { attributes: false, documentPath: '/v/en/Other.md' }, 'there'],
  ])('%s becomes %s', (source, options, expected) => {
    expect(pandocWikiLinks(`Before ${source} after.\n`, options)).toBe(`Before ${expected} after.\n`);
  });

  test('code, raw HTML and the front matter keep their text; an empty embed or link stays', () => {
    const text = '---\ncover: ![[c.png]]\n---\n`![[a.png]]` ![[ ]] [[ ]] `[[Plan]]` <span title="[[Plan]]">x</span>\n\n```\n![[d.png]]\n```\n';
    expect(pandocWikiLinks(text, { attributes: true })).toBe(text);
  });
});
