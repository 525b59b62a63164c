import { afterEach, describe, expect, test, vi } from 'vitest';
import { createDesktopAssets, documentFileStem, localAssetPath } from './assets';
import { createDesktopDialogs } from './dialogs';
import { handleDocumentLinkClick, OPEN_RELATIVE_PATH_EVENT, OPEN_WIKI_LINK_EVENT } from './document-links';
import { firstDroppedDocument } from './file-drop';
import { pendingImageSource } from '../../../render/image-source';
import { resolveLocalImage, showMissingPicture } from './local-images';
import { createPictureFolders } from './picture-folders';
import { startsLikePicture } from './picture-signature';

/** A fake shell: files by path with their bytes (or the picture gate's refusal); every call is recorded. */
function fakeShell(files: Record<string, { bytes?: number[]; refusal?: string }> = {}) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    const file = files[args.path as string];
    if (command === 'plugin:fs|read_picture') {
      if (!file || file.refusal) throw file?.refusal ?? `picture left out: ${String(args.path)}: No such file or directory`;
      return new Uint8Array(file.bytes ?? []);
    }
    if (command === 'create_workspace_file') {
      const path = `${args.root}/${args.relativePath}`;
      if (files[path]) throw 'destination already exists';
      files[path] = { bytes: [...new TextEncoder().encode(String(args.contents))] };
      return { destinationPath: path, applied: true };
    }
    return null;
  });
  return { invoke, files };
}

const pictures = { ensure: vi.fn(async () => undefined) };

describe('local assets', () => {
  test('an image beside the document is read through the picture gate once the open folders are known', async () => {
    const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
    const shell = fakeShell();
    const order: string[] = [];
    pictures.ensure.mockImplementationOnce(async () => void order.push('folders'));
    shell.invoke.mockImplementationOnce(async (command, args) => (order.push(command), new Uint8Array(args?.path === '/notes/img/a b.png' ? png : [])));
    const answer = await createDesktopAssets(shell, pictures).readAssetDataUrl('/notes/doc.md', 'img/a%20b.png?v=2');
    expect(answer).toEqual({ ok: true, dataUrl: 'data:image/png;base64,iVBORw0KGgo=' });
    expect(order).toEqual(['folders', 'plugin:fs|read_picture']);
    expect(shell.invoke).toHaveBeenCalledWith('plugin:fs|read_picture', { path: '/notes/img/a b.png', document: '/notes/doc.md' });
  });

  test.each([
    ['a web address', 'https://example.com/a.png', {}, 'not a local asset'],
    ['a key file', '../.ssh/id_ed25519', { '/home/.ssh/id_ed25519': { bytes: [1] } }, 'not an image asset'],
  ])('refuses %s before asking the shell', async (_name, reference, files, error) => {
    const shell = fakeShell(files);
    expect(await createDesktopAssets(shell, pictures).readAssetDataUrl('/home/notes/doc.md', reference)).toEqual({ ok: false, error });
    expect(shell.invoke).not.toHaveBeenCalled();
  });

  test("answers the picture gate's refusal", async () => {
    const refusal = 'picture left out: /home/notes/diagram.png: outside the document\'s folder and the open folders';
    const shell = fakeShell({ '/home/notes/diagram.png': { refusal } });
    expect(await createDesktopAssets(shell, pictures).readAssetDataUrl('/home/notes/doc.md', 'diagram.png')).toEqual({ ok: false, error: refusal });
  });

  test('new documents are created exclusively under the next free name, headed by their name', async () => {
    const shell = fakeShell({ '/notes/Idée.md': { bytes: [] } });
    const assets = createDesktopAssets(shell, pictures);
    expect(await assets.createFile('/notes', 'Idée')).toEqual({ ok: true, path: '/notes/Idée-1.md' });
    expect(new TextDecoder().decode(new Uint8Array(shell.files['/notes/Idée-1.md'].bytes!))).toBe('# Idée-1\n\n');
  });

  test.each([
    ['Untitled', 'Untitled'],
    ['未命名', '未命名'],
    ['a/b:c?.md', 'abc'],
    ['tab\there', 'tabhere'],
    ['Notes.MD', 'Notes'],
  ])('a new document named %j is stored as %j', (name, stem) => {
    expect(documentFileStem(name)).toBe(stem);
  });

  test('absolute references stay; relative ones join the document folder', () => {
    expect(localAssetPath('/a/doc.md', '/pics/x.png')).toBe('/pics/x.png');
    expect(localAssetPath('/a/doc.md', 'x.png#frag')).toBe('/a/x.png');
  });
});

