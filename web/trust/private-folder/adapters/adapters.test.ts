// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserSyncFolderAdapter, type FileHandleLike, type FolderHandleLike } from './browser';
import { listFiles, type FolderEntry } from './folder-walk';
import { nativeSyncFolderAdapter, type NativeFileService } from './native';

/** A folder tree as nested objects: text for files, objects for folders, null for a link. */
type Tree = { [name: string]: string | Tree | null };

function entriesOf(tree: Tree, parts: string[]): FolderEntry[] | null {
  let folder: Tree | string | null | undefined = tree;
  for (const part of parts) folder = typeof folder === 'object' && folder ? folder[part] : undefined;
  if (!folder || typeof folder !== 'object') return null;
  return Object.entries(folder).map(([name, value]) => ({ name, kind: value === null ? 'link' : typeof value === 'string' ? 'file' : 'directory' }));
}

const nested = (depth: number): Tree => (depth === 0 ? { 'leaf.spx': 'x' } : { d: nested(depth - 1) });

describe('listing a chosen folder', () => {
  const tree: Tree = { '.p': { objects: { A: { 'r1.spx': '', 'r2.spx': '' }, B: { 'r3.spx': '' }, link: null }, 'manifest.json': '' }, top: '' };
  const list = (prefix: string, root: Tree = tree) => listFiles(prefix, async (parts) => entriesOf(root, parts));

  it.each([
    ['.p/objects/A/', ['.p/objects/A/r1.spx', '.p/objects/A/r2.spx']],
    ['.p/objects/', ['.p/objects/A/r1.spx', '.p/objects/A/r2.spx', '.p/objects/B/r3.spx']],
    ['.p/objects\\A\\r1', ['.p/objects/A/r1.spx']],
    ['./.p//manifest', ['.p/manifest.json']],
    ['.p/missing/', []],
  ])('lists %s', async (prefix, expected) => {
    expect(await list(prefix)).toEqual(expected);
  });

  it.each([
    ['a/../b', 'Private-folder paths must stay inside the chosen folder'],
    ['a/b\u0007c', 'Private-folder paths must stay inside the chosen folder'],
  ])('refuses %j', async (prefix, message) => {
    await expect(list(prefix)).rejects.toThrow(message);
  });

  it('walks 12 folder levels, refuses 13 and never returns a partial list of too many files', async () => {
    expect(await list('', nested(12))).toEqual([`${'d/'.repeat(12)}leaf.spx`]);
    await expect(list('', nested(13))).rejects.toThrow('The private-folder directory nesting limit was exceeded');
    const many = (count: number) => ({ o: Object.fromEntries(Array.from({ length: count }, (_, i) => [`${i}.spx`, ''])) });
    expect(await list('o/', many(20_000))).toHaveLength(20_000);
    await expect(list('o/', many(20_001))).rejects.toThrow('The private folder contains too many revision objects; no partial listing was used');
  });
});

/** The shell's file service over a map of absolute paths, with folders as a set. */
function fakeFileService() {
  const files = new Map<string, Uint8Array>();
  const folders = new Set<string>(['/media/usb']);
  const links = new Set<string>();
  const service: NativeFileService = {
    readDir: async (path) =>
      [...new Set([...files.keys(), ...folders, ...links].filter((p) => p.startsWith(`${path}/`)).map((p) => p.slice(path.length + 1).split('/')[0]))].map((name) => {
        const full = `${path}/${name}`;
        return { name, isDirectory: folders.has(full), isFile: files.has(full), isSymlink: links.has(full) };
      }),
    exists: async (path) => files.has(path) || folders.has(path) || links.has(path),
    readFile: async (path) => files.get(path)!,
    mkdir: vi.fn(async (path: string) => {
      for (let at = path; at.length > '/media/usb'.length; at = at.slice(0, at.lastIndexOf('/'))) folders.add(at);
    }),
    writeFile: vi.fn(async (path: string, bytes: Uint8Array, options?: { createNew?: boolean }) => {
      if (options?.createNew && files.has(path)) throw new Error(`failed to create ${path}: File exists (os error 17)`);
      files.set(path, bytes);
    }),
  };
  return { service, files, links };
}

