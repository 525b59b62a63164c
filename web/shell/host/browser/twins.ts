// The browser edition's host members for "web:/" paths and the Browser
// Library, assembled over one page-wide storage.
import type { BrowserTwins } from '../browser-twins';
import type { SettingsStore } from '../../settings/settings-store';
import { sha256Hex } from './content-hash';
import { collectBrowserIndexDocuments, type BrowserIndexDocument } from './index-documents';
import { createLibraryMembers } from './library-members';
import { createBrowserStorage, type BrowserStorage, type BrowserStorageEnvironment } from './storage';
import { createTreeReader } from './tree';
import { createVersionHistory } from './version-history';
import { createWorkspaceOperations } from './workspace-operations';

/** The knowledge tools' index over browser documents. */
export interface BrowserKnowledge {
  buildBrowserKnowledgeIndex(documents: BrowserIndexDocument[], roots: string[]): unknown;
  queryBrowserKnowledgeIndex(index: unknown, query: unknown, limit: number): unknown;
  backlinksInBrowserIndex(index: unknown, target: string, limit: number): unknown;
}

export interface BrowserTwinOptions {
  /** Loads the knowledge tools' browser index on first use. */
  loadKnowledge?: () => Promise<BrowserKnowledge>;
  download?: (blob: Blob, filename: string) => void;
}

const noKnowledge = () => Promise.reject(new Error('The knowledge index of browser folders is not available yet'));

export function createBrowserTwins(storage: BrowserStorage, options: BrowserTwinOptions = {}) {
  const tree = createTreeReader(storage);
  const operations = createWorkspaceOperations(storage, tree);
  const history = createVersionHistory(storage);
  const library = createLibraryMembers(storage, { snapshot: history.snapshotBrowserVersion, download: options.download });
  let knowledge: Promise<BrowserKnowledge> | undefined;
  const index = async (roots: string[]) => {
    const collected = await collectBrowserIndexDocuments(roots, tree);
    knowledge ??= (options.loadKnowledge ?? noKnowledge)().catch((error) => {
      knowledge = undefined;
      throw error;
    });
    const tools = await knowledge;
    return { tools, index: await tools.buildBrowserKnowledgeIndex(collected.documents, collected.roots) };
  };

  return {
    storage,
    ...library,
    readFolder: tree.readBrowserTree,
    searchWorkspace: tree.searchBrowserFolder,
    scanWorkspaceIndex: async (roots) => (await index(roots)).index,
    async queryWorkspaceIndex(roots, query, limit) {
      const { tools, index: built } = await index(roots);
      return tools.queryBrowserKnowledgeIndex(built, query, limit);
    },
    async workspaceBacklinks(roots, target, limit) {
      const { tools, index: built } = await index(roots);
      return tools.backlinksInBrowserIndex(built, target, limit);
    },
    createWorkspaceFile: (root, relativePath, contents, apply) => operations.createBrowserWorkspaceFile(root, relativePath, contents, apply),
    renameWorkspaceFile: (root, source, newName, apply, rewriteLinks, planLinks) =>
      operations.runBrowserFileOperation('rename', root, source, newName, apply, rewriteLinks, planLinks),
    moveWorkspaceFile: (root, source, destination, apply, rewriteLinks, planLinks) =>
      operations.runBrowserFileOperation('move', root, source, destination, apply, rewriteLinks, planLinks),
    duplicateWorkspaceFile: (root, source, destination, apply) =>
      operations.runBrowserFileOperation('duplicate', root, source, destination, apply, false, false),
    trashWorkspaceFile: (root, source, apply) => operations.runBrowserFileOperation('trash', root, source, '', apply, false, false),
    materializeDailyNote: (root, date, pathPattern, template, apply) =>
      operations.materializeBrowserDailyNote(root, date, pathPattern, template, apply),
    async documentContentHash(path) {
      const read = await library.readFile(path);
      if (!read.ok) throw new Error(read.error);
      return sha256Hex(read.content);
    },
    listDocumentVersions: history.listBrowserVersions,
    readDocumentVersion: history.readBrowserVersion,
    restoreDocumentVersion: history.restoreBrowserVersion,
  } satisfies BrowserTwins & { storage: BrowserStorage };
}

export type PageBrowserTwins = ReturnType<typeof createBrowserTwins>;
let pageTwins: PageBrowserTwins | undefined;

/** The page's one set of twins over the browser's own storage. */
export function pageBrowserTwins(settings: SettingsStore): PageBrowserTwins {
  const env: BrowserStorageEnvironment = {
    settings,
    indexedDB: globalThis.indexedDB,
    storageManager: navigator.storage,
    crypto: globalThis.crypto,
  };
  pageTwins ??= createBrowserTwins(createBrowserStorage(env), { loadKnowledge: async () => (await import('../../../knowledge')).loadBrowserKnowledge() });
  return pageTwins;
}
