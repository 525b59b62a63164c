import { describe, expect, it } from 'vitest';
import { normalizePublishingDocument } from './publishing-document';

describe('the publishing document', () => {
  it.each([
    [{ title: '  Plan\r\n A ', sourcePath: 'C:\\docs\\plan.md' }, 'Plan A', 'plan.md'],
    [{ title: '', sourceName: 'folder/x.md', sourcePath: '/ignored/y.md' }, 'Untitled', 'x.md'],
    [{ title: 'Q3: plans / “draft”?' }, 'Q3: plans / “draft”?', 'Q3 plans  draft.md'],
    [{ title: '???' }, '???', 'Untitled.md'],
    [{ title: 'a'.repeat(250) }, 'a'.repeat(200), `${'a'.repeat(200)}.md`],
  ])('names %j', (input, title, sourceName) => {
    const document = normalizePublishingDocument(input);
    expect([document.title, document.sourceName]).toEqual([title, sourceName]);
  });

  it('copies the assets and fills the missing fields', () => {
    const content = new Uint8Array([1, 2]);
    const document = normalizePublishingDocument({ markdown: 7, assets: [{ path: 'a.png', reference: './a.png', mime: 'image/png', content }, null], assetDirectories: ['/d', 3] });
    content[0] = 9;
    expect(document).toEqual({
      markdown: '', title: 'Untitled', sourceName: 'Untitled.md', sourcePath: null,
      assets: [{ path: 'a.png', reference: './a.png', mime: 'image/png', content: new Uint8Array([1, 2]) }],
      assetDirectories: ['/d'], bibliography: '', bibliographyPath: null,
    });
    expect(() => normalizePublishingDocument('text')).toThrow('Publishing document must be an object');
  });
});
