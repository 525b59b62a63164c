// The shell's side of live collaboration: the panel is loaded on its first
// opening, sees the open document through its generation, and hands remote
// changes back to the editor in place. While a session runs, loads that would
// replace the document are refused (the lifecycle asks `collaborationActive`).
import type { CollaborationPanel, CollaborationPanelOptions } from '../../collaboration';
import { keyHash } from '../../render/key-hash';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { LifecycleHooks } from '../lifecycle/ports';
import type { PanelOpeners } from '../menu';
import { createPanelSlot, type PanelSlot } from '../panels';

/** What collaboration needs of the reading and editing controller. */
export interface CollaborationView {
  getMarkdown(): string;
  getSourceSelection(): { start: number; end: number } | null;
  /** Replaces the changed span of the text in place, keeping caret and focus. */
  replaceInPlace(markdown: string): Promise<unknown>;
  /** Keeps the user from changing the text while `reason` (the key of the words saying why) is given; changes given in code still go in. */
  setReadOnly(reason: string | null): void;
}

export interface CollaborationWiring {
  lifecycle: Pick<DocumentLifecycle, 'state' | 'documentGeneration' | 'getDocumentSnapshot' | 'isCurrentDocument' | 'acceptEditorMarkdown' | 'newDocument'>;
  view(): CollaborationView | null;
  hooks: LifecycleHooks;
  register(openers: Partial<PanelOpeners>): void;
  flash(text: string): void;
  message(key: string): string;
  /** On the desktop the page's security policy lets ws:// reach only these loopback names. */
  isDesktop: boolean;
  /** Loads the panel module; the collaboration folder by default. */
  load?: () => Promise<{ createCollaborationPanel(options: CollaborationPanelOptions): Promise<CollaborationPanel> }>;
}

/** The shared document's id: "document-" and the path's hash, or "untitled-" and this device's id. */
export function collaborationDocumentId(path: string | null, deviceId: string): string {
  return path ? `document-${keyHash(path)}` : `untitled-${deviceId}`;
}

/** A range of `text` given in UTF-16 offsets, counted in code points. */
export function selectionInCodePoints(text: string, range: { start: number; end: number } | null): { start: number; end: number } {
  if (!range) return { start: 0, end: 0 };
  const count = (offset: number) => Array.from(text.slice(0, Math.max(0, offset))).length;
  return { start: count(range.start), end: count(range.end) };
}

/** Registers `openCollaboration` and fills the document hooks that follow the session. */
export function installCollaboration(wiring: CollaborationWiring): PanelSlot<CollaborationPanel> {
  const { lifecycle, hooks } = wiring;
  const load = wiring.load ?? (() => import('../../collaboration'));
  // Set while a remote text goes into the editor: that change is the session's already.
  let applyingRemote = false;
  const currentText = () => wiring.view()?.getMarkdown() ?? lifecycle.state.markdown;

  async function onRemoteMarkdown(markdown: string): Promise<void> {
    const view = wiring.view();
    if (!view || markdown === view.getMarkdown()) return;
    const snapshot = lifecycle.getDocumentSnapshot();
    applyingRemote = true;
    try {
      await view.replaceInPlace(markdown);
      if (!lifecycle.isCurrentDocument(snapshot)) return;
      lifecycle.acceptEditorMarkdown(markdown);
    } finally {
      applyingRemote = false;
    }
    wiring.flash(wiring.message('workflow.sharedChangesReceived'));
  }

  const slot = createPanelSlot<CollaborationPanel>(async () => {
    const { createCollaborationPanel } = await load();
    return createCollaborationPanel({
      getMarkdown: currentText,
      getDocumentIdentity: () => lifecycle.documentGeneration,
      getSelection: () => selectionInCodePoints(currentText(), wiring.view()?.getSourceSelection() ?? null),
      getDocumentId: () => collaborationDocumentId(lifecycle.state.path, lifecycle.state.settings.deviceId ?? ''),
      onRemoteMarkdown,
      onStatus: (text, kind) => {
        if (kind === 'error') wiring.flash(text);
      },
      onReadOnlyChange: (reason) => wiring.view()?.setReadOnly(reason),
      // The desktop program has one window: no other tab of it could join a room.
      offerSameDevice: !wiring.isDesktop,
      // Joining over an open document: an untitled one takes its place first,
      // after the unsaved-changes question; superseded loads do not count.
      replaceWithUntitled: async () => (await lifecycle.newDocument()) && lifecycle.state.path === null && currentText() === '',
      ...(wiring.isDesktop ? { loopbackHosts: ['localhost', '127.0.0.1'] } : {}),
    });
  });
  hooks.collaborationActive = () => !!slot.current()?.getSession();
  hooks.pushLocalMarkdown = (markdown) => {
    if (!applyingRemote) slot.current()?.pushLocalMarkdown(markdown);
  };
  wiring.register({ openCollaboration: async () => (await slot.get()).open() });
  return slot;
}