describe('picture signatures', () => {
  const bytes = (text: string) => Uint8Array.from(text, (char) => char.charCodeAt(0));
  test.each([
    ['image/png', '\x89PNG\r\n\x1a\n\0\0', true],
    ['image/png', '-----BEGIN OPENSSH PRIVATE KEY-----', false],
    ['image/jpeg', '\xff\xd8\xff\xe0', true],
    ['image/gif', 'GIF89a', true],
    ['image/webp', 'RIFF\x10\0\0\0WEBPVP8 ', true],
    ['image/webp', 'RIFF\x10\0\0\0WAVEfmt ', false],
    ['image/avif', '\0\0\0\x1cftypmif1\0\0\0\0mif1avifmiaf', true],
    ['image/avif', '\0\0\0\x14ftypheic\0\0\0\0mif1', false],
    ['image/bmp', 'BM6', true],
    ['image/svg+xml', '\ufeff <?xml version="1.0"?>\n<svg/>', true],
    ['image/svg+xml', '<html>no picture</html>', false],
    ['image/svg+xml', '<svg>\0</svg>', false],
    ['image/png', '', false],
  ])('%s from %j: %s', (mime, text, expected) => {
    expect(startsLikePicture(mime, mime === 'image/svg+xml' ? new TextEncoder().encode(text) : bytes(text))).toBe(expected);
  });
});

describe('picture folders', () => {
  test('the shell gets the open folders once per change, and again after a failed update', async () => {
    let open = ['/notes/sub', '/notes', '', '/notes'];
    const invoke = vi.fn(async () => null);
    const folders = createPictureFolders({ invoke }, async () => open);
    await Promise.all([folders.ensure(), folders.ensure()]);
    expect(invoke.mock.calls).toEqual([['plugin:fs|picture_folders', { folders: ['/notes/sub', '/notes'] }]]);
    open = ['/other'];
    invoke.mockRejectedValueOnce('window closing');
    await expect(folders.ensure()).rejects.toBe('window closing');
    await folders.ensure();
    await folders.ensure();
    expect(invoke.mock.calls.slice(1)).toEqual([
      ['plugin:fs|picture_folders', { folders: ['/other'] }],
      ['plugin:fs|picture_folders', { folders: ['/other'] }],
    ]);
  });
});

/** Desktop dialogs over `invoke`, with no document folder and no folder saved to unless given. */
function desktopDialogs(invoke: (...args: any[]) => Promise<unknown>, overrides: Partial<Parameters<typeof createDesktopDialogs>[0]> = {}) {
  return createDesktopDialogs({
    transport: { invoke },
    rememberFolder: vi.fn(),
    loadPublishingMessages: async () => undefined,
    documentFolder: () => null,
    lastSaveFolder: async () => undefined,
    rememberSaveFolder: vi.fn(),
    ...overrides,
  });
}

