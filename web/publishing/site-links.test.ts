import { describe, expect, it } from 'vitest';
import { rewriteSitePageLinks } from './site-links';

const pageMap = { 'docs/intro.md': 'docs/intro.html', 'docs/my page.md': 'docs/my page.html', 'index.md': 'index.html' };
const assetMap = { 'docs/img/a.png': 'assets/a.png' };

describe('retargeting a page\'s links', () => {
  it.each([
    ['a page beside it, keeping the suffix', '[i](intro.md#part)', '[i](intro.html#part)'],
    ['a percent-encoded name', '[p](my%20page.md)', '[p](my%20page.html)'],
    ['a page up a folder', '[home](../index.md "Home")', '[home](../index.html "Home")'],
    ['an asset', '![a](img/a.png)', '![a](../assets/a.png)'],
    ['a definition', '[x]: intro.md', '[x]: intro.html'],
    ['an image inside a link, written back once', '[![a](img/a.png)](intro.md)', '[![a](../assets/a.png)](intro.html)'],
    ['unknown targets, schemes, anchors', '[u](missing.md) [w](https://x.org/intro.md) [h](#intro)', null],
    ['an address that does not decode', '[b](intro%E0.md)', null],
  ])('%s', (_case, body, expected) => {
    const text = `Before  *kept*\n\n${body}\n`;
    expect(rewriteSitePageLinks(text, 'docs/page.md', { pageMap, assetMap })).toBe(expected === null ? text : `Before  *kept*\n\n${expected}\n`);
  });

  it('leaves a link alone when the copy reaches its file as written, and retargets one whose file was renamed', () => {
    const sameNames = { 'notes/sub/deep.md': 'notes/sub/deep.md', 'notes/日本/メモ.md': 'notes/日本/メモ.md', 'notes/a b.md': 'notes/a b 2.md' };
    const text = '[jp](../日本/メモ.md) [ab](<../a b.md> "A")\n';
    expect(rewriteSitePageLinks(text, 'notes/sub/deep.md', { pageMap: sameNames })).toBe('[jp](../日本/メモ.md) [ab](../a%20b%202.md "A")\n');
  });

  it('leaves front matter alone and counts positions after it', () => {
    const text = '---\nlink: intro.md\n---\n[i](intro.md)\n';
    expect(rewriteSitePageLinks(text, 'docs/page.md', { pageMap })).toBe('---\nlink: intro.md\n---\n[i](intro.html)\n');
  });
});
