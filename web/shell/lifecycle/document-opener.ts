// Opening the documents handed over by the backend (command line, second
// launch) and by links inside the document, one at a time, in order.
import { logFailure } from '../../core/report';
import { createTaskQueue } from '../../core/task-queue';
import type { HostTransport } from '../host/transport';
import { OPEN_RELATIVE_PATH_EVENT } from './files/document-links';
import type { LaunchQueue } from './launch-queue';

export interface DocumentOpener {
  /** Fulfilled once the listener is in place and the documents waiting at start have been opened. */
  ready: Promise<void>;
  /** Fulfilled when no open is queued or running. */
  whenIdle(): Promise<void>;
}

/**
 * Opens every path with `handler`, through one serial queue. The listener for
 * "open-pending" is registered before the first drain, so a path queued at any
 * moment is either in that drain or announced to the listener. In the browser
 * edition the files the browser launched the page with open first, in order.
 * Nothing is taken or opened before `opening` says true: the listener is in
 * place by then, so its round trip is not waited for; when it says false, the
 * documents stay queued in the backend.
 */
export function startDocumentOpener(
  transport: HostTransport | null,
  handler: (path: string) => Promise<unknown>,
  launches?: Pick<LaunchQueue, 'attach'>,
  opening: Promise<boolean> = Promise.resolve(true),
): DocumentOpener {
  const opens = createTaskQueue(async (path: string) => {
    if (!(await opening)) return false;
    try {
      return Boolean(await handler(path));
    } catch (error) {
      return logFailure(`Opening ${path}`, false)(error);
    }
  });
  window.addEventListener(OPEN_RELATIVE_PATH_EVENT, (event) => {
    const path = (event as CustomEvent<unknown>).detail;
    if (typeof path === 'string' && path) void opens.enqueue(path);
  });
  const drains = createTaskQueue(async () => {
    if (!(await opening)) return;
    let paths: unknown;
    try {
      paths = await transport!.invoke('take_pending_open');
    } catch (error) {
      // The paths stay queued in the backend; the next "open-pending" drains them.
      logFailure('Taking the documents waiting to be opened')(error);
      return;
    }
    if (!Array.isArray(paths)) return;
    for (const path of paths) if (typeof path === 'string') await opens.enqueue(path);
  });
  let ready: Promise<void>;
  if (transport) ready = transport.listen('open-pending', () => void drains.enqueue(undefined)).then(() => drains.enqueue(undefined));
  else {
    ready = opening.then((open) => {
      if (open) launches?.attach((path) => void opens.enqueue(path));
      return opens.whenIdle();
    });
  }
  return {
    ready,
    async whenIdle() {
      await ready;
      await drains.whenIdle();
      await opens.whenIdle();
    },
  };
}
