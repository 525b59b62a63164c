// The desktop's open, save and folder dialogs, through the shell's dialog service.
import type { FolderIO, NativeFileService } from '../../../trust';
import type { HostTransport } from '../../host/transport';
import type { ChosenPublishingFiles, PublishingBundleOptions, PublishingBundleResult, PublishingFileOptions } from './publishing-bundle';
import { createSaveFolder, type SaveFolderSources } from './save-folder';
import { onePath, readShellFile, writeShellFile } from './shell-files';

const MARKDOWN_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd', 'txt'];
const MARKDOWN_FILTER = { name: 'Markdown', extensions: ['md', 'markdown'] };
/** The save dialog offers the kind of file its suggested name ends with; Markdown otherwise. */
const SAVE_FILTERS = [
  { pattern: /\.html?$/i, filter: { name: 'HTML', extensions: ['html'] } },
  { pattern: /\.json$/i, filter: { name: 'JSON', extensions: ['json'] } },
];

/** The shell's file-system service as the private folder's desktop adapter uses it. */
function shellFileService(transport: Pick<HostTransport, 'invoke'>): NativeFileService {
  const fs = (operation: string, args: Record<string, unknown>) => transport.invoke(`plugin:fs|${operation}`, args);
  return {
    readDir: async (path) => (await fs('read_dir', { path })) as Awaited<ReturnType<NativeFileService['readDir']>>,
    exists: async (path) => (await fs('exists', { path })) === true,
    readFile: (path) => readShellFile(transport, path),
    mkdir: async (path) => void (await fs('mkdir', { path, recursive: true })),
    writeFile: (path, bytes, options) => writeShellFile(transport, 'write_file', path, bytes, options),
  };
}

export interface DialogDependencies extends SaveFolderSources {
  transport: Pick<HostTransport, 'invoke'>;
  /** Stores the folder last chosen, as the setting `lastFolder`. */
  rememberFolder(folder: string): void;
  /** Loads the publishing texts that the publishing chooser and bundle saver show. */
  loadPublishingMessages(): Promise<unknown>;
}

export function createDesktopDialogs({ transport, rememberFolder, loadPublishingMessages, ...sources }: DialogDependencies) {
  const saveFolder = createSaveFolder(sources);
  const open = async (options: Record<string, unknown>) => onePath(await transport.invoke('plugin:dialog|open', options));
  let publishing: Promise<ReturnType<typeof import('./desktop-publishing').createDesktopPublishing>> | undefined;
  const publishingMembers = () => {
    publishing ??= import('./desktop-publishing').then((module) => module.createDesktopPublishing({ transport, loadPublishingMessages, saveFolder }));
    return publishing;
  };
  return {
    openFileDialog: () => open({ multiple: false, filters: [{ name: 'Markdown', extensions: MARKDOWN_EXTENSIONS }] }),
    openReferenceFileDialog: () => open({ multiple: false, filters: [{ name: 'References', extensions: ['bib', 'json'] }] }),
    /** The folder exports are proposed in: the open document's, else the one last saved to; null for the home folder. */
    saveStartFolder: saveFolder.startFolder,
    async saveAsDialog(name?: string | null): Promise<string | null> {
      const defaultPath = await saveFolder.defaultPath(name || 'Untitled.md');
      const filters = [SAVE_FILTERS.find(({ pattern }) => pattern.test(defaultPath))?.filter ?? MARKDOWN_FILTER];
      return saveFolder.chosen(onePath(await transport.invoke('plugin:dialog|save', { defaultPath, filters })));
    },
    async openFolderDialog(): Promise<string | null> {
      const folder = await open({ directory: true });
      if (folder) rememberFolder(folder);
      return folder;
    },
    /** A folder the user picks for the private encrypted folder, as its adapter; null when cancelled. */
    async choosePrivateSyncFolder(): Promise<FolderIO | null> {
      const folder = await open({ directory: true });
      if (!folder) return null;
      const { nativeSyncFolderAdapter } = await import('../../../trust/private-folder');
      return nativeSyncFolderAdapter(folder, shellFileService(transport));
    },
    /** Files for publishing: an output path to save to, or files to open (with their text when `read`). */
    async choosePublishingFiles(options?: PublishingFileOptions): Promise<ChosenPublishingFiles> {
      return (await publishingMembers()).choosePublishingFiles(options);
    },
    /** Saves a site into a new folder of the user's choice, or an encrypted site as one file. */
    async savePublishingBundle(options?: PublishingBundleOptions): Promise<PublishingBundleResult> {
      return (await publishingMembers()).savePublishingBundle(options);
    },
  };
}
