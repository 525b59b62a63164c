// The host members behind printing: opening a print window with its payload,
// and the platform's print dialog.
import { lookupMessage } from '../../i18n';
import { createPrintWindowId, printPayloadKey } from '../print/print-ids';
import type { HostTransport } from './transport';

export const PRINT_WINDOW_WIDTH = 820;
export const PRINT_WINDOW_HEIGHT = 980;

export const PRINT_FAILURES = Object.freeze({
  storage: 'Print data could not be prepared in this app session',
  popup: 'Allow pop-ups to open the print view',
});

export interface PrintWindowDependencies {
  native: boolean;
  transport: Pick<HostTransport, 'invoke'>;
  /** The origin's local storage, shared with the print window; null when the page has none. */
  storage: Storage | null;
  openWindow(url: string, target: string, features: string): Window | null;
  /** The page's own address, the base of the browser edition's print page. */
  pageUrl(): string;
  /** The platform's page printing (the web view's or browser's print dialog). */
  printPage(): void;
}

export function createPrintMembers(deps: PrintWindowDependencies) {
  const { native, transport, storage } = deps;

  /**
   * Stores the payload under a new id and opens the print window for it: a
   * labelled shell window on the desktop, a pop-up named by the id in the
   * browser. Rejects with the reason when storage refuses, the pop-up is
   * blocked or the shell cannot create the window; the payload is then removed.
   */
  async function openPrintWindow(title: string | null | undefined, payload: unknown): Promise<true> {
    const id = createPrintWindowId();
    const key = printPayloadKey(id) as string;
    try {
      if (!storage) throw new Error('no storage');
      storage.setItem(key, JSON.stringify(payload));
    } catch {
      throw new Error(PRINT_FAILURES.storage);
    }
    const forget = () => {
      try {
        storage.removeItem(key);
      } catch {
        // The entry stays behind; it is never read under another id.
      }
    };
    if (!native) {
      const url = new URL(deps.pageUrl());
      url.searchParams.set('printPayload', id);
      url.hash = 'print';
      const popup = deps.openWindow(url.href, id, `popup,width=${PRINT_WINDOW_WIDTH},height=${PRINT_WINDOW_HEIGHT}`);
      if (!popup) {
        forget();
        throw new Error(PRINT_FAILURES.popup);
      }
      popup.opener = null;
      return true;
    }
    try {
      await transport.invoke('plugin:webview|create_webview_window', {
        label: id,
        url: `index.html?printPayload=${encodeURIComponent(id)}#print`,
        title: title || lookupMessage('print.title', { name: 'Brindlemar' }),
        width: PRINT_WINDOW_WIDTH,
        height: PRINT_WINDOW_HEIGHT,
      });
      return true;
    } catch (error) {
      forget();
      throw error instanceof Error ? error : new Error(String(error));
    }
  }

  /** Opens the print dialog; the desktop first asks the shell, then falls back to the page's own printing. */
  async function print(): Promise<void> {
    if (native) {
      try {
        await transport.invoke('print_page');
        return;
      } catch {
        // The shell answers "use window.print() fallback".
      }
    }
    try {
      deps.printPage();
    } catch {
      // A print dialog that cannot open has nothing to report.
    }
  }

  return { openPrintWindow, print };
}
