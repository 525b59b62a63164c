// Where the desktop's save dialogs start: beside the open document, else in
// the folder the user last saved to. With neither, the dialog gets a bare
// name and the shell starts it in the home folder.
import { joinPath, parentPath } from '../../../core/paths';

export interface SaveFolderSources {
  /** The open document's folder; null for an untitled document. */
  documentFolder(): string | null;
  /** The stored setting `lastSaveFolder`, unchecked. */
  lastSaveFolder(): Promise<unknown>;
  rememberSaveFolder(folder: string): void;
}

export type SaveFolder = ReturnType<typeof createSaveFolder>;

const isAbsoluteFolder = (folder: unknown): folder is string => typeof folder === 'string' && folder.startsWith('/') && !folder.includes('\0');

export function createSaveFolder(sources: SaveFolderSources) {
  async function startFolder(): Promise<string | null> {
    const document = sources.documentFolder();
    if (isAbsoluteFolder(document)) return document;
    const last = await sources.lastSaveFolder();
    return isAbsoluteFolder(last) ? last : null;
  }

  return {
    startFolder,
    /** The path a save dialog proposes for `name`: inside the start folder, unless the name brings its own folder. */
    async defaultPath(name: string): Promise<string> {
      if (name.includes('/')) return name;
      return joinPath((await startFolder()) ?? '', name);
    },
    /** Notes the folder of a path the user chose to save to; answers the path. */
    chosen(path: string | null): string | null {
      const folder = path ? parentPath(path) : '';
      if (isAbsoluteFolder(folder)) sources.rememberSaveFolder(folder);
      return path;
    },
  };
}
