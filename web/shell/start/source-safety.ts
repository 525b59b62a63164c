// The source-safety panel's place in the shell: created on its first opening
// through one shared slot, closed on every document load, and given the host's
// history and Git members, the open document and the private-folder chooser.
import { lookupMessage } from '../../i18n';
import type { TrustPanel, TrustPanelOptions } from '../../trust';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import type { LifecycleHooks } from '../lifecycle/ports';
import type { PanelOpeners, SourceSafetyView } from '../menu';
import { closeOnDocumentLoad, createPanelSlot } from '../panels';

export interface SourceSafetyWiring {
  host: ShellHost;
  lifecycle: Pick<DocumentLifecycle, 'state' | 'getDocumentSnapshot' | 'loadHistoryVersion'>;
  hooks: LifecycleHooks;
  register(openers: Partial<PanelOpeners>): void;
  flash(text: string): void;
}

/** The options of the panel; the restore is refused while a collaboration runs. */
export function sourceSafetyOptions({ host, lifecycle, hooks, flash }: Omit<SourceSafetyWiring, 'register'>): TrustPanelOptions {
  return {
    api: {
      documentContentHash: (path) => host.documentContentHash(path),
      listDocumentVersions: (path, limit) => host.listDocumentVersions(path, limit) as ReturnType<NonNullable<TrustPanelOptions['api']['listDocumentVersions']>>,
      readDocumentVersion: (path, id) => host.readDocumentVersion(path, id) as ReturnType<NonNullable<TrustPanelOptions['api']['readDocumentVersion']>>,
      async restoreDocumentVersion(path, id, expected) {
        if (hooks.collaborationActive?.()) throw new Error(lookupMessage('workflow.stopCollaborationRestore'));
        return host.restoreDocumentVersion(path, id, expected);
      },
      gitFileAwareness: (path) => host.gitFileAwareness(path),
      gitFileHistory: (path, limit) => host.gitFileHistory(path, limit),
    },
    getPath: () => lifecycle.state.path ?? '',
    getMarkdown: () => lifecycle.getDocumentSnapshot().markdown,
    getDocumentSnapshot: () => lifecycle.getDocumentSnapshot(),
    onLoadVersion: (text, details) => lifecycle.loadHistoryVersion(text, details),
    onStatus: (text) => flash(text),
    onRequestMutation: (_kind, action) => action(),
    choosePrivateSyncFolder: host.choosePrivateSyncFolder,
    get deviceId() {
      return lifecycle.state.settings.deviceId || undefined;
    },
  };
}

/** Adds `openSourceSafety` to the panel openers. */
export function installSourceSafety(wiring: SourceSafetyWiring): void {
  const slot = createPanelSlot<TrustPanel>(async () => {
    const { createTrustPanel } = await import('../../trust');
    const panel = await createTrustPanel(sourceSafetyOptions(wiring));
    closeOnDocumentLoad(() => panel.close());
    return panel;
  });
  wiring.register({
    openSourceSafety: async (view: SourceSafetyView) => (await slot.get()).open(view),
  });
}
