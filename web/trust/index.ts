// Source safety: the source-safety panel and the private encrypted folder.
export { createTrustPanel, type TrustPanel, type TrustTab } from './panel/trust-panel';
export type { TrustPanelOptions, TrustApi, LoadVersionDetails, HistoryVersionSummary, DocumentSnapshotLike, StatusKind } from './panel/context';
export { registerTrustCatalog } from './trust-catalog';
export {
  initializePrivateFolder,
  openPrivateFolder,
  createMemoryFolderIO,
  nativeSyncFolderAdapter,
  browserSyncFolderAdapter,
  PRIVATE_SYNC_LIMITS,
  PrivateSyncError,
  SyncConflictError,
  type FolderIO,
  type NativeFileService,
  type FolderHandleLike,
  type FileHandleLike,
} from './private-folder';
