import { describe, expect, it, vi } from 'vitest';
import { normalizePublishingDocument } from './publishing-document';
import { addedSitePage, collectSiteFiles } from './site-files';

const PNG = 'data:image/png;base64,iVBORw0=';

function documentAt(sourcePath: string, markdown: string, assets: unknown[] = []) {
  return normalizePublishingDocument({ markdown, title: 'Guide', sourcePath, sourceName: sourcePath.split('/').pop(), assets });
}

describe('collecting a site', () => {
  it('places pages under their shared folder and reads the images they show once', async () => {
    const document = documentAt('/w/site/docs/guide.md', '![Logo](../img/logo.png) ![Again][logo] ![Web](https://x.example/a.png)\n\n[logo]: ../img/logo.png\n', [
      { path: 'shot.png', reference: 'shot.png', mime: 'image/png', content: new Uint8Array([1]) },
    ]);
    const added = addedSitePage({ path: '/w/site/index.md', name: 'index.md', content: '![Photo](img/a%20b.png?raw=1)\n' })!;
    const reader = vi.fn(async () => ({ ok: true, dataUrl: PNG }));
    const { markdownFiles, assets } = await collectSiteFiles(document, [added], reader);
    expect(markdownFiles.map((page) => page.path)).toEqual(['docs/guide.md', 'index.md']);
    expect(assets.map((asset) => asset.path)).toEqual(['docs/shot.png', 'img/logo.png', 'img/a b.png']);
    expect(reader.mock.calls).toEqual([
      ['/w/site/docs/guide.md', '../img/logo.png'],
      ['/w/site/index.md', 'img/a%20b.png?raw=1'],
    ]);
    expect(assets[1]).toEqual({ path: 'img/logo.png', mime: 'image/png', content: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d]) });
  });

  it.each([
    ['an image two folders above the page', '![x](../../secret.png)', { ok: true, dataUrl: PNG }, 'Image is outside the selected site tree: ../../secret.png'],
    ['a failed read', '![x](gone.png)', { ok: false, error: 'No such file' }, 'Cannot read site image gone.png: No such file'],
    ['a read without a reason', '![x](gone.png)', null, 'Cannot read site image gone.png: not found'],
    ['data that is not base64', '![x](a.svg)', { ok: true, dataUrl: 'data:image/svg+xml,<svg/>' }, 'Unsupported site image data: a.svg'],
  ])('refuses %s', async (_, markdown, answer, message) => {
    const document = documentAt('/w/notes/page.md', markdown);
    await expect(collectSiteFiles(document, [], async () => answer)).rejects.toThrow(message);
  });

  it('cannot read an image of an unsaved document', async () => {
    const document = normalizePublishingDocument({ markdown: '![x](a.png)', title: 'Draft' });
    await expect(collectSiteFiles(document, [], async () => ({ ok: true, dataUrl: PNG }))).rejects.toThrow('Cannot read site image: a.png');
  });
});
