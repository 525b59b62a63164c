import { describe, expect, it, vi } from 'vitest';
import { browserStorage, libraryText, listing } from '../../host/browser/browser-fixture';
import { MemoryFolderHandle } from '../../host/browser/handles';
import { importBrowserDirectory, uniqueImportName } from './browser-folder-import';

/** Files as a folder input hands them over: each with its path inside the picked folder's parent. */
const picked = (files: Record<string, string>) =>
  Object.entries(files).map(([path, text]) => {
    const file = new File([text], path.split('/').pop()!);
    Object.defineProperty(file, 'webkitRelativePath', { value: path });
    return file;
  });

async function importInto(files: Record<string, string>, root = new MemoryFolderHandle('Brindlemar')) {
  const result = await importBrowserDirectory(root, 'web:/Browser Library', { pickDirectory: async () => picked(files) });
  return { result, root, files: await listing(root) };
}

describe('importing a picked folder', () => {
  it('renames clashing folders and files, and links follow the new names', async () => {
    const { result, files, root } = await importInto({
      'Site/Notes/a.md': '[b](../notes/b.md) [same](a.md#x) [web](https://x.org)',
      'Site/notes/b.md': 'See ![p](pic.png) and [[a]]',
      'Site/notes/pic.png': 'PNG',
      'Site/a:b.md': '[other](a_b.md)',
      'Site/a_b.md': '[first](a%3Ab.md)',
      'Site/.hidden/c.md': '',
      'Site/node_modules/d.md': '',
      'Site/data.json': '{}',
    });
    expect(result?.path).toBe('web:/Browser Library/Folder imports/Site');
    expect(files).toEqual([
      'Folder imports/Site/Notes/a.md',
      'Folder imports/Site/a_b 2.md',
      'Folder imports/Site/a_b.md',
      'Folder imports/Site/notes 2/b.md',
      'Folder imports/Site/notes 2/pic.png',
    ]);
    const text = async (path: string) => {
      let folder = await (await root.getDirectoryHandle('Folder imports')).getDirectoryHandle('Site');
      const parts = path.split('/');
      for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
      return (await (await folder.getFileHandle(parts.at(-1)!)).getFile()).text();
    };
    expect(await text('Notes/a.md')).toBe('[b](../notes%202/b.md) [same](a.md#x) [web](https://x.org)');
    expect(await text('notes 2/b.md')).toBe('See ![p](pic.png) and [[a]]');
    expect(await text('a_b.md')).toBe('[other](a_b%202.md)');
    expect(await text('a_b 2.md')).toBe('[first](a_b.md)');
  });

  it('reports each copied file', async () => {
    const progress: string[] = [];
    const root = new MemoryFolderHandle('Brindlemar');
    const files = picked({ 'F/a.md': 'a', 'F/skip.json': '{}', 'F/b/c.md': 'c', 'F/b/pic.png': 'PNG' });
    await importBrowserDirectory(root, 'web:/Browser Library', { pickDirectory: async () => files, onProgress: (copied, total) => progress.push(`${copied}/${total}`) });
    expect(progress).toEqual(['0/3', '1/3', '2/3', '3/3']);
  });

  it('a second import of the same folder gets "Name 2"', async () => {
    const root = new MemoryFolderHandle('Brindlemar');
    await importInto({ 'Name/a.md': 'x' }, root);
    const { result } = await importInto({ 'Name/a.md': 'x' }, root);
    expect(result?.path).toBe('web:/Browser Library/Folder imports/Name 2');
  });

  it('a folder without documents creates nothing', async () => {
    await expect(importInto({ 'F/.hidden.md': '', 'F/node_modules/a.md': '', 'F/pic.png': '' })).rejects.toThrow(
      'That folder contains no supported Markdown or text files.',
    );
    const root = new MemoryFolderHandle('Brindlemar');
    await importInto({ 'F/.a.md': '' }, root).catch(() => undefined);
    expect(await listing(root)).toEqual([]);
    expect(await importBrowserDirectory(root, 'web:/Browser Library', { pickDirectory: async () => [] })).toBeNull();
  });

  it('a failed copy removes the incomplete folder; a failed removal says so', async () => {
    const storage = browserStorage('indexeddb');
    const root = await storage.openLibraryRoot();
    const files = picked({ 'F/a.md': 'a', 'F/b.md': 'b' });
    Object.defineProperty(files[1], 'text', { value: () => Promise.reject(new Error('read failed')) });
    await expect(importBrowserDirectory(root, 'web:/Browser Library', { pickDirectory: async () => files })).rejects.toThrow('read failed');
    expect(await libraryText(storage, 'Folder imports/F/a.md')).toBeNull();

    const memory = new MemoryFolderHandle('Brindlemar');
    const imports = await memory.getDirectoryHandle('Folder imports', { create: true });
    vi.spyOn(imports, 'removeEntry').mockRejectedValue(new Error('locked'));
    const failure = await importBrowserDirectory(memory, 'web:/Browser Library', { pickDirectory: async () => files }).catch((error) => error);
    expect(failure.message).toBe('Folder import failed and its incomplete copy could not be removed: locked');
    expect(failure.cause.message).toBe('read failed');
  });

  it.each([
    [['notes.md'], 'Notes.md', true, 'Notes 2.md'],
    [['notes.md', 'notes 2.md'], 'notes.md', true, 'notes 3.md'],
    [['v1.0'], 'v1.0', false, 'v1.0 2'],
    [[], 'fresh.md', true, 'fresh.md'],
  ])('among %j, %s becomes the free name', (used, name, keep, expected) => {
    const names = new Set(used.map((entry) => entry.toLowerCase()));
    expect(uniqueImportName(names, name, keep)).toBe(expected);
    expect(names.has(expected.toLowerCase())).toBe(true);
  });
});
