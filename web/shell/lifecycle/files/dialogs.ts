// The desktop's open, save and folder dialogs, through the shell's dialog service.
import type { HostTransport } from '../../host/transport';

const MARKDOWN_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd', 'txt'];

/** A dialog answer: one path, or null when cancelled (a list is reduced to its first path). */
function onePath(answer: unknown): string | null {
  if (typeof answer === 'string' && answer) return answer;
  if (Array.isArray(answer) && typeof answer[0] === 'string') return answer[0];
  return null;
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
  };
}
