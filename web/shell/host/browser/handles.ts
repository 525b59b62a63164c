// The file-system handle interface the browser edition works through, and
// the page's memory store behind it. Browser handles (the origin-private
// file system, picked files and folders), the private store's handles and
// memory handles all answer alike; a missing entry is always an error named
// "NotFoundError".

export type PermissionMode = 'read' | 'readwrite';
export type PermissionAnswer = 'granted' | 'prompt' | 'denied';

export interface StoredFileLike {
  readonly name: string;
  readonly size: number;
  readonly lastModified: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
}

export type WriteData = string | ArrayBuffer | ArrayBufferView | Blob;

export interface WritableLike {
  write(data: WriteData): Promise<void>;
  close(): Promise<void>;
  abort?(reason?: unknown): Promise<void>;
}

interface PermissionMembers {
  queryPermission?(descriptor: { mode: PermissionMode }): Promise<string>;
  requestPermission?(descriptor: { mode: PermissionMode }): Promise<string>;
}

export interface WebFileHandle extends PermissionMembers {
  readonly kind: 'file';
  readonly name: string;
  getFile(): Promise<StoredFileLike>;
  createWritable(): Promise<WritableLike>;
}

export interface WebFolderHandle extends PermissionMembers {
  readonly kind: 'directory';
  readonly name: string;
  values(): AsyncIterable<WebHandle>;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<WebFolderHandle>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<WebFileHandle>;
  removeEntry(name: string, options?: { recursive?: boolean }): Promise<void>;
}

export type WebHandle = WebFileHandle | WebFolderHandle;

/**
 * A store that can create a file only when nothing has its name, in one step.
 * Browser handles cannot; the private and memory stores can.
 */
export interface ExclusiveCreate {
  /** The new empty file, or null when a file or folder of that name exists. */
  createFileExclusive(name: string): Promise<WebFileHandle | null>;
}

export function hasExclusiveCreate(folder: WebFolderHandle): folder is WebFolderHandle & ExclusiveCreate {
  return typeof (folder as Partial<ExclusiveCreate>).createFileExclusive === 'function';
}

/** The browser's own kind of error for handle failures, so every family fails alike. */
export function namedError(name: string, message: string): Error {
  return new DOMException(message, name);
}

export const notFound = (message: string) => namedError('NotFoundError', message);

/** True for the error every handle family raises for a missing entry. */
export function isNotFound(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'NotFoundError';
}

/** A file's bytes as the handles hand them out. */
export class StoredFile implements StoredFileLike {
  constructor(
    private readonly bytes: Uint8Array,
    readonly name: string,
    readonly lastModified: number,
  ) {}
  get size(): number {
    return this.bytes.byteLength;
  }
  async arrayBuffer(): Promise<ArrayBuffer> {
    return this.bytes.slice().buffer;
  }
  async text(): Promise<string> {
    return new TextDecoder().decode(this.bytes);
  }
}

export async function dataBytes(data: WriteData): Promise<Uint8Array<ArrayBuffer>> {
  if (typeof data === 'string') return new TextEncoder().encode(data);
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) {
    const copy = new Uint8Array(data.byteLength);
    copy.set(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    return copy;
  }
  return new Uint8Array(await data.arrayBuffer());
}

/** Writes `data` through the file's writable stream; a failed write or close aborts the stream. */
export async function writeThroughWritable(handle: WebFileHandle, data: WriteData): Promise<void> {
  const stream = await handle.createWritable();
  try {
    await stream.write(data);
    await stream.close();
  } catch (error) {
    await stream.abort?.(error).catch(() => undefined);
    throw error;
  }
}

/** A writable that gathers its chunks and hands them to `store` as one array when closed. */
export function collectingWritable(store: (bytes: Uint8Array) => Promise<void>): WritableLike {
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  return {
    async write(data) {
      chunks.push(await dataBytes(data));
    },
    async close() {
      const total = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.byteLength, 0));
      let offset = 0;
      for (const chunk of chunks) {
        total.set(chunk, offset);
        offset += chunk.byteLength;
      }
      await store(total);
    },
  };
}

const RESERVED_RUNS = /[\\/:*?"<>|\u0000-\u001f]+/g;

/** A name safe as one entry of a folder: reserved characters become "_"; empty, "." and ".." give the fallback. */
export function sanitizeEntryName(name: unknown, fallback = 'Untitled.md'): string {
  const cleaned = String(name ?? '').replace(RESERVED_RUNS, '_').trim();
  return cleaned === '' || cleaned === '.' || cleaned === '..' ? fallback : cleaned;
}

/** A name split before its last "." unless that is its first character. */
export function splitExtension(name: string): { base: string; extension: string } {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? { base: name.slice(0, dot), extension: name.slice(dot) } : { base: name, extension: '' };
}

export class MemoryFileHandle implements WebFileHandle {
  readonly kind = 'file' as const;
  private bytes: Uint8Array = new Uint8Array(0);
  private modified = Date.now();
  constructor(readonly name: string) {}
  async getFile(): Promise<StoredFileLike> {
    return new StoredFile(this.bytes, this.name, this.modified);
  }
  async createWritable(): Promise<WritableLike> {
    return collectingWritable(async (bytes) => {
      this.bytes = bytes;
      this.modified = Date.now();
    });
  }
}

export class MemoryFolderHandle implements WebFolderHandle, ExclusiveCreate {
  readonly kind = 'directory' as const;
  private readonly children = new Map<string, MemoryFileHandle | MemoryFolderHandle>();
  constructor(readonly name: string) {}
  async *values(): AsyncIterable<WebHandle> {
    yield* [...this.children.values()];
  }
  /** The child of that kind; a new one with create when the name is free; else not found. */
  private child<T extends MemoryFileHandle | MemoryFolderHandle>(name: string, create: boolean | undefined, kind: new (name: string) => T, missing: string): T {
    const child = this.children.get(name);
    if (child instanceof kind) return child;
    if (child || !create) throw notFound(missing);
    const made = new kind(name);
    this.children.set(name, made);
    return made;
  }
  async getDirectoryHandle(name: string, options: { create?: boolean } = {}): Promise<WebFolderHandle> {
    return this.child(name, options.create, MemoryFolderHandle, 'Directory not found');
  }
  async getFileHandle(name: string, options: { create?: boolean } = {}): Promise<WebFileHandle> {
    return this.child(name, options.create, MemoryFileHandle, 'File not found');
  }
  async removeEntry(name: string, options: { recursive?: boolean } = {}): Promise<void> {
    const child = this.children.get(name);
    if (!child) throw notFound('Entry not found');
    if (child instanceof MemoryFolderHandle && child.children.size > 0 && !options.recursive) {
      throw namedError('InvalidModificationError', 'Directory is not empty');
    }
    this.children.delete(name);
  }
  async createFileExclusive(name: string): Promise<WebFileHandle | null> {
    if (this.children.has(name)) return null;
    const file = new MemoryFileHandle(name);
    this.children.set(name, file);
    return file;
  }
}
