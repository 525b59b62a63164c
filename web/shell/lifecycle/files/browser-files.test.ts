import { describe, expect, it, vi } from 'vitest';
import { FAMILIES, browserLikeFile, browserLikeFolder, browserStorage, libraryText, listing, seedLibrary } from '../../host/browser/browser-fixture';
import { MemoryFileHandle, MemoryFolderHandle } from '../../host/browser/handles';
import type { BrowserStorage } from '../../host/browser/storage';
import { createBrowserTwins } from '../../host/browser/twins';
import { createBrowserFileMembers } from './browser-files';
import type { BrowserPickers } from './browser-pickers';
import { createLaunchQueue } from './../launch-queue';
import { startDocumentOpener } from '../document-opener';
import { pendingImageSource } from '../../../render/image-source';
import { createImageResolution } from './local-images';

const abort = () => Promise.reject(Object.assign(new Error('The user aborted a request.'), { name: 'AbortError' }));

function members(storage: BrowserStorage, pickers: BrowserPickers = {}, chosen: File[] | null = null) {
  const pickFiles = vi.fn(async () => chosen);
  const importDirectory = vi.fn(async () => null);
  const twins = createBrowserTwins(storage);
  const files = createBrowserFileMembers(storage, { pickers, pickFiles, importDirectory, writeFile: twins.writeFile });
  return { files, pickFiles, importDirectory };
}

describe('browser dialogs', () => {
  it('without pickers, a chosen file is copied into the Library folder Imported (References for references)', async () => {
    const storage = browserStorage();
    const { files, pickFiles } = members(storage, {}, [new File(['# Hi'], 'notes.md')]);
    expect(await files.openFileDialog()).toBe('web:/Browser Library/Imported/notes.md');
    expect(pickFiles).toHaveBeenCalledWith('text/markdown,.md,.markdown,.mdown,.mkd,.txt', false);
    expect(await libraryText(storage, 'Imported/notes.md')).toBe('# Hi');
    expect(await files.openReferenceFileDialog()).toBe('web:/Browser Library/References/notes.md');
  });

  it('with pickers, picked files are registered under flat folders; a cancel is no choice', async () => {
    const storage = browserStorage();
    const picked = browserLikeFile(new MemoryFileHandle('notes.md'));
    const showOpenFilePicker = vi.fn().mockResolvedValueOnce([picked]).mockResolvedValueOnce([picked]).mockImplementationOnce(abort);
    const { files, pickFiles } = members(storage, { showOpenFilePicker });
    expect(await files.openFileDialog()).toBe('web:/Open files/notes.md');
    expect(await files.openFileDialog()).toBe('web:/Open files/notes-2.md');
    expect(await files.openFileDialog()).toBeNull();
    expect(pickFiles).not.toHaveBeenCalled();
    expect(showOpenFilePicker.mock.calls[0][0].types[0].description).toBe('Markdown');
  });

  it('a failing picker falls back to the file input', async () => {
    const storage = browserStorage();
    const { files } = members(storage, { showOpenFilePicker: () => Promise.reject(new Error('SecurityError')) }, [new File(['x'], 'a.md')]);
    expect(await files.openFileDialog()).toBe('web:/Browser Library/Imported/a.md');
  });

  it('Save As proposes a Markdown or HTML type, or reserves a name in the Library folder Saved', async () => {
    const storage = browserStorage();
    const showSaveFilePicker = vi.fn(async () => browserLikeFile(new MemoryFileHandle('page.html')));
    const { files } = members(storage, { showSaveFilePicker });
    expect(await files.saveAsDialog('page.HTML')).toBe('web:/Saved files/page.html');
    expect(showSaveFilePicker).toHaveBeenCalledWith({ suggestedName: 'page.HTML', types: [{ description: 'HTML', accept: { 'text/html': ['.html'] } }] });
    await seedLibrary(storage, { 'Saved/Untitled.md': 'kept' });
    const without = members(storage).files;
    expect(await without.saveAsDialog('')).toBe('web:/Browser Library/Saved/Untitled-1.md');
    expect(await libraryText(storage, 'Saved/Untitled.md')).toBe('kept');
  });

  it('a picked folder gets a free top-level path and becomes the last folder', async () => {
    const storage = browserStorage();
    storage.folderHandles.set('web:/Notes', new MemoryFolderHandle('Notes'));
    const { files } = members(storage, { showDirectoryPicker: async () => browserLikeFolder(new MemoryFolderHandle('Notes')) });
    expect(await files.openFolderDialog()).toBe('web:/Notes 2');
    expect(storage.settings.read().lastFolder).toBe('web:/Notes 2');
    const cancelled = members(storage, { showDirectoryPicker: abort });
    expect(await cancelled.files.openFolderDialog()).toBeNull();
    expect(cancelled.importDirectory).not.toHaveBeenCalled();
  });
});

