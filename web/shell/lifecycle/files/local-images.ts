// Local images in the editor are shown through the shell's asset scheme.
import { isWebPath, joinPath } from '../../../core/paths';
import { decodeLocalReference, isAbsoluteLocalPath } from './local-reference';

const SKIP = /^(https?:|data:|blob:|asset:|brindlemar:)/i;

/** The asset-scheme address of a file path. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/** Points one image with a relative or absolute file path at the asset scheme. */
export function resolveLocalImage(image: HTMLImageElement, currentFolder: string | null): void {
  const source = image.getAttribute('src') ?? '';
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
 * (after the open document changed).
 */
export function createImageResolution(currentFolder: () => string | null) {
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
      const images = [...waiting].filter((image) => image.isConnected);
      waiting.clear();
      for (const image of images) resolveLocalImage(image, currentFolder());
    });
  }

  function observeEditor(): void {
    const editor = document.getElementById('editor');
    if (!editor) return;
    new MutationObserver((records) => scheduleImageResolution(records)).observe(editor, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['src'],
    });
  }

  return { scheduleImageResolution, observeEditor };
}
