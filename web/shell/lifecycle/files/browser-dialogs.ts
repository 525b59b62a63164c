// The browser edition's open, save and folder dialogs: the browser's file
// pickers where it has them, else a plain file input whose files are copied
// into the Browser Library.
import { BROWSER_LIBRARY } from '../../host/browser-continuation';
import type { WebFolderHandle } from '../../host/browser/handles';
import { sanitizeEntryName } from '../../host/browser/handles';
import type { BrowserStorage } from '../../host/browser/storage';
import type { FolderDialogOptions } from '../ports';
import { pickFolder, tryPicker, type BrowserPickers, type PickerAnswer, type PickerType } from './browser-pickers';

export interface PickedFolder {
  handle: WebFolderHandle;
  /** Set when the folder was copied into the Library: its web path there. */
  path?: string;
}

export interface BrowserDialogDependencies {
  storage: BrowserStorage;
  pickers: BrowserPickers;
  pickFiles(accept: string, multiple: boolean): Promise<File[] | null>;
  /** Copies a folder chosen through a file input into the Library; null when nothing was chosen. */
  importDirectory(root: WebFolderHandle, path: string, onProgress?: FolderDialogOptions['onImportProgress']): Promise<PickedFolder | null>;
}

const MARKDOWN_ACCEPT = 'text/markdown,.md,.markdown,.mdown,.mkd,.txt';
const REFERENCES_ACCEPT = '.bib,.json,application/x-bibtex,application/json';

export function createBrowserDialogs({ storage, pickers, pickFiles, importDirectory }: BrowserDialogDependencies) {
  async function openFilePicker(accept: string): Promise<string | null> {
    const references = accept.includes('.bib');
    const type: PickerType = references
      ? { description: 'References', accept: { 'application/octet-stream': ['.bib'], 'application/json': ['.json'] } }
      : { description: 'Markdown', accept: { 'text/markdown': ['.md', '.markdown', '.mdown', '.mkd'], 'text/plain': ['.txt'] } };
    const open = pickers.showOpenFilePicker;
    const picked = await tryPicker(open && (() => open.call(pickers, { multiple: false, types: [type] })));
    if (picked !== undefined) return picked?.[0] ? storage.registerPickedFile(picked[0], references ? 'References' : 'Open files') : null;
    const files = await pickFiles(accept, false);
    return files?.[0] ? storage.importIntoLibrary(files[0], references ? 'References' : 'Imported') : null;
  }

  async function saveFilePicker(requested: string | null | undefined): Promise<string | null> {
    const name = sanitizeEntryName(requested || 'Untitled.md');
    const type: PickerType = /\.html?$/i.test(name)
      ? { description: 'HTML', accept: { 'text/html': ['.html'] } }
      : { description: 'Markdown', accept: { 'text/markdown': ['.md', '.markdown'] } };
    const save = pickers.showSaveFilePicker;
    const picked = await tryPicker(save && (() => save.call(pickers, { suggestedName: name, types: [type] })));
    if (picked !== undefined) return picked ? storage.registerPickedFile(picked, 'Saved files') : null;
    const folder = await storage.libraryFolder('Saved');
    return (await storage.reserveFileName(folder.handle, folder.path, name)).path;
  }

  /**
   * A folder from the directory picker (the answer of one asked for already,
   * when given); without one, a folder copied in (or the Library itself).
   */
  async function pickBrowserFolder(importWhenMissing: boolean, options: FolderDialogOptions = {}, picking?: Promise<PickerAnswer<WebFolderHandle>>): Promise<PickedFolder | null> {
    const picked = await (picking ?? pickFolder(pickers));
    if (picked !== undefined) return picked && { handle: picked };
    const root = await storage.openLibraryRoot();
    if (!importWhenMissing) return { handle: root, path: BROWSER_LIBRARY };
    const imported = await importDirectory(root, BROWSER_LIBRARY, options.onImportProgress);
    if (imported) void storage.lasting.ask();
    return imported;
  }

  return {
    pickBrowserFolder,
    openFileDialog: () => openFilePicker(MARKDOWN_ACCEPT),
    openReferenceFileDialog: () => openFilePicker(REFERENCES_ACCEPT),
    saveAsDialog: (name?: string | null) => saveFilePicker(name),
    async openFolderDialog(options: FolderDialogOptions = {}, picking?: Promise<PickerAnswer<WebFolderHandle>>): Promise<string | null> {
      const picked = await pickBrowserFolder(true, options, picking);
      if (!picked) return null;
      const path = picked.path ?? (await storage.reserveTopLevelFolder(picked.handle.name || 'Folder'));
      storage.folderHandles.set(path, picked.handle);
      await storage.rememberHandle(path, picked.handle);
      storage.settings.write({ lastFolder: path });
      return path;
    },
  };
}