describe('the desktop folder adapter', () => {
  it('reads absent files as null, creates folders before writing and creates new files exclusively', async () => {
    const { service, files, links } = fakeFileService();
    const io = nativeSyncFolderAdapter('/media/usb/', service);
    expect(await io.read('.p/manifest.json')).toBeNull();
    await io.create('.p/manifest.json', new Uint8Array([1]));
    expect(service.mkdir).toHaveBeenCalledWith('/media/usb/.p');
    expect(service.writeFile).toHaveBeenCalledWith('/media/usb/.p/manifest.json', new Uint8Array([1]), { createNew: true });
    await expect(io.create('.p/manifest.json', new Uint8Array([2]))).rejects.toThrow('File exists');
    await io.write('.p\\objects\\A\\r.spx', new Uint8Array([3]));
    expect(service.writeFile).toHaveBeenLastCalledWith('/media/usb/.p/objects/A/r.spx', new Uint8Array([3]), undefined);
    expect(await io.read('.p/objects/A/r.spx')).toEqual(new Uint8Array([3]));

    links.add('/media/usb/.p/objects/elsewhere');
    files.set('/media/usb/.p/objects/elsewhere/r.spx', new Uint8Array());
    expect(await io.list('.p/')).toEqual(['.p/manifest.json', '.p/objects/A/r.spx']);
    await expect(io.read('../etc/passwd')).rejects.toThrow('Private-folder paths must stay inside the chosen folder');
    expect([...files.keys()].every((path) => path.startsWith('/media/usb/'))).toBe(true);
  });
});

/** Directory handles over nested maps; a missing entry is a NotFoundError, like the browser's. */
function memoryFolder(name = 'chosen'): FolderHandleLike & { children: Map<string, FolderHandleLike | (FileHandleLike & { bytes: Uint8Array })> } {
  const children = new Map<string, FolderHandleLike | (FileHandleLike & { bytes: Uint8Array })>();
  const missing = () => new DOMException('missing', 'NotFoundError');
  const folder = {
    kind: 'directory' as const,
    name,
    children,
    async *values() {
      yield* children.values();
    },
    async getDirectoryHandle(child: string, options?: { create?: boolean }) {
      if (!children.has(child) && options?.create) children.set(child, memoryFolder(child));
      const found = children.get(child);
      if (!found || found.kind !== 'directory') throw missing();
      return found;
    },
    async getFileHandle(child: string, options?: { create?: boolean }) {
      if (!children.has(child) && options?.create) {
        const file = { kind: 'file' as const, name: child, bytes: new Uint8Array(), getFile: async () => new Blob([file.bytes]) };
        children.set(child, file);
      }
      const found = children.get(child);
      if (!found || found.kind !== 'file') throw missing();
      return found;
    },
  };
  return folder;
}

describe('the browser folder adapter', () => {
  const writeHandle = async (handle: FileHandleLike, bytes: Uint8Array) => {
    // A real writer is asynchronous; let the other creator run in between.
    await new Promise((resolve) => setImmediate(resolve));
    (handle as FileHandleLike & { bytes: Uint8Array }).bytes = new Uint8Array(bytes);
  };
  // One lock holder at a time, like the browser's Web Locks.
  const locks = () => {
    let queue = Promise.resolve();
    return {
      request: vi.fn((_name: string, callback: () => Promise<unknown>) => {
        const run = queue.then(callback);
        queue = run.then(() => undefined, () => undefined);
        return run;
      }),
    } as unknown as LockManager;
  };

  it('lets only one of two concurrent creates write the file', async () => {
    const root = memoryFolder();
    const io = browserSyncFolderAdapter(root, { writeHandle, locks: locks() });
    const results = await Promise.allSettled([io.create('.p/manifest.json', new Uint8Array([1])), io.create('.p/manifest.json', new Uint8Array([2]))]);
    expect(results.map((result) => result.status)).toEqual(['fulfilled', 'rejected']);
    expect((results[1] as PromiseRejectedResult).reason.message).toBe('The private-folder file already exists');
    expect(await io.read('.p/manifest.json')).toEqual(new Uint8Array([1]));
    expect(await io.list('.p/')).toEqual(['.p/manifest.json']);
    expect(await io.read('.p/none')).toBeNull();
    expect(await io.list('nothing/')).toEqual([]);
  });

  it('refuses to create without Web Locks and to use a path without parts', async () => {
    const io = browserSyncFolderAdapter(memoryFolder(), { writeHandle, locks: null });
    await expect(io.create('m.json', new Uint8Array())).rejects.toThrow(
      'This browser cannot safely initialize a private folder because Web Locks are unavailable',
    );
    await expect(io.write('./', new Uint8Array())).rejects.toThrow('A private-folder file path is required');
  });
});
