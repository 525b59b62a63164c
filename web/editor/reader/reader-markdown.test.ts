import { describe, expect, test } from 'vitest';
import { pendingImageReference } from '../../render/image-source';
import { renderArticle } from '../../render/article';
import { readWikiAppAddress } from '../../render/wiki-app-address';
import { PICTURE_BLOCK_CLASS, readerHtmlPieces } from './reader-markdown';

const allPieces = (text: string, chars: number) => {
  const next = readerHtmlPieces(text);
  const pieces: string[] = [];
  for (let piece = next(chars); piece !== null; piece = next(chars)) pieces.push(piece);
  return pieces;
};
const whole = (text: string) => allPieces(text, Infinity).join('');

// Blocks whose end depends on the lines after them: setext headings, loose
// lists with continuations, fences holding blank lines, tables, callouts.
const MIXED = [
  '---\ntitle: Mixed\n---\n',
  '# Intro\n\nA paragraph that runs\nover two lines with [[Wiki Page]] and [@doe2020].\n\n',
  'Setext heading\n==============\n\n',
  '- tight one\n- tight two\n\n1. loose\n\n   continued inside the item\n\n2. second\n\n',
  '```js\nconst a = 1;\n\n\nconst b = 2;\n```\n\n',
  '| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n\n',
  '> [!note] Heads up\n> quoted\n> lines\n\n',
  '    indented code\n\n    still code\n\n',
  '# Intro\n\n- [ ] open task\n- [x] done task\n\n---\n\n# Intro\n\n"Quoted" text -- the end [@doe2020].\n',
].join('');

