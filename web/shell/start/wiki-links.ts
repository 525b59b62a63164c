// Clicked wiki links as the application wires them: notes are looked up in
// the workspace index of the knowledge tools' folders and opened through the
// document opener; a link that names no note is said in the status bar.
import { lookupMessage } from '../../i18n';
import type { WikiNoteEntry } from '../../render/wiki-target';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import { installWikiLinkOpener } from '../lifecycle/wiki-link-opener';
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

export function installWikiLinks({ host, lifecycle, sidebarFolder, flash }: WikiLinkDependencies): void {
  installWikiLinkOpener({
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
  });
}
