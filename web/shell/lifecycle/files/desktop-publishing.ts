// The desktop's publishing file chooser and bundle saver, through the shell's
// dialog and file services. A site is written into a new folder only: the
// folder is created without recursion, so an existing one is never filled.
import { baseName, joinPath, parentPath } from '../../../core/paths';
import { lookupMessage } from '../../../i18n';
import { sanitizeEntryName } from '../../host/browser/handles';
import type { HostTransport } from '../../host/transport';
import {
  checkBundlePath,
  publishingExtensions,
  type ChosenPublishingFiles,
  type PublishingBundleOptions,
  type PublishingBundleResult,
  type PublishingFileContent,
  type PublishingFileOptions,
} from './publishing-bundle';
import type { SaveFolder } from './save-folder';
import { onePath, writeShellFile } from './shell-files';

export interface DesktopPublishingDependencies {
  transport: Pick<HostTransport, 'invoke'>;
  /** Loads the publishing texts before the first lookup. */
  loadPublishingMessages(): Promise<unknown>;
  /** Where the save dialogs start, and the memory of the folder last saved to. */
  saveFolder: SaveFolder;
}

/** The shell answers failures as bare text; the panel shows an Error's message. */
function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

export function createDesktopPublishing({ transport, loadPublishingMessages, saveFolder }: DesktopPublishingDependencies) {
  const invoke = (command: string, args?: Record<string, unknown>) => transport.invoke(command, args).catch((error: unknown) => Promise.reject(asError(error)));

  async function choosePublishingFiles(options: PublishingFileOptions = {}): Promise<ChosenPublishingFiles> {
    await loadPublishingMessages();
    const extensions = publishingExtensions(options.accept);
    if (options.mode === 'save') {
      const fallback = options.format === 'latex' ? 'tex' : options.format || 'md';
      const filters = [{ name: lookupMessage('publishing.exportFileType'), extensions: extensions.length ? extensions : [fallback] }];
      const defaultPath = await saveFolder.defaultPath(options.suggestedName ?? '');
      return saveFolder.chosen(onePath(await invoke('plugin:dialog|save', { ...(defaultPath ? { defaultPath } : {}), filters })));
    }
    const filters = extensions.length ? { filters: [{ name: lookupMessage('menu.files'), extensions }] } : {};
    const answer = await invoke('plugin:dialog|open', { multiple: Boolean(options.multiple), ...filters });
    const paths = (Array.isArray(answer) ? answer : [answer]).filter((path): path is string => typeof path === 'string' && path !== '');
    if (!options.read || paths.length === 0) return answer as ChosenPublishingFiles;
    const chosen: PublishingFileContent[] = [];
    for (const path of paths) {
      chosen.push({ path, name: baseName(path), relativePath: baseName(path), content: String(await invoke('plugin:fs|read_text_file', { path })) });
    }
    return chosen;
  }

  async function saveEncryptedSite({ suggestedName, envelope, signal }: PublishingBundleOptions): Promise<PublishingBundleResult> {
    const defaultPath = await saveFolder.defaultPath(sanitizeEntryName(suggestedName || 'site.brindlemar-site'));
    const filters = [{ name: lookupMessage('publishing.encryptedFileType'), extensions: ['brindlemar-site'] }];
    const path = saveFolder.chosen(onePath(await invoke('plugin:dialog|save', { defaultPath, filters })));
    if (!path) return { cancelled: true };
    signal?.throwIfAborted();
    await invoke('write_text_atomic', { path, contents: JSON.stringify(envelope) });
    return { ok: true, outputPath: path, message: lookupMessage('workflow.savedAs', { name: baseName(path) }) };
  }

  async function savePublishingBundle(options: PublishingBundleOptions = {}): Promise<PublishingBundleResult> {
    await loadPublishingMessages();
    const { signal } = options;
    signal?.throwIfAborted();
    if (options.kind === 'encrypted-site') return saveEncryptedSite(options);
    const files = options.bundle?.files;
    if (!Array.isArray(files) || files.length === 0) throw new Error(lookupMessage('publishing.emptyBundle'));
    // Every path is checked before the user is asked anything.
    const planned = files.map((file) => ({ relative: checkBundlePath(file.path).join('/'), content: file.content }));
    const folderName = sanitizeEntryName(options.suggestedName || 'brindlemar-site', 'brindlemar-site');
    const start = await saveFolder.startFolder();
    const folder = onePath(await invoke('plugin:dialog|open', { directory: true, ...(start ? { defaultPath: start } : {}) }));
    if (!folder) return { cancelled: true };
    saveFolder.chosen(joinPath(folder, folderName));
    signal?.throwIfAborted();
    const target = joinPath(folder, folderName);
    if ((await invoke('plugin:fs|exists', { path: target })) === true) throw new Error(lookupMessage('publishing.folderExists'));
    signal?.throwIfAborted();
    await invoke('plugin:fs|mkdir', { path: target });
    for (const { relative, content } of planned) {
      signal?.throwIfAborted();
      const path = joinPath(target, relative);
      if (relative.includes('/')) await invoke('plugin:fs|mkdir', { path: parentPath(path), recursive: true });
      const bytes = content instanceof Uint8Array || content instanceof ArrayBuffer;
      const body = bytes ? new Uint8Array(content) : new TextEncoder().encode(String(content));
      await writeShellFile(transport, bytes ? 'write_file' : 'write_text_file', path, body).catch((error: unknown) => Promise.reject(asError(error)));
    }
    return { ok: true, outputPath: target, filesWritten: planned.length, message: lookupMessage('publishing.filesSaved', { count: planned.length }) };
  }

  return { choosePublishingFiles, savePublishingBundle };
}
