// Clicked wiki links as the application wires them: notes are looked up in
// the workspace index of the knowledge tools' folders and opened through the
// document opener; a link that names no note is said in the status bar.
import { lookupMessage } from '../../i18n';
import type { WikiNoteEntry } from '../../render/wiki-target';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import { installWikiLinkOpener, openWikiLink, type WikiLinkOpenerDependencies } from '../lifecycle/wiki-link-opener';
import { parentPath } from '../../core/paths';
import { readWikiAppAddress, withoutWikiAppLink } from '../../render/wiki-app-address';
import { knowledgeRoots } from './knowledge-tools';

export interface WikiLinkDependencies {
  host: ShellHost;
  lifecycle: DocumentLifecycle;
  sidebarFolder: () => string | null | undefined;
  flash: (text: string) => void;
}

/** The notes of an index answer; entries without a path are left out. */
function notesOf(answer: unknown): WikiNoteEntry[] {
  const documents = (answer as { documents?: unknown } | null)?.documents;
  if (!Array.isArray(documents)) return [];
  return documents.filter(
    (document): document is WikiNoteEntry => typeof document?.path === 'string' && document.path !== '' && typeof document.relativePath === 'string',
  );
}

/** How the app finds and opens the note a wiki link names, from the open document. */
function openerDependencies({ host, lifecycle, sidebarFolder, flash }: WikiLinkDependencies): WikiLinkOpenerDependencies {
  return {
    currentPath: () => lifecycle.state.path,
    roots: () => knowledgeRoots(lifecycle, sidebarFolder),
    exists: async (path) => (await host.fileVersion(path)).ok,
    async queryNotes(roots, text) {
      const answer = await host.queryWorkspaceIndex(roots, { text }, 2000);
      return { documents: notesOf(answer), truncated: (answer as { truncated?: unknown } | null)?.truncated === true };
    },
    scanNotes: async (roots) => notesOf(await host.scanWorkspaceIndex(roots)),
    open: (path, target) => lifecycle.openDocument(path, target),
    notFound: (name) => flash(lookupMessage('workflow.noNoteNamed', { name })),
  };
}

export function installWikiLinks(dependencies: WikiLinkDependencies): void {
  installWikiLinkOpener(openerDependencies(dependencies));
}

/**
 * The folders a link found at start-up is looked up in: the knowledge tools'
 * folders, else (before the sidebar shows one) the top folder of the browser
 * storage the linking document lives in, or that document's folder.
 */
function startRoots(roots: string[], from: string | null): string[] {
  if (roots.length || !from) return roots;
  const top = /^web:\/[^/]+/.exec(from)?.[0];
  const folder = top ?? parentPath(from);
  return folder ? [folder] : [];
}

/**
 * Opens the note the page's address names (a wiki link opened in a new tab),
 * as a click in the linking document would; true when it opened. A name no
 * note has is said, and start-up shows its usual first document.
 */
export async function openAddressedWikiLink(search: string, dependencies: WikiLinkDependencies): Promise<boolean> {
  const link = readWikiAppAddress(search);
  if (!link) return false;
  const deps = openerDependencies(dependencies);
  let opened = false;
  await openWikiLink(link.target, {
    ...deps,
    currentPath: () => link.from,
    roots: () => startRoots(deps.roots(), link.from),
    open: async (path, target) => (opened = (await deps.open(path, target)) === true),
  });
  return opened;
}

/** The page address's query; the wiki link it names (if any) is then removed from the address, so a later reload shows the app's own document. */
export function forgetWikiAddress(page: Pick<Window, 'location' | 'history'> = window): string {
  const search = page.location.search;
  if (!readWikiAppAddress(search)) return search;
  const url = new URL(page.location.href);
  url.search = withoutWikiAppLink(search);
  page.history.replaceState(page.history.state, '', url.href);
  return search;
}