describe('dialogs', () => {
  test('save dialogs propose Untitled.md and offer HTML for an .HTML name, JSON for a theme file', async () => {
    const invoke = vi.fn(async () => null as unknown);
    const dialogs = desktopDialogs(invoke);
    expect(await dialogs.saveAsDialog('')).toBeNull();
    await dialogs.saveAsDialog('Page.HTML');
    await dialogs.saveAsDialog('dusk.brindlemar-theme.json');
    expect(invoke.mock.calls).toEqual([
      ['plugin:dialog|save', { defaultPath: 'Untitled.md', filters: [{ name: 'Markdown', extensions: ['md', 'markdown'] }] }],
      ['plugin:dialog|save', { defaultPath: 'Page.HTML', filters: [{ name: 'HTML', extensions: ['html'] }] }],
      ['plugin:dialog|save', { defaultPath: 'dusk.brindlemar-theme.json', filters: [{ name: 'JSON', extensions: ['json'] }] }],
    ]);
  });

  test.each([
    ['beside the open document', '/notes/trip', '/exports', '/notes/trip/Trip.html'],
    ['in the folder last saved to', null, '/exports', '/exports/Trip.html'],
    ['in the home folder, chosen by the shell for a bare name', null, undefined, 'Trip.html'],
    ['in the home folder when the stored folder is not an absolute path', null, 'exports', 'Trip.html'],
    ['in the home folder when the stored folder is not text', null, { path: '/exports' }, 'Trip.html'],
  ])('an export is proposed %s', async (_case, documentFolder, lastSaveFolder, defaultPath) => {
    const invoke = vi.fn(async () => null as unknown);
    const dialogs = desktopDialogs(invoke, { documentFolder: () => documentFolder, lastSaveFolder: async () => lastSaveFolder });
    await dialogs.saveAsDialog('Trip.html');
    expect(invoke).toHaveBeenCalledWith('plugin:dialog|save', expect.objectContaining({ defaultPath }));
    expect(await dialogs.saveStartFolder()).toBe(defaultPath.includes('/') ? defaultPath.slice(0, defaultPath.lastIndexOf('/')) : null);
  });

  test('the folder of a chosen file is remembered for the next export; a cancelled dialog and a name with its own folder change nothing', async () => {
    const rememberSaveFolder = vi.fn();
    const invoke = vi.fn().mockResolvedValueOnce('/media/usb/Trip.html').mockResolvedValueOnce(null).mockResolvedValueOnce(null);
    const dialogs = desktopDialogs(invoke, { documentFolder: () => '/notes', rememberSaveFolder });
    expect(await dialogs.saveAsDialog('Trip.html')).toBe('/media/usb/Trip.html');
    await dialogs.saveAsDialog('Trip.html');
    await dialogs.saveAsDialog('/drafts/Trip.md');
    expect(rememberSaveFolder.mock.calls).toEqual([['/media/usb']]);
    expect(invoke.mock.calls.map(([, args]) => args.defaultPath)).toEqual(['/notes/Trip.html', '/notes/Trip.html', '/drafts/Trip.md']);
  });

  test('a chosen folder is remembered; a cancelled one is not', async () => {
    const rememberFolder = vi.fn();
    const invoke = vi.fn().mockResolvedValueOnce('/work/notes').mockResolvedValueOnce(null);
    const dialogs = desktopDialogs(invoke, { rememberFolder });
    expect(await dialogs.openFolderDialog()).toBe('/work/notes');
    expect(await dialogs.openFolderDialog()).toBeNull();
    expect(rememberFolder.mock.calls).toEqual([['/work/notes']]);
  });

  test('the private folder chooser answers null when cancelled, else an adapter over the file service', async () => {
    const calls: unknown[][] = [];
    const invoke = vi.fn(async (command: string, args?: unknown, options?: unknown) => {
      calls.push(options ? [command, args, options] : [command, args]);
      if (command === 'plugin:dialog|open') return calls.length === 1 ? null : '/media/usb stick';
      if (command === 'plugin:fs|exists') return false;
      return null;
    });
    const dialogs = desktopDialogs(invoke);
    expect(await dialogs.choosePrivateSyncFolder()).toBeNull();
    const folder = await dialogs.choosePrivateSyncFolder();
    expect(await folder!.read('.p/manifest.json')).toBeNull();
    await folder!.create('.p/manifest.json', new Uint8Array([123, 125]));
    await folder!.write('.p/objects/x.spx', new Uint8Array([1]));
    expect(calls).toEqual([
      ['plugin:dialog|open', { directory: true }],
      ['plugin:dialog|open', { directory: true }],
      ['plugin:fs|exists', { path: '/media/usb stick/.p/manifest.json' }],
      ['plugin:fs|mkdir', { path: '/media/usb stick/.p', recursive: true }],
      ['plugin:fs|write_file', new Uint8Array([123, 125]), { headers: { path: '%2Fmedia%2Fusb%20stick%2F.p%2Fmanifest.json', options: '{"createNew":true}' } }],
      ['plugin:fs|mkdir', { path: '/media/usb stick/.p/objects', recursive: true }],
      ['plugin:fs|write_file', new Uint8Array([1]), { headers: { path: '%2Fmedia%2Fusb%20stick%2F.p%2Fobjects%2Fx.spx' } }],
    ]);
  });
});

