// Files the browser hands over when the program is launched with them: they
// wait, in launch order, until the document opener is in place.
import { isDocumentName } from '../../core/paths';
import { logFailure } from '../../core/report';
import type { WebFileHandle } from '../host/browser/handles';

export interface LaunchQueue {
  queueLaunchedFile(path: string): void;
  /** Hands every waiting path to `open` in order, and every later one at once. */
  attach(open: (path: string) => void): void;
}

export function createLaunchQueue(): LaunchQueue {
  const waiting: string[] = [];
  let open: ((path: string) => void) | null = null;
  return {
    queueLaunchedFile(path) {
      if (open) open(path);
      else waiting.push(path);
    },
    attach(handler) {
      open = handler;
      for (const path of waiting.splice(0)) handler(path);
    },
  };
}

interface LaunchParams {
  files?: readonly { kind: string; name: string }[];
}

/** The browser's launch queue, present where the web manifest's file types can be launched. */
export interface BrowserLaunchQueue {
  setConsumer(consumer: (params: LaunchParams) => void): void;
}

/**
 * Registers each launched document under "Launched files" and queues it.
 * Launches are handled one after the other, so paths keep their order.
 */
export function installLaunchConsumer(launchQueue: BrowserLaunchQueue, register: (handle: WebFileHandle) => Promise<string>, queue: LaunchQueue): void {
  let previous: Promise<void> = Promise.resolve();
  launchQueue.setConsumer((params) => {
    const handles = (params.files ?? []).filter((item): item is WebFileHandle => item.kind === 'file' && isDocumentName(item.name));
    previous = previous.then(async () => {
      for (const handle of handles) queue.queueLaunchedFile(await register(handle));
    }).catch(logFailure('Opening the launched files'));
  });
}
