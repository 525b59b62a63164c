// Local images of a document: read as data URLs for exports, saved beside the
// document when pasted, and new documents made from the sidebar.
import { errorText, type HostResult } from '../../host/result';
import type { HostTransport } from '../../host/transport';
import { bytesToBase64 } from '../../../core/base64';
import { joinPath, parentPath } from '../../../core/paths';
import { decodeLocalReference, isAbsoluteLocalPath } from './local-reference';
import type { PictureFolders } from './picture-folders';
import { startsLikePicture } from './picture-signature';

/** Every local image turned into a data URL is at most 20 MiB. */
export const ASSET_SIZE_LIMIT = 20 * 1024 * 1024;

export const ASSET_MIME_TYPES: Readonly<Record<string, string>> = Object.freeze({
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  avif: 'image/avif',
  bmp: 'image/bmp',
  ico: 'image/x-icon',
  apng: 'image/apng',
});

/** Names tried for a new document before giving up (name, name-1 … name-999). */
const MAX_NAME_ATTEMPTS = 1000;

const REMOTE_OR_INLINE = /^(data:|https?:|blob:|asset:|brindlemar:)/i;

/** The image MIME type of a path's last extension, or null for anything that is not an image. */
export function imageMimeType(path: string): string | null {
  const dot = path.lastIndexOf('.');
  const slash = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return dot > slash ? (ASSET_MIME_TYPES[path.slice(dot + 1).toLowerCase()] ?? null) : null;
}

/**
 * The file a document's local reference names: query and fragment dropped,
 * percent-decoded, joined to the document's folder. Null for a reference that
 * names no file (see `decodeLocalReference`).
 */
export function localAssetPath(documentPath: string | null, reference: string): string | null {
  const decoded = decodeLocalReference(reference);
  if (decoded === null || isAbsoluteLocalPath(decoded)) return decoded;
  return joinPath(parentPath(documentPath ?? '') || '', decoded);
}

/**
 * The image a document's reference names: a local path with an image
 * extension and its MIME type, or why it names none. Only images are read, so
 * a document cannot pull other files (keys, configuration) into an exported page.
 */
export function localImageAsset(documentPath: string | null, reference: string): { path: string; mime: string } | { error: string } {
  if (!reference || REMOTE_OR_INLINE.test(reference)) return { error: 'not a local asset' };
  const path = localAssetPath(documentPath, reference);
  if (path === null) return { error: 'not a local asset' };
  const mime = imageMimeType(path);
  return mime ? { path, mime } : { error: 'not an image asset' };
}

/** A data URL of image bytes; over 20 MiB, or bytes that are not the picture type `mime`, answer why not. */
export function imageDataUrl(mime: string, bytes: Uint8Array): HostResult<{ dataUrl: string }> {
  if (bytes.length > ASSET_SIZE_LIMIT) return { ok: false, error: 'asset exceeds 20 MB export limit' };
  if (!startsLikePicture(mime, bytes)) return { ok: false, error: 'its contents are not the picture type its name says' };
  return { ok: true, dataUrl: `data:${mime};base64,${bytesToBase64(bytes)}` };
}

/** Removes path separators, control characters and reserved characters; letters of every script stay. */
export function documentFileStem(name: string): string {
  return name.replace(/[\\/<>:"|?*\p{Cc}]+/gu, '').trim().replace(/\.md$/i, '').trim();
}

export function createDesktopAssets(transport: Pick<HostTransport, 'invoke'>, pictures: PictureFolders) {
  /**
   * Reads a local image as a data URL through the shell's picture gate: a
   * regular file of at most 20 MiB whose real path lies in the document's
   * folder, an open folder or a file the user picked, and whose bytes are
   * the picture type its name says. Anything else answers its refusal.
   */
  async function readAssetDataUrl(documentPath: string | null, reference: string): Promise<HostResult<{ dataUrl: string }>> {
    try {
      const asset = localImageAsset(documentPath, reference);
      if ('error' in asset) return { ok: false, error: asset.error };
      await pictures.ensure();
      const bytes = (await transport.invoke('plugin:fs|read_picture', { path: asset.path, document: documentPath })) as Uint8Array;
      return imageDataUrl(asset.mime, bytes);
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Saves pasted image bytes in the document's "assets" folder under a new name; never replaces a file. */
  async function saveAsset(documentPath: string, fileName: string, bytes: Uint8Array | ArrayBuffer): Promise<HostResult<{ relPath: string }>> {
    try {
      const list = Array.from(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
      const relPath = await transport.invoke('save_asset', { docPath: documentPath, name: fileName || 'image.png', bytes: list });
      return { ok: true, relPath: String(relPath) };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Creates "<name>.md" (then name-1.md, name-2.md …) in `folder`, exclusively, starting with its heading. */
  async function createFile(folder: string, name: string): Promise<HostResult<{ path: string }>> {
    const stem = documentFileStem(name);
    if (!stem) return { ok: false, error: 'A new document needs a name' };
    try {
      for (let attempt = 0; attempt < MAX_NAME_ATTEMPTS; attempt += 1) {
        const candidate = attempt === 0 ? stem : `${stem}-${attempt}`;
        try {
          const result = (await transport.invoke('create_workspace_file', {
            root: folder,
            relativePath: `${candidate}.md`,
            contents: `# ${candidate}\n\n`,
            apply: true,
          })) as { destinationPath?: string };
          return { ok: true, path: result.destinationPath || joinPath(folder, `${candidate}.md`) };
        } catch (error) {
          if (errorText(error) !== 'destination already exists') throw error;
        }
      }
      return { ok: false, error: 'destination already exists' };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  return { readAssetDataUrl, saveAsset, createFile };
}
