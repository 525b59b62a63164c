import { beforeAll, describe, expect, it, vi } from 'vitest';
import { registerInterfaceNamespace } from '../../../i18n';
import { browserLikeFolder, browserStorage, libraryText, listing } from '../../host/browser/browser-fixture';
import { MemoryFolderHandle, type WebFolderHandle } from '../../host/browser/handles';
import { createBrowserTwins } from '../../host/browser/twins';
import type { BrowserPickers } from './browser-pickers';
import { createBrowserFileMembers } from './browser-files';

function publishing(pickers: BrowserPickers = {}, chosen: File[] | null = null) {
  const storage = browserStorage();
  const twins = createBrowserTwins(storage);
  const pickFiles = vi.fn(async () => chosen);
  const members = createBrowserFileMembers(storage, { pickers, pickFiles, importDirectory: async () => null, writeFile: twins.writeFile });
  return { storage, members, pickFiles };
}

// The publishing panel's catalog, as that panel registers it.
beforeAll(async () => {
  await registerInterfaceNamespace('publishing', {
    en: () => ({
      'publishing.publishingFiles': 'Publishing files',
      'publishing.publishedFiles': 'Published files',
      'publishing.encryptedFileType': 'Encrypted Brindlemar Site',
      'publishing.emptyBundle': 'The site bundle is empty.',
      'publishing.folderExists': 'A folder with this site name already exists.',
      'publishing.filesSaved': '{count, plural, one {Saved # site file} other {Saved # site files}}',
    }),
  });
  Object.defineProperty(navigator, 'locks', { configurable: true, value: { request: async (_name: string, work: () => unknown) => work() } });
});

const site = { kind: 'folder', suggestedName: 'My site', bundle: { files: [{ path: 'index.html', content: '<h1>Hi</h1>' }, { path: 'img/a.png', content: new Uint8Array([1]) }] } };

describe('publishing files in the browser', () => {
  it.each(['../up.html', 'a//b.html', 'a/./b.html', 'bad\u0001.html'])('refuses the bundle path %j before any picker', async (path) => {
    const showDirectoryPicker = vi.fn();
    const { members } = publishing({ showDirectoryPicker });
    await expect(members.savePublishingBundle({ bundle: { files: [{ path: 'ok.html', content: '' }, { path, content: '' }] } })).rejects.toThrow(
      'A publish bundle contains an unsafe path',
    );
    expect(showDirectoryPicker).not.toHaveBeenCalled();
  });

  it('writes a site folder into the chosen folder, never over an existing one', async () => {
    const chosen = new MemoryFolderHandle('out');
    const { members } = publishing({ showDirectoryPicker: async () => browserLikeFolder(chosen) });
    expect(await members.savePublishingBundle(site)).toEqual({ ok: true, filesWritten: 2, message: 'Saved 2 site files' });
    expect(await listing(chosen)).toEqual(['My site/img/a.png', 'My site/index.html']);
    await expect(members.savePublishingBundle({ ...site, bundle: { files: [{ path: 'other.html', content: 'x' }] } })).rejects.toThrow(
      'A folder with this site name already exists.',
    );
    expect(await listing(chosen)).toEqual(['My site/img/a.png', 'My site/index.html']);
  });

  it('a cancelled or aborted save writes nothing', async () => {
    const cancelled = publishing({ showDirectoryPicker: () => Promise.reject(Object.assign(new Error('x'), { name: 'AbortError' })) });
    expect(await cancelled.members.savePublishingBundle(site)).toEqual({ cancelled: true });
    const controller = new AbortController();
    const chosen = new MemoryFolderHandle('out');
    const aborting = publishing({
      showDirectoryPicker: async () => {
        controller.abort(new Error('stopped'));
        return chosen as WebFolderHandle;
      },
    });
    await expect(aborting.members.savePublishingBundle({ ...site, signal: controller.signal })).rejects.toThrow('stopped');
    expect(await listing(chosen)).toEqual([]);
  });

  it('without a picker an encrypted site is kept in the Library folder Published', async () => {
    const { members, storage } = publishing();
    const answer = await members.savePublishingBundle({ kind: 'encrypted-site', suggestedName: 'notes.brindlemar-site', envelope: { v: 1 } });
    expect(answer).toMatchObject({ ok: true, outputPath: 'web:/Browser Library/Published/notes.brindlemar-site' });
    expect(await libraryText(storage, 'Published/notes.brindlemar-site')).toBe('{"v":1}');
  });

  it('without a picker, chosen files are read or copied into the Library', async () => {
    const read = publishing({}, [new File(['# A'], 'a.md')]);
    expect(await read.members.choosePublishingFiles({ accept: ['.md', 'txt', ''], read: true })).toEqual([{ name: 'a.md', relativePath: 'a.md', content: '# A' }]);
    expect(read.pickFiles).toHaveBeenCalledWith('.md,.txt', false);
    expect(await read.members.choosePublishingFiles({ accept: ['md'] })).toBe('web:/Browser Library/Publishing files/a.md');
  });

  it('a private folder without a folder picker is the Library itself', async () => {
    const { members, storage } = publishing();
    const folder = await members.choosePrivateSyncFolder();
    await folder!.create('revisions/one.bin', new Uint8Array([7]));
    await expect(folder!.create('revisions/one.bin', new Uint8Array([8]))).rejects.toThrow();
    expect(await folder!.list('revisions/')).toEqual(['revisions/one.bin']);
    expect(await folder!.read('missing.bin')).toBeNull();
    expect(await listing(await storage.openLibraryRoot())).toEqual(['revisions/one.bin']);
  });
});
