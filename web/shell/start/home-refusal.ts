// The desktop refuses a home folder that is "/", missing, not a folder, or
// owned by another user: the program then reaches only the files and folders
// the user picks in dialogs. The window says so, and why, while it runs.
import { bindText } from '../../i18n';
import type { HomeRefusal } from '../lifecycle/host-members';

const reasonKeys: Record<HomeRefusal, string> = {
  root: 'chrome.homeRefusedRoot',
  missing: 'chrome.homeRefusedMissing',
  'not-owned': 'chrome.homeRefusedNotOwned',
};

/** Shows the refusal's reason in `notice` (kept in the interface language); with no refusal the notice stays hidden. */
export async function showHomeRefusal(homeRefusal: () => Promise<HomeRefusal | null>, notice: HTMLElement | null): Promise<void> {
  const refusal = await homeRefusal();
  if (!refusal || !notice) return;
  bindText(notice, reasonKeys[refusal]);
  notice.hidden = false;
}
