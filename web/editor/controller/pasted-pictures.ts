// WebKitGTK gives a paste event no file for a picture in the clipboard: it
// pastes the picture itself into the editor's paste catcher, as an image
// whose source is a blob: address of the page. Kept as it is, that address
// would be written into the document and name nothing once the page is gone.
// Each such picture is read back from its address and handed to the
// library's uploader, as a pasted picture file is in other browsers.
import { Fragment, Slice, type Node as ProseNode } from '@milkdown/kit/prose/model';
import { editorViewOptionsCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import type { EditorView } from '@milkdown/kit/prose/view';
import { logFailure } from '../../core/report';

const isBlobImage = (node: ProseNode) => node.type.name.startsWith('image') && String(node.attrs.src ?? '').startsWith('blob:');

/** The blob: sources of the images in `slice`, in order, each once. */
function blobImageSources(slice: Slice): string[] {
  const sources = new Set<string>();
  slice.content.descendants((node) => {
    if (isBlobImage(node)) sources.add(node.attrs.src as string);
  });
  return [...sources];
}

/** `fragment` without its blob: images. */
function withoutBlobImages(fragment: Fragment): Fragment {
  const kept: ProseNode[] = [];
  fragment.forEach((node) => {
    if (!isBlobImage(node)) kept.push(node.isLeaf ? node : node.copy(withoutBlobImages(node.content)));
  });
  return Fragment.from(kept);
}

// Extensions for the names of the files stored: the picture gate checks a file's bytes against its extension.
const EXTENSIONS: Record<string, string> = { 'image/jpeg': 'jpg', 'image/svg+xml': 'svg' };

/** The picture behind a blob: address, as a file named after its type ("image.png"). */
async function readPastedPicture(source: string): Promise<File> {
  const blob = await (await fetch(source)).blob();
  const extension = EXTENSIONS[blob.type] ?? blob.type.replace(/^image\//, '');
  return new File([blob], `image.${extension}`, { type: blob.type });
}

/** Hands `files` to the editor's paste handlers as a paste of those files: the library's uploader inserts them at the caret. */
function pasteFiles(view: EditorView, files: File[]): void {
  const data = new DataTransfer();
  for (const file of files) data.items.add(file);
  const event = new ClipboardEvent('paste', { clipboardData: data });
  view.someProp('handlePaste', (handle) => handle(view, event, Slice.empty));
}

async function uploadPictures(view: EditorView, sources: string[]): Promise<void> {
  const files = await Promise.all(sources.map(readPastedPicture));
  if (!view.isDestroyed) pasteFiles(view, files);
}

/** Takes a paste whose content holds blob: images; false leaves any other paste to the editor. */
function pasteBlobImages(view: EditorView, _event: ClipboardEvent, slice: Slice): boolean {
  const sources = blobImageSources(slice);
  if (sources.length === 0) return false;
  const rest = withoutBlobImages(slice.content);
  if (rest.textBetween(0, rest.size, '', ' ').trim() !== '') view.dispatch(view.state.tr.replaceSelection(Slice.maxOpen(rest)).scrollIntoView());
  void uploadPictures(view, sources).catch(logFailure('Storing the pasted picture'));
  return true;
}

/**
 * Editor setting: pastes holding blob: images go to the uploader. It is a
 * prop of the view itself, asked before every plugin: the library's
 * clipboard plugin would otherwise insert the pasted HTML as it is.
 */
export function pastedPictures(ctx: Ctx): void {
  ctx.update(editorViewOptionsCtx, (options) => ({ ...options, handlePaste: pasteBlobImages }));
}
