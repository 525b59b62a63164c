import { describe, expect, test } from 'vitest';
import { wikiEmbedsAsMarkdown } from './wiki-embeds';

describe('wiki embeds for Pandoc', () => {
  test.each([
    ['![[photo.jpg|200]]', { attributes: true }, '![photo.jpg](photo.jpg){width=200px}'],
    ['![[photo.jpg|200]]', { attributes: false }, '![photo.jpg](photo.jpg)'],
    ['![[media/My Photo.PNG\\|The view]]', { attributes: true }, '![The view](<media/My Photo.PNG>)'],
    ['![[Meeting notes#Plan|summary]]', { attributes: true }, '[Meeting notes#Plan](Meeting%20notes.html#plan)'],
    ['![[report.pdf]]', { attributes: false }, '[report.pdf](report.pdf)'],
  ])('%s becomes %s', (source, options, expected) => {
    expect(wikiEmbedsAsMarkdown(`Before ${source} after.\n`, options)).toBe(`Before ${expected} after.\n`);
  });

  test('code, raw HTML and the front matter keep their text; an empty embed stays', () => {
    const text = '---\ncover: ![[c.png]]\n---\n`![[a.png]]` ![[ ]] <span title="![[b.png]]">x</span>\n\n```\n![[d.png]]\n```\n';
    expect(wikiEmbedsAsMarkdown(text, { attributes: true })).toBe(text);
  });
});