test.each([
  ['the first document of a drop', { paths: ['/a/photo.png', '/a/b.md', '/a/c.md'], position: { x: 4, y: 9 } }, '/a/b.md'],
  ['a drop without documents', { type: 'drop', paths: ['/a/photo.png'] }, null],
  ['a drag still moving', { type: 'over', paths: ['/a/b.md'] }, null],
])('drops: %s', (_name, payload, path) => {
  expect(firstDroppedDocument(payload)).toBe(path);
});

describe('links in the document', () => {
  afterEach(() => document.body.replaceChildren());

  const click = (href: string) => {
    document.body.innerHTML = `<a href="${href}">link</a>`;
    const opened: unknown[] = [];
    const listener = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(OPEN_RELATIVE_PATH_EVENT, listener);
    const openExternal = vi.fn();
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    document.querySelector('a')!.dispatchEvent(event);
    const taken = handleDocumentLinkClick(event, { currentFolder: () => '/notes', openExternal, baseUrl: 'brindlemar://localhost/' });
    window.removeEventListener(OPEN_RELATIVE_PATH_EVENT, listener);
    return { taken, opened, openExternal, prevented: event.defaultPrevented };
  };

  test('a Markdown link opens the document beside the open one', () => {
    expect(click('sub/next%20step.md#intro')).toMatchObject({ taken: true, opened: ['/notes/sub/next step.md'], prevented: true });
  });

  test('a wiki link, resolved or not, is handed to the note opener and never followed', () => {
    for (const html of ['<a class="wikilink" href="Next.html#top" data-wikilink-target="Next#Top"><b>next</b></a>', '<span class="wikilink wikilink-unresolved" data-wikilink-target="Next#Top"><b>x</b></span>']) {
      document.body.innerHTML = html;
      const targets: unknown[] = [];
      const listener = (event: Event) => targets.push((event as CustomEvent).detail);
      window.addEventListener(OPEN_WIKI_LINK_EVENT, listener);
      const event = new MouseEvent('click', { bubbles: true, cancelable: true });
      document.querySelector('b')!.dispatchEvent(event);
      const taken = handleDocumentLinkClick(event, { currentFolder: () => '/notes', openExternal: vi.fn() });
      window.removeEventListener(OPEN_WIKI_LINK_EVENT, listener);
      expect([taken, event.defaultPrevented, targets]).toEqual([true, true, ['Next#Top']]);
    }
  });

  test.each([
    [{}, false],
    [{ ctrlKey: true }, true],
    [{ metaKey: true }, true],
  ])('in the text being edited, a wiki link clicked with %j is opened: %s', (modifiers, opens) => {
    document.body.innerHTML = '<div contenteditable="true"><p>See <span class="wikilink" data-wikilink-target="Next">[[Next]]</span></p></div>';
    const targets: unknown[] = [];
    const listener = (event: Event) => targets.push((event as CustomEvent).detail);
    window.addEventListener(OPEN_WIKI_LINK_EVENT, listener);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...modifiers });
    document.querySelector('.wikilink')!.dispatchEvent(event);
    const taken = handleDocumentLinkClick(event, { currentFolder: () => '/notes', openExternal: vi.fn() });
    window.removeEventListener(OPEN_WIKI_LINK_EVENT, listener);
    expect([taken, event.defaultPrevented, targets]).toEqual(opens ? [true, true, ['Next']] : [false, false, []]);
  });

  test('a web address goes to the desktop; a script address does nothing; a text file is left alone', () => {
    expect(click('https://example.com/x').openExternal).toHaveBeenCalledWith('https://example.com/x');
    expect(click('javascript:alert(1)')).toMatchObject({ taken: true, opened: [], prevented: true });
    expect(click('notes.txt')).toMatchObject({ taken: false, prevented: false });
  });
});

