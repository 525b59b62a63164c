// The shell's side of the assistant: the panel is loaded on its first
// opening, reads the open document through `getContext`, and hands back a
// proposal that reaches the document only through the change review and
// only while the document is still the one the proposal was made for.
import type { AssistantHost, AssistantProposal, AIPanel, AIPanelOptions } from '../../assistant';
import { LOCAL_AI_DOWNLOAD_URL } from '../host/external-pages';
import { documentChanged, sameDocument, type DocumentIdentity } from '../document/document-state';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { LifecycleHooks, ShowReview } from '../lifecycle/ports';
import type { AppSettings } from '../settings/settings-store';
import type { PanelOpeners } from '../menu';
import { closeOnDocumentLoad, createPanelSlot } from '../panels';
import { proposalReview, type ProposalView } from './proposal-review';

export interface AssistantShellOptions {
  lifecycle: Pick<DocumentLifecycle, 'state' | 'getDocumentSnapshot' | 'isCurrentDocument' | 'acceptEditorMarkdown'>;
  view(): ProposalView | null;
  hooks: LifecycleHooks;
  showReview: ShowReview;
  message(key: string): string;
  flash(text: string): void;
  saveSettings(partial: Partial<AppSettings>): Promise<void>;
  openWritingReview(): unknown;
  register(openers: Partial<PanelOpeners>): void;
  /** `aiFetch` and the local-runtime members. */
  host: AssistantHost;
  /** Loads the panel module; the assistant folder by default. */
  load?: () => Promise<{ createAIPanel(options: AIPanelOptions): AIPanel }>;
}

/**
 * Applies an accepted proposal: false unless the user accepts its review and
 * the document stayed the one it was made for through every wait.
 */
export async function acceptAssistantProposal(options: AssistantShellOptions, proposal: AssistantProposal): Promise<boolean> {
  const { lifecycle, hooks } = options;
  const snapshot = lifecycle.getDocumentSnapshot();
  if (!sameDocument(proposal.documentIdentity, snapshot)) return false;
  const changed = () => documentChanged(snapshot, lifecycle.getDocumentSnapshot());
  const refuse = () => {
    options.flash(options.message('workflow.assistantDocumentChanged'));
    return false;
  };
  await hooks.recordHumanEdits?.();
  const view = options.view();
  if (!view) return false;
  if (view.readOnlyReason) {
    options.flash(options.message(view.readOnlyReason));
    return false;
  }
  if (view.getMarkdown() !== proposal.before || changed()) return refuse();
  const answer = await options.showReview(
    proposal.before,
    proposal.candidate,
    proposalReview(options.message, {
      title: options.message('workflow.reviewSuggestion'),
      proposalLabel: options.message('workflow.suggestion'),
      acceptLabel: options.message('workflow.acceptSuggestion'),
    }),
  );
  if (answer !== 'accept') return false;
  if (changed()) return refuse();
  // The authorship ledger, where the shell keeps one: extended now, stored once the text is applied.
  const storeAuthorship = hooks.recordAssistantAuthorship ? await hooks.recordAssistantAuthorship(proposal) : null;
  if (changed()) return refuse();
  lifecycle.state.applyingAssistantChange = true;
  try {
    await view.load(proposal.candidate);
    if (!lifecycle.isCurrentDocument(snapshot)) return false;
    lifecycle.acceptEditorMarkdown(proposal.candidate);
  } finally {
    lifecycle.state.applyingAssistantChange = false;
  }
  // An editor that normalised the suggestion shows other text; that difference is the user's.
  const shown = view.getMarkdown();
  if (shown !== proposal.candidate) lifecycle.acceptEditorMarkdown(shown);
  storeAuthorship?.();
  options.flash(options.message(storeAuthorship ? 'workflow.suggestionAcceptedRecorded' : 'workflow.suggestionAccepted'));
  return true;
}

/** Registers `openAssistant`; answers it. */
export function installAssistant(options: AssistantShellOptions): () => Promise<void> {
  const load = options.load ?? (() => import('../../assistant'));
  const { lifecycle } = options;
  const slot = createPanelSlot<AIPanel>(async () => {
    const { createAIPanel } = await load();
    const panel = createAIPanel({
      getContext: () => {
        const snapshot = lifecycle.getDocumentSnapshot();
        const identity: DocumentIdentity = { generation: snapshot.generation, path: snapshot.path };
        return { markdown: snapshot.markdown, selection: options.view()?.getSourceSelection() ?? null, documentIdentity: identity };
      },
      onProposal: (proposal) => acceptAssistantProposal(options, proposal),
      // The older `aiProvider` setting is read, never written.
      initialProvider: () => lifecycle.state.settings.assistantPreferences ?? lifecycle.state.settings.aiProvider,
      onProviderChange: (preferences) => {
        lifecycle.state.settings = { ...lifecycle.state.settings, assistantPreferences: preferences };
        return options.saveSettings({ assistantPreferences: preferences });
      },
      onOpenWritingReview: () => options.openWritingReview(),
      host: options.host,
      localDownloadHost: new URL(LOCAL_AI_DOWNLOAD_URL).hostname,
    });
    closeOnDocumentLoad(() => panel.close());
    return panel;
  });
  const openAssistant = async () => (await slot.get()).open();
  options.register({ openAssistant });
  return openAssistant;
}
