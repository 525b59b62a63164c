// The private encrypted folder: documents kept end-to-end encrypted as
// immutable revisions in a folder the user chose, compared by hand.
export { initializePrivateFolder, openPrivateFolder } from './folder';
export { createMemoryFolderIO, type MemoryFolderIO } from './memory-io';
export { PRIVATE_SYNC_LIMITS } from './limits';
export { PrivateSyncError, SyncConflictError, type PrivateSyncCode } from './errors';
export type { FolderIO } from './folder-io';
export type { PrivateFolderSession, DocumentRecord, ConflictEntry, ListedDocument, WriteResult } from './session';
export { MANIFEST_PATH } from './manifest';
export { nativeSyncFolderAdapter, type NativeFileService } from './adapters/native';
export { browserSyncFolderAdapter, type BrowserAdapterOptions, type FolderHandleLike, type FileHandleLike } from './adapters/browser';