describe('reader pieces', () => {
  test.each([1, 9, 40, 120, 400])('pieces of about %i characters join to the whole rendering', (chars) => {
    const pieces = allPieces(MIXED, chars);
    expect(pieces.join('')).toBe(whole(MIXED));
    if (chars < 200) expect(pieces.length).toBeGreaterThan(3);
  });

  test('the whole rendering keeps unique heading ids and numbering across pieces', () => {
    const html = allPieces(MIXED, 9).join('');
    expect([...html.matchAll(/<h1 id="([^"]+)"/g)].map((match) => match[1])).toEqual(['intro', 'setext-heading', 'intro-1', 'intro-2']);
    expect(html).not.toContain('title: Mixed');
    expect(html.match(/type="checkbox"/g)).toHaveLength(2);
  });

  test.each([
    ['a reference definition', 'See [the site][site].\n\n' + 'Filler paragraph.\n\n'.repeat(20) + '[site]: https://example.org\n', 'href="https://example.org"'],
    ['a definition inside a list', 'See [the site][site].\n\n' + 'Filler paragraph.\n\n'.repeat(20) + '- [site]: https://example.org\n', 'href="https://example.org"'],
    ['a footnote', 'Claim[^1].\n\n' + 'Filler paragraph.\n\n'.repeat(20) + '[^1]: Source.\n', 'class="footnotes"'],
    ['an inline footnote', 'Claim^[inline note].\n\n' + 'Filler paragraph.\n\n'.repeat(20), 'class="footnotes"'],
  ])('a document with %s comes in one piece', (_name, text, expected) => {
    const pieces = allPieces(text, 10);
    expect(pieces).toHaveLength(1);
    expect(pieces[0]).toContain(expected);
  });

  test('top-level blocks carry the body line they start on, whatever the piece size', () => {
    const text = '---\na: 1\n---\n# One\n\nPara\ngraph\n\n- item\n- item\n\n```mermaid\ngraph\n```\n\n| a |\n| - |\n| b |\n';
    const lines = (html: string) => [...html.matchAll(/<(\w+)[^>]* data-source-line="(\d+)"/g)].map((match) => `${match[1]}:${match[2]}`);
    expect(lines(whole(text))).toEqual(['h1:0', 'p:2', 'ul:5', 'figure:8', 'table:12']);
    expect(lines(allPieces(text, 3).join(''))).toEqual(lines(whole(text)));
  });

  test('a paragraph holding only [toc] lists every heading of the text, in small pieces too', () => {
    const text = '# Guide\n\n[TOC]\n\n' + 'Filler paragraph.\n\n'.repeat(20) + '## Setup\n\nNot [toc] here.\n';
    const pieces = allPieces(text, 10);
    expect(pieces).toHaveLength(1);
    const page = new DOMParser().parseFromString(pieces[0], 'text/html');
    const toc = page.querySelector('nav.toc')!;
    expect(toc.getAttribute('data-source-line')).toBe('2');
    expect([...toc.querySelectorAll('a')].map((link) => `${link.textContent} ${link.getAttribute('href')}`)).toEqual(['Guide #guide', 'Setup #setup']);
    expect(page.body.textContent).toContain('Not [toc] here.');
  });

  test('an empty body is one empty piece; CRLF text splits like LF text', () => {
    expect(allPieces('---\na: 1\n---\n', 10)).toEqual(['']);
    const lf = 'One\n\nTwo\nlines\n\n```\ncode\n```\n';
    expect(allPieces(lf.replace(/\n/g, '\r\n'), 3)).toEqual(allPieces(lf, 3));
  });
});

describe('reader pictures', () => {
  // A picture beside the document must not be requested from the page's
  // server: it is drawn pending, holding its source for the program to read.
  test.each([
    ['beside the document', '![a](<pics/a b.png>)', 'pics/a%20b.png'],
    ['at an absolute path', '![a](/home/me/a.png)', '/home/me/a.png'],
    ['on the web', '![a](https://example.com/a.png)', null],
    ['inline data', '![a](data:image/png;base64,QQ==)', null],
  ])('a picture %s', (_name, markdown, held) => {
    const html = new DOMParser().parseFromString(whole(markdown), 'text/html');
    const source = html.querySelector('img')!.getAttribute('src')!;
    expect(pendingImageReference(source)).toBe(held);
    if (held === null) expect(source).toBe(markdown.slice(5, -1));
    else expect(source.startsWith('data:,')).toBe(true);
  });
});

test.each([
  ['alone in its paragraph', '![a](a.png)\n', true],
  ['beside text', 'See ![a](a.png)\n', false],
  ['embedded by name', '![[a.png|120]]\n', false],
])('a picture %s: a picture block only when alone in its paragraph', (_name, markdown, block) => {
  const page = new DOMParser().parseFromString(whole(markdown), 'text/html');
  expect(page.querySelector('p')!.classList.contains(PICTURE_BLOCK_CLASS)).toBe(block);
});

describe('text direction', () => {
  // Each block runs in the direction of its own text, Hebrew and Arabic
  // right to left beside English, in the reader as in the exports and slides.
  const text = '# عنوان\n\nשלום עולם.\n\nEnglish.\n\n- אחת\n- two\n\n> اقتباس\n\n| א | b |\n| - | - |\n| ب | c |\n';
  test.each([
    ['the reader', () => whole(text)],
    ['articles', () => renderArticle(text)],
  ])('%s mark each text block dir="auto"', (_name, html) => {
    const page = new DOMParser().parseFromString(html(), 'text/html');
    const blocks = [...page.body.querySelectorAll('h1, p, li, blockquote, th, td')];
    expect(blocks.map((block) => block.tagName.toLowerCase()).join(' ')).toBe('h1 p p li li blockquote p th th td td');
    expect(blocks.filter((block) => block.getAttribute('dir') !== 'auto')).toEqual([]);
  });
});

test('a wiki link carries the app address of its note, from the document shown, never an exported page', () => {
  const html = readerHtmlPieces('See [[Settings]] and [[Plans/Next#Step two|the next step]].\n', null, 'web:/Browser Library/Drafts/Home.md')(Infinity)!;
  const page = document.createElement('div');
  page.innerHTML = html;
  const links = [...page.querySelectorAll('a.wikilink')].map((link) => readWikiAppAddress(new URL(link.getAttribute('href')!, 'http://app.test/').search));
  expect(links).toEqual([
    { target: 'Settings', from: 'web:/Browser Library/Drafts/Home.md' },
    { target: 'Plans/Next#Step two', from: 'web:/Browser Library/Drafts/Home.md' },
  ]);
  expect(html).not.toContain('.html');
});
