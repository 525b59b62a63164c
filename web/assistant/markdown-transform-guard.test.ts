import { describe, expect, it } from 'vitest';
import { acceptSafeMarkdownTransform, captureProtectedMarkdown, inspectMarkdownInsertion, inspectMarkdownTransform, UnsafeMarkdownTransformError } from './markdown-transform-guard';

const codes = (before: string, after: string) => inspectMarkdownTransform(before, after).issues.map((issue) => issue.code);

describe('inspectMarkdownTransform', () => {
  it.each([
    ['prose reworded around a link', 'We went [home](a.md "Home") early.', 'We travelled [home](a.md "Home") soon.', []],
    ['a link destination', 'See [x](a.md).', 'See [x](b.md).', ['links-changed']],
    ['a link title', 'See [x](a.md "A").', 'See [x](a.md "B").', ['links-changed']],
    ['inline to reference', 'See [x](a.md).\n\n[x]: a.md', 'See [x][].\n\n[x]: a.md', ['links-changed']],
    ['two links swapped', '[a](1) and [b](2)', '[b](2) and [a](1)', ['links-changed']],
    ['an image inside a link', '[![pic](a.png)](b.md)', '[![pic](c.png)](b.md)', ['links-changed']],
    ['a wikilink target', 'Go to [[Notes|notes]].', 'Go to [[Other|notes]].', ['links-changed']],
    ['fence content', '```js\na()\n```\n', '```js\nb()\n```\n', ['code-fences-changed', 'code-changed']],
    ['fence info only', '```js\na()\n```\n', '```ts\na()\n```\n', ['code-fences-changed', 'code-changed']],
    ['an inline code span', 'Run `a` now.', 'Run `b` now.', ['code-changed']],
    ['h2 to h3', '## Title\n\nText.', '### Title\n\nText.', ['headings-changed']],
    ['setext to atx', 'Title\n=====\n\nText.', '# Title\n\nText.', ['headings-changed']],
    ['paragraph words only', '# Title\n\nOld words.', '# Title\n\nNew words.', []],
    ['a space in front matter', '---\ntitle: A\n---\nText.', '---\ntitle:  A\n---\nText.', ['front-matter-changed']],
    ['a dropped closing fence', 'A\n\n```\ncode\n```\n', 'A\n\n```\ncode\n', ['code-fence-unbalanced', 'code-fences-changed']],
    ['a citation key', 'As shown [@doe, p. 4].', 'As shown [@roe, p. 4].', ['citations-changed']],
    ['a textual citation', 'As @doe shows.', 'As the author shows.', ['citations-changed']],
    ['a footnote reference', 'Claim.[^1]\n\n[^1]: Source.', 'Claim.\n\n[^1]: Source.', ['citations-changed']],
  ])('%s', (_, before, after, expected) => {
    expect(codes(before, after)).toEqual(expected);
  });

  it('reports the changed fence info through the fingerprints', () => {
    const [fence] = inspectMarkdownTransform('```js\na()\n```\n', '```ts\na()\n```\n').issues;
    expect(fence).toMatchObject({ severity: 'block', removed: [{ marker: '```', info: 'js', closed: true }], added: [{ info: 'ts' }] });
  });

  it('counts each construct on both sides', () => {
    const result = inspectMarkdownTransform('---\na: 1\n---\n# H\n\n[x](y) [@k]\n\n```\nc\n```\n', '');
    expect(result.counts.before).toEqual({ frontMatter: 1, links: 1, citations: 1, codeFences: 1, headings: 1 });
    expect(result.counts.after).toEqual({ frontMatter: 0, links: 0, citations: 0, codeFences: 0, headings: 0 });
  });

  it('throws the inspection with the issue codes for an unsafe rewrite', () => {
    expect(acceptSafeMarkdownTransform('Fine.', 'Better.')).toBe('Better.');
    try {
      acceptSafeMarkdownTransform('[a](1)', '[a](2)');
      expect.unreachable();
    } catch (error) {
      expect(error).toBeInstanceOf(UnsafeMarkdownTransformError);
      expect((error as Error).message).toBe('Unsafe Markdown transform: links-changed');
      expect((error as UnsafeMarkdownTransformError).result.safe).toBe(false);
    }
  });
});

describe('captureProtectedMarkdown', () => {
  it('counts a bracketed citation with a locator and a bare key, but no e-mail address', () => {
    const { citations } = captureProtectedMarkdown('See [see @doe, p. 33] and @roe:2020, or mail me@example.org.');
    expect(citations.map((citation) => [citation.kind, citation.identity])).toEqual([
      ['pandoc', '[see @doe, p. 33]'],
      ['pandoc-textual', '@roe:2020'],
    ]);
  });

  it('never scans front matter, fences or code spans for links and citations', () => {
    const capture = captureProtectedMarkdown('---\nlink: [a](b) @key\n---\n```\n[c](d) [^1]\n```\n`[e](f)` <https://g.example>');
    expect(capture.links.map((link) => [link.kind, link.destination])).toEqual([['autolink', 'https://g.example']]);
    expect(capture.citations).toEqual([]);
  });

  it('reads link kinds, destinations, titles and references', () => {
    const text = '[d]: <a b.md> "T"\n![i](p.png) [r][D] [d] ![s][] [[W|x]] ![[E]] <me@x.org> [l](<u v> \'t\')';
    const { links } = captureProtectedMarkdown(text);
    expect(links.map(({ kind, destination, title, reference }) => ({ kind, destination, title, reference }))).toEqual([
      { kind: 'reference-definition', destination: 'a b.md', title: '"T"', reference: 'd' },
      { kind: 'image', destination: 'p.png', title: '', reference: undefined },
      { kind: 'reference', destination: undefined, title: undefined, reference: 'd' },
      { kind: 'shortcut-reference', destination: undefined, title: undefined, reference: 'd' },
      { kind: 'reference-image', destination: undefined, title: undefined, reference: 's' },
      { kind: 'wikilink', destination: 'W', title: undefined, reference: undefined },
      { kind: 'wiki-embed', destination: 'E', title: undefined, reference: undefined },
      { kind: 'autolink', destination: 'me@x.org', title: undefined, reference: undefined },
      { kind: 'inline', destination: 'u v', title: "'t'", reference: undefined },
    ]);
  });

  it('records an unclosed front matter and an unclosed fence to the end of the text', () => {
    const capture = captureProtectedMarkdown('---\ntitle: x\n');
    expect(capture.frontMatter).toEqual({ present: true, closed: false, range: { start: 0, end: 13 }, raw: '---\ntitle: x\n' });
    const fence = captureProtectedMarkdown('text\n~~~~ py \ncode').codeFences[0];
    expect(fence).toMatchObject({ marker: '~~~~', info: 'py', closed: false, content: 'code', range: { start: 5, end: 18 } });
  });
});

describe('inspectMarkdownInsertion', () => {
  it.each([
    ['new links', 'See [x](y) and [[z]].', []],
    ['an unclosed fence', 'Code:\n```\nx', ['code-fence-unbalanced']],
    ['unclosed front matter', '---\na: 1', ['front-matter-unclosed']],
  ])('%s', (_, text, expected) => {
    expect(inspectMarkdownInsertion(text).issues.map((issue) => issue.code)).toEqual(expected);
  });
});
