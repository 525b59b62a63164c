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

  it('reads the pictures a page embeds by name, placed where the page names them', async () => {
    const document = documentAt('/v/en/Site A/Alpha.md', '![[Engelbart.jpg|120]] `![[Code.png]]` ![[Notes]]\n\n| a |\n|---|\n| ![[Chart.svg\\|Chart]] |\n');
    const reader = vi.fn(async () => ({ ok: true, dataUrl: PNG }));
    const { assets, leftOut } = await collectSiteFiles(document, [], reader);
    expect(assets.map((asset) => asset.path)).toEqual(['Engelbart.jpg', 'Chart.svg']);
    expect(reader.mock.calls.map((call) => (call as unknown[])[1])).toEqual(['Engelbart.jpg', 'Chart.svg']);
    expect(leftOut).toBe(0);
  });

  it('leaves out and counts each image it cannot take, and keeps the rest', async () => {
    const markdown = [
      '![above](../../secret.png)',
      '![gone](gone.png) ![again](gone.png)',
      '![refused](../Attachments/Engelbart.jpg)',
      '![text](a.svg)',
      '![kept](kept.png)',
    ].join('\n\n');
    const answers: Record<string, unknown> = {
      'gone.png': { ok: false, error: 'No such file' },
      '../Attachments/Engelbart.jpg': null,
      'a.svg': { ok: true, dataUrl: 'data:image/svg+xml,<svg/>' },
      'kept.png': { ok: true, dataUrl: PNG },
    };
    const { assets, leftOut } = await collectSiteFiles(documentAt('/w/notes/page.md', markdown), [], async (_, address) => answers[address]);
    expect(assets.map((asset) => asset.path)).toEqual(['kept.png']);
    expect(leftOut).toBe(4);
  });

  it('leaves out the images of an unsaved document', async () => {
    const document = normalizePublishingDocument({ markdown: '![x](a.png)', title: 'Draft' });
    expect(await collectSiteFiles(document, [], async () => ({ ok: true, dataUrl: PNG }))).toMatchObject({ assets: [], leftOut: 1 });
  });
});
