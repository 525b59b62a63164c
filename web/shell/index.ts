// The application shell's shared building blocks, for every area of the interface.
// The host object itself is installed by the entry module (host/install.ts) and
// reached as `window.brindlemar`.

/** Settings store and the settings changes several areas make. */
export {
  createSettingsStore,
  safeStorage,
  withLibraryRoot,
  withRecentFile,
  ensureDeviceId,
  DEFAULT_SETTINGS,
  SETTINGS_KEY,
  LEGACY_SETTINGS_KEY,
  type AppSettings,
  type TypographySettings,
  type SettingsStore,
} from './settings/settings-store';

/** The host object's type and factory (tests and print windows build their own). */
export { createHostApi, type HostApi, type HostDependencies } from './host/host-api';
export type { BrowserTwins } from './host/browser-twins';
export { errorText, type HostResult } from './host/result';

/** The open document's state and saves. */
export {
  documentChanged,
  sameDocument,
  savedAndClean,
  loadedDocumentState,
  renameOutcome,
  type DocumentIdentity,
  type DocumentSnapshot,
  type DiskVersion,
} from './document/document-state';
export { createSaveCoordinator, type SaveCoordinator, type SaveOutcome, type PersistResult } from './document/save-coordinator';
export { temporaryDocuments, type TemporaryDocuments } from './document/temporary-documents';
export { markdownRenameName, type RenameCheck } from './document/browser-draft';
export { migrateStoredDocumentValue } from './document/document-metadata';

/** The browser edition's save coordinator with the draft naming helpers, loaded only there. */
export const loadBrowserSaveCoordinator = () => import('./document/browser-save-coordinator');

/** The one alert dialog: resolves "save", "discard" or "cancel". */
export { showChoiceModal, type Choice, type ChoiceModalOptions } from './choice-modal/choice-modal';
