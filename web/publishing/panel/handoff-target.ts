// The Pennafold hand-off target: the exact destination address, the field in
// which the user types it to confirm, and the send. Nothing leaves the device
// until the typed text equals the address.
import { checkDeckDestination, deckHandoffDestination, sendDeckHandoff } from '..';
import type { PennaFoldOption } from './panel-api';
import type { PanelSession } from './publishing-panel';
import { resultStatus, type StatusText } from './status-text';

export interface HandoffTarget {
  /** Whether the typed confirmation equals the destination address. */
  confirmed(): boolean;
  send(session: PanelSession): Promise<StatusText>;
  /** Empties the confirmation field. */
  clear(): void;
}

/** The destination's address, or null when the destination does not pass the check. */
export function handoffAddress(destination: unknown): string | null {
  try {
    return deckHandoffDestination(checkDeckDestination(destination));
  } catch {
    return null;
  }
}

export function createHandoffTarget(options: { session: PanelSession; pennaFold: PennaFoldOption | null; onChange(): void }): HandoffTarget {
  const { session, pennaFold, onChange } = options;
  const form = session.dom.handoff;
  const address = pennaFold?.send ? handoffAddress(pennaFold.destination) : null;
  form.available.hidden = address === null;
  form.unavailable.hidden = address !== null;
  form.destination.textContent = address ?? '';
  form.confirm.addEventListener('input', onChange);

  const confirmed = () => address !== null && form.confirm.value === address;
  const clear = () => {
    form.confirm.value = '';
  };

  async function send(s: PanelSession): Promise<StatusText> {
    const { document } = s;
    const typed = form.confirm.value;
    try {
      const result = await sendDeckHandoff(
        {
          destination: pennaFold!.destination,
          document: { title: document.title, markdown: document.markdown, sourceName: document.sourceName },
          assets: document.assets.filter((asset) => asset.reference).map(({ path, mime, reference }) => ({ path, mime, reference })),
        },
        {
          confirmDestination: () => typed,
          send: (request: unknown) => pennaFold!.send!(request, { assets: document.assets, signal: s.signal }),
        },
      );
      return resultStatus(result, { key: 'publishing.sent' });
    } finally {
      clear();
    }
  }

  return { confirmed, send, clear };
}