describe('references holding a NUL', () => {
  afterEach(() => document.body.replaceChildren());

  // The system stops reading a path at its NUL: "id_rsa<NUL>.png" would pass
  // the image check and open "id_rsa". Every decoder refuses such a path.
  const decoders: [string, (reference: string) => Promise<unknown>, unknown][] = [
    ['localAssetPath', async (reference) => localAssetPath('/home/me/notes/doc.md', reference), null],
    [
      'readAssetDataUrl',
      async (reference) => {
        const shell = fakeShell({ '/home/me/.ssh/id_rsa': { bytes: [1] } });
        const answer = await createDesktopAssets(shell, pictures).readAssetDataUrl('/home/me/notes/doc.md', reference);
        return { answer, calls: shell.invoke.mock.calls.length };
      },
      { answer: { ok: false, error: 'not a local asset' }, calls: 0 },
    ],
    [
      'handleDocumentLinkClick',
      async (reference) => {
        const link = document.body.appendChild(document.createElement('a'));
        link.setAttribute('href', `${reference}/../../me/x.md`);
        const opened: unknown[] = [];
        const listener = (event: Event) => opened.push((event as CustomEvent).detail);
        window.addEventListener(OPEN_RELATIVE_PATH_EVENT, listener);
        const event = new MouseEvent('click', { bubbles: true, cancelable: true });
        link.dispatchEvent(event);
        const taken = handleDocumentLinkClick(event, { currentFolder: () => '/home/me/notes', openExternal: vi.fn() });
        window.removeEventListener(OPEN_RELATIVE_PATH_EVENT, listener);
        return { taken, opened };
      },
      { taken: true, opened: [] },
    ],
    [
      'resolveLocalImage',
      async (reference) => {
        const image = document.createElement('img');
        image.setAttribute('src', reference);
        resolveLocalImage(image, '/home/me/notes');
        return image.getAttribute('src') === reference;
      },
      true,
    ],
  ];
  const references = [
    ['%00', '../.ssh/id_rsa%00.png'],
    ['\\u0000', '../.ssh/id_rsa\u0000.png'],
    ['an absolute path with %00', '/etc/passwd%00.png'],
  ];

  for (const [decoder, decode, refused] of decoders) {
    test.each(references)(`${decoder} refuses a reference with %s`, async (_form, reference) => {
      expect(await decode(reference)).toEqual(refused);
    });
  }

  test.each([
    ['as written', 'pics/a%20b.png'],
    ['pending, as the reader and the editor draw it', pendingImageSource('pics/a%20b.png')],
  ])('the same references without the NUL still resolve: %s', async (_form, source) => {
    expect(localAssetPath('/home/me/notes/doc.md', 'pics/a%20b.png')).toBe('/home/me/notes/pics/a b.png');
    const image = document.createElement('img');
    image.setAttribute('src', source);
    resolveLocalImage(image, '/home/me/notes');
    expect(image.getAttribute('src')).toBe(`asset://localhost/${encodeURIComponent('/home/me/notes/pics/a b.png')}`);
  });
});

describe('a picture whose file cannot be read', () => {
  const picture = (html: string) => {
    document.body.innerHTML = html;
    return document.querySelector('img')!;
  };

  test.each([
    ['its description', '![Gone](../Attachments/Gone.png)', '<img alt="Gone" src="../Attachments/Gone.png">', 'Gone'],
    ['its file name without a description', '![](../Attachments/Gone%20too.png)', `<img alt="" src="${pendingImageSource('../Attachments/Gone%20too.png')}">`, 'Gone too.png'],
  ])('shows %s in the reader in its place', (_case, _markdown, html, name) => {
    const image = picture(`<article class="ProseMirror brin-reader"><p>${html}</p></article>`);
    showMissingPicture(image);
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('.wikiembed-missing')?.textContent).toBe(name);
  });

  test('in the visual editor, marks its frame and leaves the elements the editor owns as they are', () => {
    const image = picture('<div class="ProseMirror" contenteditable="true"><p>x<span class="milkdown-image-inline"><img class="image-inline" alt="" src="asset://localhost/%2Fv%2FGone.png"></span></p></div>');
    const paragraph = document.querySelector('p')!.outerHTML;
    const frame = image.parentElement!;
    showMissingPicture(image);
    expect(frame.getAttribute('data-missing-name')).toBe('Gone.png');
    frame.removeAttribute('data-missing-name');
    expect(document.querySelector('p')!.outerHTML).toBe(paragraph);
    // Once the file is there after all, the picture shows again.
    showMissingPicture(image);
    image.dispatchEvent(new Event('load'));
    expect(frame.hasAttribute('data-missing-name')).toBe(false);
  });
});
