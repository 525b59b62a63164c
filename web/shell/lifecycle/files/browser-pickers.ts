// The browser's file pickers. A browser shows one only while the key press or
// click that asked for it is fresh, so a picker is asked for at once and its
// answer kept until the file modules that use it have loaded.
import type { WebFileHandle, WebFolderHandle } from '../../host/browser/handles';

export interface PickerType {
  description: string;
  accept: Record<string, string[]>;
}

/** The browser's file pickers; each is absent in browsers without it. */
export interface BrowserPickers {
  showOpenFilePicker?(options: { multiple: boolean; types: PickerType[] }): Promise<WebFileHandle[]>;
  showSaveFilePicker?(options: { suggestedName: string; types: PickerType[] }): Promise<WebFileHandle>;
  showDirectoryPicker?(options: { mode: 'readwrite' }): Promise<WebFolderHandle>;
}

/** What a picker answered: the choice, null for a cancel, undefined when there is none or it failed (fall back). */
export type PickerAnswer<T> = T | null | undefined;

const isCancel = (error: unknown) => error instanceof Error && error.name === 'AbortError';

/** Runs a picker; it is asked for before this returns, and the answer never rejects. */
export async function tryPicker<T>(picker: (() => Promise<T>) | undefined): Promise<PickerAnswer<T>> {
  if (!picker) return undefined;
  try {
    return await picker();
  } catch (error) {
    return isCancel(error) ? null : undefined;
  }
}

/** Asks the folder picker of `pickers` for a folder to read and write, at once. */
export function pickFolder(pickers: BrowserPickers): Promise<PickerAnswer<WebFolderHandle>> {
  const pick = pickers.showDirectoryPicker;
  return tryPicker(pick && (() => pick.call(pickers, { mode: 'readwrite' })));
}
