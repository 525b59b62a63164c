// The desktop's open, save and folder dialogs, through the shell's dialog service.
import type { FolderIO, NativeFileService } from '../../../trust';
import type { HostTransport } from '../../host/transport';

const MARKDOWN_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd', 'txt'];

/** A dialog answer: one path, or null when cancelled (a list is reduced to its first path). */
function onePath(answer: unknown): string | null {
  if (typeof answer === 'string' && answer) return answer;
  if (Array.isArray(answer) && typeof answer[0] === 'string') return answer[0];
  return null;
}

/** The shell's file-system service as the private folder's desktop adapter uses it. */
function shellFileService(transport: Pick<HostTransport, 'invoke'>): NativeFileService {
  const fs = (operation: string, args: Record<string, unknown>) => transport.invoke(`plugin:fs|${operation}`, args);
  return {
    readDir: async (path) => (await fs('read_dir', { path })) as Awaited<ReturnType<NativeFileService['readDir']>>,
    exists: async (path) => (await fs('exists', { path })) === true,
    readFile: async (path) => {
      const bytes = await fs('read_file', { path });
      if (bytes instanceof Uint8Array) return bytes;
      throw new Error(`The shell answered no bytes for ${path}`);
    },
    mkdir: async (path) => void (await fs('mkdir', { path, recursive: true })),
    writeFile: async (path, bytes, options) => {
      const headers: Record<string, string> = { path: encodeURIComponent(path) };
      if (options?.createNew) headers.options = JSON.stringify({ createNew: true });
      // The bytes travel as the call's body; the path rides in a header.
      await transport.invoke('plugin:fs|write_file', bytes as unknown as Record<string, unknown>, { headers });
    },
  };
}

export interface DialogDependencies {
  transport: Pick<HostTransport, 'invoke'>;
  /** Stores the folder last chosen, as the setting `lastFolder`. */
  rememberFolder(folder: string): void;
}

export function createDesktopDialogs({ transport, rememberFolder }: DialogDependencies) {
  const open = async (options: Record<string, unknown>) => onePath(await transport.invoke('plugin:dialog|open', options));
  return {
    openFileDialog: () => open({ multiple: false, filters: [{ name: 'Markdown', extensions: MARKDOWN_EXTENSIONS }] }),
    openReferenceFileDialog: () => open({ multiple: false, filters: [{ name: 'References', extensions: ['bib', 'json'] }] }),
    async saveAsDialog(name?: string | null): Promise<string | null> {
      const defaultPath = name || 'Untitled.md';
      const filters = /\.html?$/i.test(defaultPath)
        ? [{ name: 'HTML', extensions: ['html'] }]
        : [{ name: 'Markdown', extensions: ['md', 'markdown'] }];
      return onePath(await transport.invoke('plugin:dialog|save', { defaultPath, filters }));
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
  };
}
