// Panels that show something of the open document close when another
// document loads. Each such panel registers its closing here once, when it is
// created; the lifecycle calls `closeDocumentPanels` on every load.

import { logFailure } from '../../core';

const closers = new Set<() => unknown>();

/** Closes `close`'s panel on every document load from now on; answers the unregistering function. */
export function closeOnDocumentLoad(close: () => unknown): () => void {
  closers.add(close);
  return () => closers.delete(close);
}

export function closeDocumentPanels(): void {
  for (const close of closers) {
    try {
      const closing = close();
      if (closing instanceof Promise) closing.catch(logFailure('closing a panel'));
    } catch (error) {
      logFailure('closing a panel')(error);
    }
  }
}
