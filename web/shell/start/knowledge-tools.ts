// The knowledge tools panel as the application wires it: one panel for the
// page, created on its first use, over the host's workspace members.
import type { KnowledgeApi, KnowledgePanel, KnowledgeView, MutationRequest } from '../../knowledge';
import { lookupMessage } from '../../i18n';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import type { PanelOpeners } from '../menu';
import { createPanelSlot, type PanelSlot } from '../panels';

export interface KnowledgeToolsDependencies {
  host: ShellHost;
  lifecycle: DocumentLifecycle;
  /** The folder the file sidebar shows, if any. */
  sidebarFolder: () => string | null | undefined;
  /** Stores settings the user changed. */
  saveSettings: (partial: { libraryRoots: string[] }) => Promise<void>;
  register: (openers: Partial<PanelOpeners>) => void;
}

const WORKSPACE_MEMBERS = [
  'scanWorkspaceIndex',
  'queryWorkspaceIndex',
  'workspaceBacklinks',
  'createWorkspaceFile',
  'renameWorkspaceFile',
  'moveWorkspaceFile',
  'duplicateWorkspaceFile',
  'trashWorkspaceFile',
  'materializeDailyNote',
] as const;

/** The host members the panel calls, each passing its arguments through; `chooseRoot` is the folder dialog. */
export function knowledgeApi(host: ShellHost): KnowledgeApi {
  const api: Record<string, unknown> = {};
  for (const member of WORKSPACE_MEMBERS) {
    const method = host[member] as ((...args: unknown[]) => Promise<unknown>) | undefined;
    if (typeof method === 'function') api[member] = (...args: unknown[]) => method.apply(host, args);
  }
  if (typeof host.openFolderDialog === 'function') api.chooseRoot = () => host.openFolderDialog!();
  return api as KnowledgeApi;
}

/**
 * Applies a change of the Library's tools unless it would move unsaved work:
 * the open document, when dirty, is refused. An applied change to the open
 * document replaces it: an empty untitled one after the trash, else the moved file.
 */
export async function gateKnowledgeMutation(lifecycle: DocumentLifecycle, request: MutationRequest): Promise<unknown> {
  const openPath = lifecycle.state.path;
  const source = (request.preview as { sourcePath?: string } | null)?.sourcePath;
  const concernsOpen = Boolean(openPath && source && source === openPath);
  if (concernsOpen && lifecycle.state.dirty) throw new Error(lookupMessage('workflow.saveBeforeMove'));
  const result = (await request.apply()) as { applied?: boolean; sourcePath?: string; destinationPath?: string } | null;
  if (result?.applied && openPath && result.sourcePath === openPath) {
    if (request.operation === 'archive') await lifecycle.loadDocument('', null);
    else if (result.destinationPath) await lifecycle.openDocument(result.destinationPath);
  }
  return result;
}

/** The folders whose notes the knowledge tools see: the Library's, else the one the file sidebar shows. */
export function knowledgeRoots(lifecycle: DocumentLifecycle, sidebarFolder: () => string | null | undefined): string[] {
  const roots = lifecycle.state.settings.libraryRoots ?? [];
  if (roots.length) return roots;
  const folder = sidebarFolder();
  return folder ? [folder] : [];
}

/** Creates the panel's slot and registers `openKnowledge`; answers the slot, so other parts reach the same panel. */
export function installKnowledgeTools({ host, lifecycle, sidebarFolder, saveSettings, register }: KnowledgeToolsDependencies): PanelSlot<KnowledgePanel> {
  const state = lifecycle.state;
  const slot = createPanelSlot(async () => {
    const { createKnowledgePanel } = await import('../../knowledge');
    return createKnowledgePanel({
      getRoots: () => knowledgeRoots(lifecycle, sidebarFolder),
      getCurrentPath: () => state.path,
      api: knowledgeApi(host),
      onOpenFile: (path) => lifecycle.openDocument(path),
      onRootsChange: async (roots) => {
        state.settings = { ...state.settings, libraryRoots: roots };
        await saveSettings({ libraryRoots: roots });
      },
      onRequestMutation: (request) => gateKnowledgeMutation(lifecycle, request),
    });
  });
  register({ openKnowledge: async (view: KnowledgeView = 'notes') => (await slot.get()).open({ view }) });
  return slot;
}
