// The Library's store inside the handles database, behind the handle
// interface. A folder is never stored: it exists while some file lies
// below it. Permission always answers "granted".
import type { HandlesDatabase } from './handles-db';
import {
  StoredFile,
  collectingWritable,
  notFound,
  sanitizeEntryName,
  type ExclusiveCreate,
  type StoredFileLike,
  type WebFileHandle,
  type WebFolderHandle,
  type WebHandle,
  type WritableLike,
} from './handles';

const granted = async () => 'granted';
const childPath = (folder: string, name: string) => (folder ? `${folder}/${name}` : name);

/** An entry of the private store: its path inside the Library, and permission always granted. */
abstract class PrivateEntry {
  readonly queryPermission = granted;
  readonly requestPermission = granted;
  constructor(
    protected readonly db: HandlesDatabase,
    readonly path: string,
    readonly name: string,
  ) {}
}

export class PrivateFileHandle extends PrivateEntry implements WebFileHandle {
  readonly kind = 'file' as const;
  async getFile(): Promise<StoredFileLike> {
    const record = await this.db.readPrivate(this.path);
    if (!record) throw notFound('File not found');
    return new StoredFile(new Uint8Array(record.contents), this.name, record.modified || 0);
  }
  async createWritable(): Promise<WritableLike> {
    return collectingWritable((bytes) => this.db.writePrivate(this.path, bytes));
  }
}

export class PrivateFolderHandle extends PrivateEntry implements WebFolderHandle, ExclusiveCreate {
  readonly kind = 'directory' as const;

  async *values(): AsyncIterable<WebHandle> {
    const offset = this.path ? this.path.length + 1 : 0;
    const seen = new Set<string>();
    for (const key of await this.db.privatePathsUnder(this.path)) {
      const rest = key.slice(offset);
      const slash = rest.indexOf('/');
      const name = slash < 0 ? rest : rest.slice(0, slash);
      if (!name || seen.has(name)) continue;
      seen.add(name);
      const path = childPath(this.path, name);
      yield slash < 0 ? new PrivateFileHandle(this.db, path, name) : new PrivateFolderHandle(this.db, path, name);
    }
  }

  async getDirectoryHandle(name: string, options: { create?: boolean } = {}): Promise<WebFolderHandle> {
    const clean = sanitizeEntryName(name, 'Folder');
    const path = childPath(this.path, clean);
    if (!options.create && !(await this.db.hasPrivateUnder(path))) throw notFound('Directory not found');
    return new PrivateFolderHandle(this.db, path, clean);
  }

  async getFileHandle(name: string, options: { create?: boolean } = {}): Promise<WebFileHandle> {
    const clean = sanitizeEntryName(name, 'Untitled.md');
    const path = childPath(this.path, clean);
    if (options.create) await this.db.ensurePrivate(path);
    else if (!(await this.db.hasPrivate(path))) throw notFound('File not found');
    return new PrivateFileHandle(this.db, path, clean);
  }

  async removeEntry(name: string, options: { recursive?: boolean } = {}): Promise<void> {
    await this.db.deletePrivate(childPath(this.path, sanitizeEntryName(name, 'Entry')), Boolean(options.recursive));
  }

  async createFileExclusive(name: string): Promise<WebFileHandle | null> {
    const clean = sanitizeEntryName(name, 'Untitled.md');
    const path = childPath(this.path, clean);
    return (await this.db.createPrivateExclusive(path)) ? new PrivateFileHandle(this.db, path, clean) : null;
  }
}
