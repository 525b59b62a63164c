// The shell's side of extensions: the panel is loaded on its first opening;
// an extension's action receives the open document (its text only with the
// "file.read" permission), and a text it hands back reaches the document only
// through the change review, while the document is still the one it was
// computed from.
import { baseName } from '../../core';
import type { ExtensionsPanel, ExtensionsPanelOptions, PluginRegistration } from '../../extensions';
import type { Choice, ChoiceModalOptions } from '../choice-modal/choice-modal';
import { documentChanged } from '../document/document-state';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShowReview } from '../lifecycle/ports';
import type { PanelOpeners } from '../menu';
import { createPanelSlot } from '../panels';
import { createExtensionRequests, type ExtensionFileHost } from './extension-requests';
import { proposalReview, type ProposalView } from './proposal-review';

const RESULT_LIMIT = 2_000_000;
const FLASH_LIMIT = 180;

export interface ExtensionsShellOptions {
  lifecycle: Pick<DocumentLifecycle, 'getDocumentSnapshot' | 'isCurrentDocument' | 'acceptEditorMarkdown'>;
  view(): ProposalView | null;
  host: ExtensionFileHost;
  showReview: ShowReview;
  showChoice(options: ChoiceModalOptions): Promise<Choice>;
  message(key: string, values?: Record<string, string>): string;
  flash(text: string): void;
  register(openers: Partial<PanelOpeners>): void;
  /** The page's fetch by default. */
  fetch?: typeof fetch;
  /** Loads the panel module; the extensions folder by default. */
  load?: () => Promise<{ createExtensionsPanel(options: ExtensionsPanelOptions): ExtensionsPanel }>;
}

/** The document an action receives. */
export interface InvocationPayload {
  document: { name: string; generation: number; markdown?: string; selection?: { start: number; end: number } | null; unsaved: boolean };
}

/** The open document for an action of `pluginId`; its text and selection only with "file.read". */
export function invocationPayload(options: ExtensionsShellOptions, mayRead: boolean): InvocationPayload {
  const snapshot = options.lifecycle.getDocumentSnapshot();
  const name = snapshot.path ? baseName(snapshot.path) : `${options.message('document.untitled')}.md`;
  const document: InvocationPayload['document'] = { name, generation: snapshot.generation, unsaved: snapshot.dirty };
  if (mayRead) {
    const view = options.view();
    document.markdown = view?.getMarkdown() ?? snapshot.markdown;
    document.selection = view?.getSourceSelection() ?? null;
  }
  return { document };
}

/**
 * Applies what an action answered: a message is flashed; a Markdown text is
 * shown in the change review against the current text and loaded only when
 * accepted while the document is unchanged. Fails on an oversized text.
 */
export async function applyInvocationResult(options: ExtensionsShellOptions, result: unknown, registration: Pick<PluginRegistration, 'title'>, payload: InvocationPayload): Promise<void> {
  const answer = (result && typeof result === 'object' ? result : {}) as { markdown?: unknown; message?: unknown };
  if (typeof answer.markdown !== 'string') {
    if (typeof answer.message === 'string' && answer.message) options.flash([...answer.message].slice(0, FLASH_LIMIT).join(''));
    return;
  }
  const markdown = answer.markdown;
  if (markdown.length > RESULT_LIMIT) throw new Error(options.message('workflow.extensionResultLarge'));
  const { lifecycle } = options;
  const refuse = () => options.flash(options.message('workflow.extensionChanged'));
  const view = options.view();
  const snapshot = lifecycle.getDocumentSnapshot();
  const current = view?.getMarkdown() ?? snapshot.markdown;
  const sent = payload.document.markdown;
  if (!view || payload.document.generation !== snapshot.generation || (typeof sent === 'string' && sent !== current)) return refuse();
  if (view.readOnlyReason) return options.flash(options.message(view.readOnlyReason));
  const choice = await options.showReview(
    current,
    markdown,
    proposalReview(options.message, {
      title: options.message('workflow.extensionTitle', { name: registration.title }),
      proposalLabel: options.message('workflow.extensionResult'),
      acceptLabel: options.message('workflow.acceptChanges'),
    }),
  );
  if (choice !== 'accept') return;
  if (documentChanged({ ...snapshot, markdown: current }, { ...lifecycle.getDocumentSnapshot(), markdown: view.getMarkdown() })) return refuse();
  await view.load(markdown);
  // The reader answers the shell's text until it takes this one, so the result itself is taken.
  if (lifecycle.isCurrentDocument(snapshot)) lifecycle.acceptEditorMarkdown(markdown);
}

/** Registers `openExtensions`; answers it. */
export function installExtensions(options: ExtensionsShellOptions): () => Promise<void> {
  const load = options.load ?? (() => import('../../extensions'));
  const requestHandlers = createExtensionRequests(options);
  const slot = createPanelSlot<ExtensionsPanel>(async () => {
    const { createExtensionsPanel } = await load();
    const panel: ExtensionsPanel = createExtensionsPanel({
      requestHandlers,
      getInvocationPayload: (registration) => invocationPayload(options, panel.getHost()?.hasGrant(registration.pluginId, 'file.read') ?? false),
      onInvocationResult: (result, registration, payload) => applyInvocationResult(options, result, registration, payload as InvocationPayload),
      onStatus: (text, kind) => {
        if (kind === 'error') options.flash(text);
      },
      showChoice: (question) => options.showChoice(question),
    });
    return panel;
  });
  const openExtensions = async () => (await slot.get()).open();
  options.register({ openExtensions });
  return openExtensions;
}
