// Documents dropped onto the desktop window. The shell reports drops of files
// from other programs as an event with their paths; the first document wins.
import { isDocumentName } from '../../../core/paths';
import { logFailure } from '../../../core/report';
import type { HostTransport } from '../../host/transport';

/** The shell's event for drag-and-drop over the main web view. */
export const DRAG_DROP_EVENT = 'brindlemar://drag-drop';

interface DragDropPayload {
  type?: string;
  paths?: unknown[];
}

/** The first dropped path with a document name, or null. The shell sends drops only; other kinds are ignored. */
export function firstDroppedDocument(payload: unknown): string | null {
  const { type = 'drop', paths } = (payload ?? {}) as DragDropPayload;
  if (type !== 'drop' || !Array.isArray(paths)) return null;
  const found = paths.find((path): path is string => typeof path === 'string' && isDocumentName(path));
  return found ?? null;
}

/** Calls `handler` with the first document of each drop; other paths and drag kinds are ignored. */
export function onDesktopFileDrop(transport: Pick<HostTransport, 'listen'>, handler: (path: string) => unknown) {
  return transport.listen(DRAG_DROP_EVENT, (event) => {
    const path = firstDroppedDocument(event.payload);
    if (path) void Promise.resolve(handler(path)).catch(logFailure('Opening the dropped document'));
  });
}
