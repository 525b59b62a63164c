// The browser edition's save indicator: the sidebar's save state and the
// status bar's save button, drawn from one description.

export interface BrowserSaveFacts {
  saving: boolean;
  dirty: boolean;
  path: string | null;
  /** Untitled, or kept in the Browser Library. */
  privateDocument: boolean;
  storage: string;
  error: string;
}

export type BrowserSaveStateName = 'error' | 'saving' | 'dirty' | 'saved' | 'new';

export interface BrowserSaveIndicator {
  state: BrowserSaveStateName;
  /** Message keys of the tooltip and the accessible label. */
  tooltip: string;
  label: string;
  /** The status bar's button: its message key, or null when it is hidden. */
  statusText: string | null;
}

/** Which state, tooltip, label and status button a browser document's save situation shows. */
export function describeBrowserSave(facts: BrowserSaveFacts): BrowserSaveIndicator {
  const state: BrowserSaveStateName = facts.error ? 'error' : facts.saving ? 'saving' : facts.dirty ? 'dirty' : facts.path ? 'saved' : 'new';
  const tooltip = facts.privateDocument
    ? facts.storage === 'memory'
      ? 'save.tipTemporary'
      : 'save.tipPrivate'
    : facts.dirty
      ? 'save.tipDirtyFile'
      : 'save.tipCleanFile';
  const statusText = facts.error
    ? 'save.failedRetry'
    : facts.saving
      ? 'save.saving'
      : facts.dirty && !facts.privateDocument
        ? 'save.changes'
        : null;
  return { state, tooltip, label: facts.privateDocument ? 'save.labelPrivate' : 'save.tipDirtyFile', statusText };
}
