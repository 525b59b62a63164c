import { describe, expect, it } from 'vitest';
import { confinePandocSources, embedPandocPictures } from './pandoc-sources';

const limits = { roots: ['/home/u/notes'], resourceFolders: ['/home/u/notes/trip'] };
const confine = (markdown: string, given = limits) => confinePandocSources(markdown, given);

describe('what an export may read', () => {
  it.each([
    ['a picture beside the document', '![a](photo.png)'],
    ['a picture elsewhere in the workspace', '![a](../shared/logo.png) ![b](/home/u/notes/x.png)'],
    ['remote and data pictures', '![a](https://example.org/x.png) ![b](data:image/png;base64,AA==)'],
    ['a generated diagram', '![d](brindlemar-export-diagrams/diagram-1.svg)'],
    ['code that only names a file', '```\n![a](/etc/passwd)\n```\n\n`![b](/etc/passwd) <img src="/etc/passwd">`'],
    ['a link, which is not read', '[key](/home/u/.ssh/id_rsa)'],
  ])('keeps %s', (_case, markdown) => {
    expect(confine(markdown)).toEqual({ markdown, notEmbedded: [] });
  });

  it.each([
    ['an absolute path', 'See ![my *key*](/home/u/.ssh/id_rsa).', 'See my key.', ['/home/u/.ssh/id_rsa']],
    ['a climb out of the roots', '![](../../../.ssh/id_rsa)\n', '\n', ['../../../.ssh/id_rsa']],
    ['an encoded climb', '![x](..%2F..%2F..%2Fsecret.png)', 'x', ['..%2F..%2F..%2Fsecret.png']],
    ['a file address', '![x](file:///etc/passwd)', 'x', ['file:///etc/passwd']],
    ['a root named as a prefix only', '![x](/home/u/notes-private/a.png)', 'x', ['/home/u/notes-private/a.png']],
    ['a picture by reference', '![x][k]\n\n[k]: /etc/hosts\n', 'x\n\n[k]: /etc/hosts\n', ['/etc/hosts']],
    ['raw HTML sources', '<img src="/etc/hosts" alt="h"> <video poster=/etc/x.png src="ok.mp4"></video>', '<img src="" alt="h"> <video poster="" src="ok.mp4"></video>', ['/etc/hosts', '/etc/x.png']],
    ['a source written with character references', '<img src="&#47;etc&sol;hosts"> <img src="&bogus;x">', '<img src=""> <img src="">', ['/etc/hosts', '"&bogus;x"']],
    ['a picture between the tags of an HTML block', '<div>\n![k](/home/me/.ssh/id_rsa)\n</div>\n', '<div>\nk\n</div>\n', ['/home/me/.ssh/id_rsa']],
    ['a picture by reference in an HTML block', '<div>\n<p>![k][key]</p>\n</div>\n\n[key]: /etc/hosts\n', '<div>\n<p>k</p>\n</div>\n\n[key]: /etc/hosts\n', ['/etc/hosts']],
    ['a raw HTML block', '```{=html}\n<img src="/home/me/.ssh/id_rsa">\n```\n', '```{=html}\n<img src="">\n```\n', ['/home/me/.ssh/id_rsa']],
    ['raw inline HTML', '`<img src="/etc/hosts">`{=html}', '`<img src="">`{=html}', ['/etc/hosts']],
  ])('drops %s', (_case, markdown, expected, dropped) => {
    expect(confine(markdown)).toEqual({ markdown: expected, notEmbedded: dropped });
  });

  it('judges relative pictures by the engine\'s working folder when there is no resource folder', () => {
    const given = { roots: ['/home/u/notes'], resourceFolders: [] };
    expect(confine('![a](diagram.svg) ![b](../x.png)', given)).toEqual({ markdown: '![a](diagram.svg) b', notEmbedded: ['../x.png'] });
  });

  it('drops file fields and pictures of the metadata, at the top and in the body', () => {
    const markdown = [
      '---',
      'title: Trip',
      'cover-image: /home/u/.ssh/id_rsa',
      'css: [style.css, /etc/x.css]',
      'abstract: "Look ![k](/etc/k.png)"',
      '---',
      'Text',
      '',
      '---',
      'csl: ../../../../etc/a.csl',
      'bibliography: refs.bib',
      '...',
      '',
    ].join('\n');
    const { markdown: confined, notEmbedded } = confine(markdown);
    expect(notEmbedded).toEqual(['/home/u/.ssh/id_rsa', '/etc/x.css', '/etc/k.png', '../../../../etc/a.csl']);
    expect(confined).toBe('---\ntitle: Trip\ncss: [ style.css ]\nabstract: "Look k"\n---\nText\n\n---\nbibliography: refs.bib\n...\n');
  });

  it('refuses a metadata file that climbs out of the working folder even inside the roots', () => {
    expect(confine('---\ncsl: ../trip/a.csl\n---\n').notEmbedded).toEqual(['../trip/a.csl']);
  });
});

describe('pictures written into the document for a sandboxed engine', () => {
  const PNG = 'data:image/png;base64,iVBORw0KGgo=';
  const read = async (address: string) => (address === 'photo.png' || address === '/home/u/notes/photo.png' ? PNG : null);
  const embed = (markdown: string) => embedPandocPictures(markdown, { diagrams: [{ name: 'diagram-1.svg', content: '<svg>é</svg>' }], readPicture: read });

  it('writes readable pictures, by reference and in raw HTML too, and rendered diagrams as data addresses', async () => {
    const markdown = [
      '![a *photo*](photo.png "Title")',
      '',
      '![by reference][p]',
      '',
      '[p]: /home/u/notes/photo.png',
      '',
      '<div><img src="photo.png"></div>',
      '',
      '![Diagram 1](<brindlemar-export-diagrams/diagram-1.svg>)',
      '',
      '![remote](https://example.org/x.png) `![code](photo.png)`',
    ].join('\n');
    expect(await embed(markdown)).toEqual({
      markdown: [
        `![a photo](${PNG} "Title")`,
        '',
        `![by reference](${PNG})`,
        '',
        '[p]: /home/u/notes/photo.png',
        '',
        `<div><img src="${PNG}"></div>`,
        '',
        `![Diagram 1](data:image/svg+xml;base64,${btoa('<svg>\u00c3\u00a9</svg>')})`,
        '',
        '![remote](https://example.org/x.png) `![code](photo.png)`',
      ].join('\n'),
      notEmbedded: [],
    });
  });

  it('leaves out a picture the gate refuses, keeping its description, and lists it once', async () => {
    const markdown = '---\ntitle: Trip\n---\n![architecture](diagram.png) ![again](diagram.png)\n\n<img src="diagram.png">\n';
    expect(await embed(markdown)).toEqual({
      markdown: '---\ntitle: Trip\n---\narchitecture again\n\n<img src="">\n',
      notEmbedded: ['diagram.png'],
    });
  });
});
