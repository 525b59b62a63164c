// Pictures dropped from other programs onto the visual editor. The shell
// takes every file drop on the desktop window, so the page never sees the
// drop itself: a drop that holds pictures and no document, over the
// editor's text, is given to the editor as the drop of those files the page
// would have seen, and the editor's uploader stores them beside the document.
import { baseName } from '../../../core/paths';
import type { HostTransport } from '../../host/transport';
import { imageMimeType } from './assets';
import { readShellFile } from './shell-files';

export interface DroppedFiles {
  paths: string[];
  /** Where the drop landed, in the page's coordinates. */
  position: { x: number; y: number };
}

const EDITABLE = '#editor .ProseMirror[contenteditable="true"]';

async function readPicture(transport: Pick<HostTransport, 'invoke'>, path: string, type: string): Promise<File> {
  return new File([(await readShellFile(transport, path)) as Uint8Array<ArrayBuffer>], baseName(path), { type });
}

/**
 * Drops the pictures among `drop.paths` into the editor at the drop's
 * position; answers false, reading nothing, when the drop did not land on
 * the editable text or holds no picture.
 */
export async function dropPictures(transport: Pick<HostTransport, 'invoke'>, drop: DroppedFiles): Promise<boolean> {
  const { x, y } = drop.position;
  const target = document.elementFromPoint(x, y);
  const pictures = drop.paths.flatMap((path) => {
    const type = imageMimeType(path);
    return type ? [{ path, type }] : [];
  });
  if (!target?.closest(EDITABLE) || pictures.length === 0) return false;
  const files = await Promise.all(pictures.map(({ path, type }) => readPicture(transport, path, type)));
  const data = new DataTransfer();
  for (const file of files) data.items.add(file);
  target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }));
  return true;
}
