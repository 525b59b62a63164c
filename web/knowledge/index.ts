// Knowledge tools: the Library panel over the workspace index (notes, links,
// graph, board, bookmarks and the library's file tools), and the browser
// edition's own index. The panel's module loads on its first creation.
import type { KnowledgePanel, KnowledgePanelOptions } from './knowledge-tools';

export type { KnowledgePanel, KnowledgePanelOptions, KnowledgeApi, KnowledgeView, MutationRequest } from './knowledge-tools';
export type { KnowledgeQuery, SavedSearch } from './state';

/**
 * Loads the panel's module and creates the panel, closed. Its `saveSearch`
 * works without opening it; keep one panel per page, since two would
 * overwrite each other's stored state.
 */
export async function createKnowledgePanel(options: KnowledgePanelOptions): Promise<KnowledgePanel> {
  return (await import('./knowledge-tools')).createKnowledgePanel(options);
}

export type { BrowserKnowledgeIndex, BrowserQuery, CollectedFile } from './browser-knowledge';

/**
 * The browser edition's own index (build, query, backlinks), loaded on first
 * use: the host's twins of the workspace index members answer from it.
 */
export function loadBrowserKnowledge(): Promise<typeof import('./browser-knowledge')> {
  return import('./browser-knowledge');
}
