// Local images in the editor are shown through the shell's asset scheme, or in
// the browser edition as data URLs read from the browser's files; a picture
// that cannot be read shows its name. The reader
// and the editor draw them with a pending source that holds what the document
// wrote, so the page never requests them from its own server.
import { isWebPath, joinPath, normalizeWebPath } from '../../../core/paths';
import { pendingImageReference } from '../../../render/image-source';
import { missingPictureName, EMBED_CLASS, showEmbedName } from '../../../render/missing-embed';
import type { HostResult } from '../../host/result';
import { logFailure } from '../../../core/report';
import { decodeLocalReference, isAbsoluteLocalPath } from './local-reference';
import type { PictureFolders } from './picture-folders';

const SKIP = /^(https?:|data:|blob:|asset:|brindlemar:)/i;

/** The asset-scheme address of a file path. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

// The visual editor owns its pictures' elements: one replaced there would be
// read back into the document, so its picture's frame is marked instead and
// the stylesheet shows the name in place of the picture.
// The reader's page is never editable.
const VISUAL_EDITOR = '.ProseMirror[contenteditable]';
const EDITOR_PICTURE = '.milkdown-image-inline, .milkdown-image-block';

/** Shows the name of a picture whose file cannot be read, in the reader or the visual editor. */
export function showMissingPicture(image: HTMLImageElement): void {
  if (!image.closest(VISUAL_EDITOR)) {
    showEmbedName(image);
    return;
  }
  const frame = image.closest(EDITOR_PICTURE);
  if (!frame) {
    // A picture embedded by name is drawn by this program's own view, not a
    // node of the document: it gives way to its name as before.
    if (image.classList.contains(EMBED_CLASS)) showEmbedName(image);
    return;
  }
  frame.setAttribute('data-missing-name', missingPictureName(image));
  image.addEventListener('load', () => frame.removeAttribute('data-missing-name'), { once: true });
}

/** How the browser edition reads an image beside the open document. */
export interface BrowserImageReader {
  currentDocumentPath(): string | null;
  readAssetDataUrl(documentPath: string | null, reference: string): Promise<HostResult<{ dataUrl: string }>>;
}

/**
 * Shows a browser document's image as a data URL. The element is marked with
 * the path being read; only the read for the path still marked is applied, so
 * a newer resolution always wins.
 */
function resolveBrowserImage(image: HTMLImageElement, source: string, currentFolder: string | null, reader: BrowserImageReader): void {
  let path = decodeLocalReference(source);
  if (path === null) return;
  if (!isWebPath(path) && !isAbsoluteLocalPath(path)) {
    if (!currentFolder) return;
    path = joinPath(currentFolder, path);
  }
  const marked = isWebPath(path) ? normalizeWebPath(path) : path;
  if (image.dataset.brindlemarResolving === marked) return;
  image.dataset.brindlemarResolving = marked;
  void reader
    .readAssetDataUrl(reader.currentDocumentPath(), source)
    .then((answer) => {
      if (image.dataset.brindlemarResolving !== marked) return;
      if (answer.ok) image.setAttribute('src', answer.dataUrl);
      else showMissingPicture(image);
    })
    .finally(() => {
      if (image.dataset.brindlemarResolving === marked) delete image.dataset.brindlemarResolving;
    });
}

/** Points one image with a relative or absolute file path at the asset scheme (or, in the browser edition, reads it). */
export function resolveLocalImage(image: HTMLImageElement, currentFolder: string | null, browser?: BrowserImageReader): void {
  const shown = image.getAttribute('src') ?? '';
  const source = pendingImageReference(shown) ?? shown;
  if (browser) {
    if (source && !SKIP.test(source)) resolveBrowserImage(image, source, currentFolder, browser);
    return;
  }
  // Images of browser documents are resolved by the browser edition itself.
  if (!source || SKIP.test(source) || isWebPath(source as unknown)) return;
  let path = decodeLocalReference(source);
  if (path === null) return;
  if (!isAbsoluteLocalPath(path)) {
    if (!currentFolder) return;
    path = joinPath(currentFolder, path);
    if (isWebPath(path)) return;
  }
  image.setAttribute('src', assetUrl(path));
}

/**
 * Resolves the images of the editor once per animation frame: those named by
 * mutation records, or every image of `#editor` when called without records
 * (after the open document changed). On the desktop (`source` the shell's
 * picture folders) images are pointed at the asset scheme once the shell
 * holds the folders open now; in the browser edition (`source` a reader)
 * they are read.
 */
export function createImageResolution(currentFolder: () => string | null, source: PictureFolders | BrowserImageReader) {
  const browser = 'readAssetDataUrl' in source ? source : undefined;
  const ready = 'ensure' in source ? () => source.ensure().catch(logFailure('Telling the shell where pictures come from')) : () => Promise.resolve();
  const waiting = new Set<HTMLImageElement>();
  let scheduled = false;

  const collect = (node: Node) => {
    if (!(node instanceof Element)) return;
    if (node instanceof HTMLImageElement && node.hasAttribute('src')) waiting.add(node);
    node.querySelectorAll?.('img[src]').forEach((image) => waiting.add(image as HTMLImageElement));
  };

  function scheduleImageResolution(mutations?: MutationRecord[]): void {
    if (mutations) {
      for (const record of mutations) {
        if (record.type === 'attributes') collect(record.target);
        record.addedNodes.forEach(collect);
      }
    } else {
      document.getElementById('editor')?.querySelectorAll('img[src]').forEach((image) => waiting.add(image as HTMLImageElement));
    }
    if (waiting.size === 0 || scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      const images = [...waiting];
      waiting.clear();
      void ready().then(() => {
        for (const image of images) if (image.isConnected) resolveLocalImage(image, currentFolder(), browser);
      });
    });
  }

  function observeEditor(): void {
    const editor = document.getElementById('editor');
    if (!editor) return;
    // A picture the shell would not serve shows its name instead of a broken frame.
    editor.addEventListener(
      'error',
      (event) => {
        const image = event.target;
        if (image instanceof HTMLImageElement && image.getAttribute('src')?.startsWith('asset:')) showMissingPicture(image);
      },
      true,
    );
    new MutationObserver((records) => scheduleImageResolution(records)).observe(editor, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['src'],
    });
  }

  return { scheduleImageResolution, observeEditor };
}
