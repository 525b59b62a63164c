// The file sidebar: the open folder's tree, the open document's outline and
// a full-text search of the folder, for the desktop and the browser edition.

export {
  /**
   * Binds the sidebar to the entry page's elements (all of `SIDEBAR_ELEMENT_IDS`
   * must exist, else it throws naming the missing one) and returns its operations.
   * The disk is read through `options.host`, by default `window.brindlemar`.
   * Call once after start-up; the sidebar lives as long as the page.
   */
  createSidebar,
  type Sidebar,
  type SidebarOptions,
  type SidebarHost,
  type OpenFileLocation,
} from './sidebar';

/** The ids of the page elements the sidebar drives. */
export { SIDEBAR_ELEMENT_IDS } from './sidebar-elements';

export {
  /** `path` relative to `root` ("/w/" and "/w" alike), or null when it is not below it. */
  selectedRelativePath,
  /** How the browser edition removes a document: "delete-private", "trash" or "forget". */
  type RemovalMode,
} from './library-paths';

export {
  /** The location `onOpenFile` receives for a clicked search hit: line (at least 1), query, snippet and a sound range only. */
  searchResultLocation,
  type SearchHit,
  type SearchLocation,
} from './search-location';

export {
  /**
   * Where a browser document lives, as bold and plain runs of a catalog text:
   * imported copy, Browser Library (temporary for storage kind "memory"),
   * chosen file, chosen folder, else a new private draft.
   */
  browserStorageCopy,
  type RichText,
  type RichSegment,
} from './storage-copy';

/** The text of the browser's new-document button for a folder: "New file in this folder" for a chosen folder, else "New private draft". */
export { browserNewFileLabel } from './new-file-label';

export type { TreeNode } from './tree-view';
export type { SidebarTab } from './sidebar-tabs';
