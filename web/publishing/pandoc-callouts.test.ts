import { describe, expect, test } from 'vitest';
import { pandocCallouts } from './pandoc-callouts';

describe('callouts in the Pandoc source', () => {
  test.each([
    ['a titled callout', '> [!note] Heads up\n> quoted\n> lines\n', '> **Heads up**\n>\n> quoted\n> lines\n'],
    ['the type as title', '> [!Warning]\n> Mind the tide.', '> **Warning**\n>\n> Mind the tide.'],
    ['a marker alone', '> [!tip]- Fold me\n', '> **Fold me**\n'],
    ['a callout inside a quote', '> > [!info] Inner\n> > body\n', '> > **Inner**\n> >\n> > body\n'],
    ['Windows line ends', '> [!note] A\r\n> b\r\n', '> **A**\n>\r\n> b\r\n'],
    ['front matter kept', '---\ntitle: "[!note]"\n---\n> [!note] T\n> b\n', '---\ntitle: "[!note]"\n---\n> **T**\n>\n> b\n'],
  ])('%s', (_, markdown, expected) => {
    expect(pandocCallouts(markdown)).toBe(expected);
  });

  test.each([
    ['a plain quote', '> [not] a marker\n> text\n'],
    ['a marker in a code block', '```\n> [!note] Kept\n```\n'],
    ['a marker in running text', 'See [!note] here.\n'],
  ])('%s is left as written', (_, markdown) => {
    expect(pandocCallouts(markdown)).toBe(markdown);
  });
});
