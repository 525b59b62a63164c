// Pictures dropped from other programs onto the visual editor. The shell
// takes every file drop on the desktop window, so the page never sees the
// drop itself: a drop that holds pictures and no document, over the
// editor's text, is given to the editor as the drop of those files the page
// would have seen, and the editor's uploader stores them beside the document.
// A drop on the reader starts editing first; a drop that cannot go in says why.
import { baseName } from '../../../core/paths';
import { lookupMessage } from '../../../i18n';
import { errorText } from '../../host/result';
import type { HostTransport } from '../../host/transport';
import { imageMimeType } from './assets';
import { readShellFile } from './shell-files';

export interface DroppedFiles {
  paths: string[];
  /** Dropped items that are not files of this computer (a picture dragged from a web page). */
  addresses: string[];
  /** Where the drop landed, in the page's coordinates. */
  position: { x: number; y: number };
}

/** What the page does for a drop that is not a document. */
export interface DropAnswers {
  /** Starts editing the document the reader shows; resolves false in the reading view. */
  startEditing(): Promise<boolean>;
  /** Tells the user why dropped files were not taken. */
  tell(text: string): void;
}

const EDITABLE = '#editor .ProseMirror[contenteditable="true"]';
const READER = '#editor .brin-reader';

async function readPicture(transport: Pick<HostTransport, 'invoke'>, path: string, type: string): Promise<File> {
  return new File([(await readShellFile(transport, path)) as Uint8Array<ArrayBuffer>], baseName(path), { type });
}

/** The editor's text under the point, starting editing when the reader shows there; else the message saying why not. */
async function editableAt(x: number, y: number, answers: DropAnswers): Promise<Element | string> {
  const target = document.elementFromPoint(x, y);
  if (target?.closest(EDITABLE)) return target;
  if (target?.closest('#source-editor')) return lookupMessage('document.dropSourceView');
  if (!target?.closest(READER)) return lookupMessage('document.dropOutsideText');
  if (!(await answers.startEditing())) return lookupMessage('document.dropReadingView');
  // The reader is laid out like the editor: the point falls on the same text.
  const text = document.elementFromPoint(x, y);
  return text?.closest(EDITABLE) ? text : lookupMessage('document.dropOutsideText');
}

/**
 * Drops the pictures among `drop.paths` into the editor at the drop's
 * position, starting editing when the drop landed on the reader. Says why
 * when the drop names a file that is neither a document nor a picture, holds
 * only web addresses, or landed where pictures cannot go (outside the text,
 * the reading view, the source view).
 */
export async function dropPictures(transport: Pick<HostTransport, 'invoke'>, drop: DroppedFiles, answers: DropAnswers): Promise<void> {
  const { x, y } = drop.position;
  const pictures = drop.paths.flatMap((path) => {
    const type = imageMimeType(path);
    return type ? [{ path, type }] : [];
  });
  const other = drop.paths.find((path) => !imageMimeType(path));
  if (pictures.length > 0) {
    const target = await editableAt(x, y, answers);
    if (typeof target === 'string') return answers.tell(target);
    const data = new DataTransfer();
    for (const { path, type } of pictures) {
      try {
        data.items.add(await readPicture(transport, path, type));
      } catch (error) {
        return answers.tell(lookupMessage('document.dropReadFailed', { name: baseName(path), reason: errorText(error) }));
      }
    }
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }));
  }
  if (other) answers.tell(lookupMessage('document.dropUnsupported', { name: baseName(other) }));
  else if (pictures.length === 0 && drop.addresses.length > 0) answers.tell(lookupMessage('document.dropAddress', { address: drop.addresses[0] }));
}
