// The entry page's elements that the sidebar drives, found by id.

/** Every id the sidebar binds to; the page must hold all of them. */
export const SIDEBAR_ELEMENT_IDS = [
  'sidebar', 'sidebar-tabs', 'tab-files', 'tab-outline', 'tab-search', 'panel-files', 'panel-outline', 'panel-search',
  'file-tree', 'outline', 'workspace-search', 'workspace-search-meta', 'workspace-search-results',
  'btn-open-folder', 'btn-new-file', 'btn-refresh', 'native-file-actions', 'btn-rename-file', 'btn-trash-file',
  'sidebar-add', 'sidebar-add-menu', 'browser-file-tools', 'browser-open-markdown', 'browser-new-markdown',
  'browser-rename-markdown', 'browser-show-library', 'browser-storage-location', 'browser-storage-notice', 'browser-reconnect-folder',
  'btn-sidebar', 'sidebar-close', 'sidebar-backdrop', 'sidebar-resize', 'sidebar-body',
] as const;

type SidebarElementId = (typeof SIDEBAR_ELEMENT_IDS)[number];

const camel = (id: string) => id.replace(/-([a-z])/g, (_, letter: string) => letter.toUpperCase());

type CamelCase<S extends string> = S extends `${infer Head}-${infer Tail}` ? `${Head}${Capitalize<CamelCase<Tail>>}` : S;

/** The bound elements by camel-cased id (`btn-open-folder` → `btnOpenFolder`). */
export type SidebarElements = { readonly [Id in SidebarElementId as CamelCase<Id>]: HTMLElement } & {
  readonly workspaceSearch: HTMLInputElement;
};

/** Finds every sidebar element in `root`; throws naming the first missing id. */
export function findSidebarElements(root: Document): SidebarElements {
  const found: Record<string, HTMLElement> = {};
  for (const id of SIDEBAR_ELEMENT_IDS) {
    const element = root.getElementById(id);
    if (!element) throw new Error(`The page lacks the sidebar element #${id}`);
    found[camel(id)] = element;
  }
  if (!(found.workspaceSearch instanceof HTMLInputElement)) throw new Error('#workspace-search must be an input');
  return found as unknown as SidebarElements;
}

/** Elements outside the sidebar that the overlay makes inert while it is open (those the page has). */
export const OVERLAY_INERT_IDS = ['btn-sidebar', 'browser-brand', 'btn-commands', 'title-text', 'browser-full-app', 'editor-wrap', 'statusbar'];
