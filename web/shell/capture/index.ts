// The capture inbox as the shell offers it: created on first use with the
// shell's send handler, then opened by "Capture Inbox…".
import { lookupMessage } from '../../i18n';
import type { MobilePanel } from '../../capture';
import { createPanelSlot } from '../panels';
import type { PanelOpeners } from '../menu';
import type { CaptureSendingDeps, CaptureSavedSearch } from './capture-sending';

export type { CaptureSavedSearch, CaptureSendingDeps } from './capture-sending';

export interface CaptureInboxWiring extends Omit<CaptureSendingDeps, 'saveSearch'> {
  /** The knowledge panel's saved searches, once the knowledge tools are there; null before. */
  savedSearches(): ((search: CaptureSavedSearch) => Promise<unknown>) | null;
  /** Adds openers to the shell's registry of panel openers. */
  register(openers: Partial<PanelOpeners>): void;
  flash(text: string): void;
}

/** Adds `openCapture`: the one inbox, created at its first opening; the errors it reports are flashed. */
export function installCaptureInbox(wiring: CaptureInboxWiring): void {
  const deps: CaptureSendingDeps = {
    ...wiring,
    saveSearch: (search) => {
      const save = wiring.savedSearches();
      if (!save) throw new Error(lookupMessage('capture.searchUnavailable'));
      return save(search);
    },
  };
  const slot = createPanelSlot<MobilePanel>(async () => {
    const [{ createMobilePanel }, { sendCapture }] = await Promise.all([import('../../capture'), import('./capture-sending')]);
    return createMobilePanel({
      flushHandler: (item) => sendCapture(deps, item),
      onStatus: (text, kind) => {
        if (kind === 'error') wiring.flash(text);
      },
    });
  });
  wiring.register({ openCapture: async () => (await slot.get()).open() });
}
