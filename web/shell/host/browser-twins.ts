// The browser edition's own implementations of host members for "web:/"
// paths and the Browser Library. They are supplied by the browser storage
// modules; the host object loads them on first use through a loader.
import type { HostResult } from './result';

export type ReadResult = HostResult<{ content: string; storage?: string; needsPermission?: boolean; permission?: string }>;

/** Every twin receives paths already passed through `normalizeWebPath`. */
export interface BrowserTwins {
  readFile(path: string): Promise<ReadResult>;
  readFileForStartup(path: string): Promise<ReadResult>;
  writeFile(path: string, text: string): Promise<HostResult<{ storage?: string }>>;
  fileVersion(path: string): Promise<{ modified: number; size: number }>;
  readFolder(folder: string): Promise<unknown>;
  searchWorkspace(folder: string, query: string, limit: number): Promise<unknown>;
  scanWorkspaceIndex(roots: string[]): Promise<unknown>;
  queryWorkspaceIndex(roots: string[], query: unknown, limit: number): Promise<unknown>;
  workspaceBacklinks(roots: string[], target: string, limit: number): Promise<unknown>;
  createWorkspaceFile(root: string, relativePath: string, contents: string, apply: boolean): Promise<unknown>;
  renameWorkspaceFile(root: string, sourceRelative: string, newName: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean): Promise<unknown>;
  moveWorkspaceFile(root: string, sourceRelative: string, destinationRelative: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean): Promise<unknown>;
  duplicateWorkspaceFile(root: string, sourceRelative: string, destinationRelative: string, apply: boolean): Promise<unknown>;
  trashWorkspaceFile(root: string, sourceRelative: string, apply: boolean): Promise<unknown>;
  materializeDailyNote(root: string, date: string, pathPattern: string, template: string, apply: boolean): Promise<unknown>;
  documentContentHash(path: string): Promise<string>;
  listDocumentVersions(path: string, limit: number): Promise<unknown>;
  readDocumentVersion(path: string, versionId: string): Promise<unknown>;
  restoreDocumentVersion(path: string, versionId: string, expectedCurrentSha256: string): Promise<unknown>;
  openBrowserLibrary(): Promise<string | null>;
  getBrowserLibraryStatus(): Promise<{ kind: string; durable: boolean }>;
  createBrowserDraft(name: string, text: string): Promise<{ path: string; storage: string }>;
  requestBrowserPersistence(): Promise<boolean>;
  /** Whether the browser was asked to keep the Library's files on this page, and its answer (waits for an answer on its way). */
  browserLastingStorage(): Promise<'unasked' | 'granted' | 'refused'>;
  reconnectBrowserFolder(path: string): Promise<HostResult>;
  forgetBrowserFile(path: string): Promise<HostResult<{ mode: string }>>;
  deleteBrowserPrivateFile(path: string): Promise<{ mode: string }>;
  downloadMarkdownCopy(name: string, text: string): Promise<HostResult<{ filename: string }>>;
}

export type BrowserTwinsLoader = () => Promise<BrowserTwins>;
