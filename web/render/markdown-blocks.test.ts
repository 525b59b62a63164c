import { describe, expect, test } from 'vitest';
import { joinFrontMatter, splitFrontMatter } from './front-matter';
import { extractLocalImageReferences, parseMarkdownBlocks, scanMarkdownHeadings } from './markdown-blocks';

describe('front matter', () => {
  test.each([
    ['closed by hyphens', '---\ntitle: A\n---\nBody', '---\ntitle: A\n---\n', 'Body'],
    ['closed by full stops with trailing blanks', '---\na: 1\n...  \n# Body\n', '---\na: 1\n...  \n', '# Body\n'],
    ['with a byte-order mark and CRLF', '\uFEFF---\r\na: 1\r\n---\r\nBody', '\uFEFF---\r\na: 1\r\n---\r\n', 'Body'],
    ['closed at the end without a line end', '---\na: 1\n---', '---\na: 1\n---', ''],
    ['empty', '---\n---\nBody', '---\n---\n', 'Body'],
    ['never closed', '---\na: 1\nBody', '', '---\na: 1\nBody'],
    ['a rule in the middle', 'Intro\n---\nmore\n---\n', '', 'Intro\n---\nmore\n---\n'],
    ['an opening line with more text', '--- x\na\n---\n', '', '--- x\na\n---\n'],
    ['a closing line with more text', '---\na\n---x\n', '', '---\na\n---x\n'],
  ])('%s', (_name, text, frontMatter, body) => {
    const split = splitFrontMatter(text);
    expect(split).toEqual({ frontMatter, body });
    expect(joinFrontMatter(split.frontMatter, split.body)).toBe(text);
  });
});

describe('headings', () => {
  test('levels, plain text and offsets in the whole text, code blocks ignored', () => {
    const text = '---\ntitle: T\n---\n# One `code` ![alt *x*](a.png)\n\n```\n# not a heading\n```\nSetext *two*\nline\n---\n\n###### Six #\nend\n';
    const headings = scanMarkdownHeadings(text);
    expect(headings.map(({ level, text: heading }) => [level, heading])).toEqual([
      [1, 'One code alt x'],
      [2, 'Setext two line'],
      [6, 'Six'],
    ]);
    for (const heading of headings) {
      expect(text.slice(heading.position).split('\n')[0]).toMatch(/^(# One|Setext|###### Six)/);
    }
    expect(headings[0].position).toBe(17);
  });

  test('raw HTML stays text in block tokens', () => {
    const tokens = parseMarkdownBlocks('<div>\n# x\n</div>');
    expect(tokens.some((token) => token.type === 'html_block')).toBe(false);
    expect(tokens.find((token) => token.type === 'heading_open')?.map).toEqual([1, 2]);
  });
});

describe('local image references', () => {
  test('normalised, deduplicated, external and climbing ones dropped', () => {
    const markdown = [
      '![a](./img/a%20b.png?v=2#frag)',
      '![dup](img/a%20b.png)',
      '![b](<img/c d.png>)',
      '![c](.\\sub\\x.png)',
      '![up](../x.png)',
      '![deep](a/../b.png)',
      '![abs](/etc/x.png)',
      '![drive](C:/x.png)',
      '![web](https://example.org/x.png)',
      '![proto](//example.org/x.png)',
      '![data](data:image/png;base64,AAAA)',
      '![bad](%E0%A4%A.png)',
      '![nul](a%00.png)',
      '![dot](./)',
      '[![nested](nested.png)](link.html)',
      '<img src="raw.png">',
      '    ![code](code.png)',
    ].join('\n\n');
    expect(extractLocalImageReferences(markdown)).toEqual([
      { reference: './img/a%20b.png?v=2#frag', path: 'img/a b.png' },
      { reference: 'img/c%20d.png', path: 'img/c d.png' },
      { reference: '.%5Csub%5Cx.png', path: 'sub/x.png' },
      { reference: 'nested.png', path: 'nested.png' },
    ]);
  });
});