describe('browser assets and new documents', () => {
  it.each(FAMILIES)('reads images beside a document as typed data URLs, in %s storage', async (family) => {
    const storage = browserStorage(family);
    await seedLibrary(storage, {
      'n/doc.md': '',
      'n/img/a b.svg': '<svg/>',
      'n/icon.ico': new Uint8Array([0, 0, 1, 0]),
      'n/notes.txt': 'secret',
      'n/diagram.png': '-----BEGIN OPENSSH PRIVATE KEY-----\n',
    });
    const { files } = members(storage);
    const doc = 'web:/Browser Library/n/doc.md';
    expect(await files.readAssetDataUrl(doc, 'img/a%20b.svg?v=2')).toEqual({ ok: true, dataUrl: `data:image/svg+xml;base64,${btoa('<svg/>')}` });
    expect(await files.readAssetDataUrl(doc, 'icon.ico')).toEqual({ ok: true, dataUrl: 'data:image/x-icon;base64,AAABAA==' });
    expect(await files.readAssetDataUrl(doc, 'notes.txt')).toEqual({ ok: false, error: 'not an image asset' });
    expect(await files.readAssetDataUrl(doc, 'diagram.png')).toEqual({ ok: false, error: 'its contents are not the picture type its name says' });
    expect(await files.readAssetDataUrl(doc, 'https://x.org/a.png')).toEqual({ ok: false, error: 'not a local asset' });
    expect(await files.readAssetDataUrl(doc, 'gone.png')).toEqual({ ok: false, error: 'Asset is outside the folder granted to Brindlemar' });
  });

  it('finds a picture named where no file is by its name, nearest the note', async () => {
    const storage = browserStorage('memory');
    const jpeg = (text: string) => new Uint8Array([0xff, 0xd8, 0xff, ...new TextEncoder().encode(text)]);
    await seedLibrary(storage, {
      'en/Some folder/Note.md': '![[Engelbart.jpg|120]]',
      'en/Site A/Alpha.md': '![[engelbart.JPG]]',
      'en/Attachments/Engelbart.jpg': jpeg('en'),
      'en/Site A/Attachments/Engelbart.jpg': jpeg('site'),
      'en/.trash/Lovelace.png': new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    });
    const { files } = members(storage);
    const shown = async (doc: string, reference: string) => {
      const answer = await files.readAssetDataUrl(`web:/Browser Library/${doc}`, reference);
      return answer.ok ? atob(answer.dataUrl.split(',')[1]!).slice(3) : answer.error;
    };
    expect(await shown('en/Some folder/Note.md', 'Engelbart.jpg')).toBe('en');
    expect(await shown('en/Site A/Alpha.md', 'engelbart.JPG')).toBe('site');
    expect(await shown('en/Site A/Alpha.md', '../Attachments/Engelbart.jpg')).toBe('en');
    expect(await shown('en/Some folder/Note.md', 'Lovelace.png')).toBe('Asset is outside the folder granted to Brindlemar');
  });

  it('refuses images over 20 MiB', async () => {
    const storage = browserStorage('memory');
    await seedLibrary(storage, { 'big.png': new Uint8Array(21 * 1024 * 1024) });
    const { files } = members(storage);
    expect(await files.readAssetDataUrl('web:/Browser Library/doc.md', 'big.png')).toEqual({ ok: false, error: 'asset exceeds 20 MB export limit' });
  });

  it('saves pasted images beside the document under new names', async () => {
    const storage = browserStorage();
    await seedLibrary(storage, { 'doc.md': '', 'assets/shot.png': 'old' });
    const { files } = members(storage);
    expect(await files.saveAsset('web:/Browser Library/doc.md', 'shot.png', new Uint8Array([1, 2]))).toEqual({ ok: true, relPath: 'assets/shot-1.png' });
    expect(await libraryText(storage, 'assets/shot.png')).toBe('old');
    expect(await files.saveAsset(null as unknown as string, 'a.png', new Uint8Array())).toEqual({
      ok: false,
      error: 'Open the containing folder to add local assets beside this document',
    });
  });

  it('creates new documents with their heading, never over an existing one', async () => {
    const storage = browserStorage();
    await seedLibrary(storage, { 'Idea.md': 'mine' });
    const { files } = members(storage);
    expect(await files.createFile('web:/Browser Library', 'Idea')).toEqual({ ok: true, path: 'web:/Browser Library/Idea-1.md', storage: 'indexeddb' });
    expect(await libraryText(storage, 'Idea-1.md')).toBe('# Idea-1\n\n');
    expect(await libraryText(storage, 'Idea.md')).toBe('mine');
    expect(await files.createFile('web:/Gone', 'x')).toEqual({ ok: false, error: 'Folder write access was not granted' });
  });

  it('copies a dropped document into the Library folder Dropped; other drops are the browser\'s', async () => {
    const storage = browserStorage();
    const { files } = members(storage);
    const target = new EventTarget();
    const opened = new Promise<string>((resolve) => files.onFileDrop(resolve, target));
    const drop = (list: File[]) => {
      const event = new Event('drop', { cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { files: list, items: [] } });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(drop([new File([''], 'photo.png')])).toBe(false);
    expect(drop([new File([''], 'photo.png'), new File(['# A'], 'a.md'), new File(['# B'], 'b.md')])).toBe(true);
    expect(await opened).toBe('web:/Browser Library/Dropped/a.md');
    expect(await listing(await storage.openLibraryRoot())).toEqual(['Dropped/a.md']);
  });
});

describe('launched files and images', () => {
  it('files launched before the opener is in place open first, in launch order', async () => {
    const launches = createLaunchQueue();
    launches.queueLaunchedFile('web:/Launched files/a.md');
    launches.queueLaunchedFile('web:/Launched files/b.md');
    const opened: string[] = [];
    const opener = startDocumentOpener(null, async (path) => opened.push(path), launches);
    await opener.ready;
    expect(opened).toEqual(['web:/Launched files/a.md', 'web:/Launched files/b.md']);
    launches.queueLaunchedFile('web:/Launched files/c.md');
    await opener.whenIdle();
    expect(opened.at(-1)).toBe('web:/Launched files/c.md');
  });

  it('an image resolved again for a new path keeps only the newer result', async () => {
    document.body.innerHTML = `<div id="editor"><img src="${pendingImageSource('pic.png')}"></div>`;
    const image = document.querySelector('img')!;
    const answers: Record<string, (value: { ok: true; dataUrl: string }) => void> = {};
    let folder = 'web:/A';
    const reader = {
      currentDocumentPath: () => `${folder}/doc.md`,
      readAssetDataUrl: (path: string | null) => new Promise<{ ok: true; dataUrl: string }>((resolve) => (answers[path!] = resolve)),
    };
    const images = createImageResolution(() => folder, reader);
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    images.scheduleImageResolution();
    await vi.waitFor(() => expect(answers['web:/A/doc.md']).toBeDefined());
    folder = 'web:/B';
    images.scheduleImageResolution();
    await vi.waitFor(() => expect(answers['web:/B/doc.md']).toBeDefined());
    expect(image.dataset.brindlemarResolving).toBe('web:/B/pic.png');
    answers['web:/B/doc.md']({ ok: true, dataUrl: 'data:image/png;base64,Qg==' });
    await vi.waitFor(() => expect(image.getAttribute('src')).toBe('data:image/png;base64,Qg=='));
    answers['web:/A/doc.md']({ ok: true, dataUrl: 'data:image/png;base64,QQ==' });
    await frame();
    expect(image.getAttribute('src')).toBe('data:image/png;base64,Qg==');
    expect(image.dataset.brindlemarResolving).toBeUndefined();
  });
});
