// Documents dropped onto the desktop window. The shell reports drops of files
// from other programs as an event with their paths; the first document wins.
// A drop without a document may hold pictures for the editor; the page says
// why when it holds neither.
import { isDocumentName } from '../../../core/paths';
import { logFailure } from '../../../core/report';
import type { HostTransport } from '../../host/transport';
import { dropPictures, type DropAnswers, type DroppedFiles } from './picture-drop';

/** The shell's event for drag-and-drop over the main web view. */
export const DRAG_DROP_EVENT = 'brindlemar://drag-drop';

interface DragDropPayload {
  type?: string;
  paths?: unknown[];
  addresses?: unknown[];
  position?: { x?: unknown; y?: unknown };
}

const texts = (list: unknown[] | undefined) => (list ?? []).filter((item): item is string => typeof item === 'string');

/** The dropped paths and the drop's position; null for other drag kinds. The shell sends drops only. */
function droppedFiles(payload: unknown): DroppedFiles | null {
  const { type = 'drop', paths, addresses, position } = (payload ?? {}) as DragDropPayload;
  if (type !== 'drop' || !Array.isArray(paths)) return null;
  const x = Number(position?.x);
  const y = Number(position?.y);
  return { paths: texts(paths), addresses: texts(addresses), position: { x: Number.isFinite(x) ? x : -1, y: Number.isFinite(y) ? y : -1 } };
}

/** The first dropped path with a document name, or null. The shell sends drops only; other kinds are ignored. */
export function firstDroppedDocument(payload: unknown): string | null {
  return droppedFiles(payload)?.paths.find(isDocumentName) ?? null;
}

/**
 * Calls `handler` with the first document of each drop; a drop without one
 * gives its pictures to the editor (`dropPictures`), which tells through
 * `answers` what it could not take. Other drag kinds are ignored.
 */
export function onDesktopFileDrop(transport: Pick<HostTransport, 'listen' | 'invoke'>, handler: (path: string) => unknown, answers: DropAnswers) {
  return transport.listen(DRAG_DROP_EVENT, (event) => {
    const drop = droppedFiles(event.payload);
    const path = drop?.paths.find(isDocumentName);
    if (path) void Promise.resolve(handler(path)).catch(logFailure('Opening the dropped document'));
    else if (drop) void dropPictures(transport, drop, answers).catch(logFailure('Dropping the pictures into the document'));
  });
}
