// What an assistant suggestion and an extension's result share on their way
// into the open document: the controller they read and load through, and the
// change review that shows the proposed text against the current source.
import type { ReviewOptions } from '../lifecycle/ports';

/** What a proposal needs of the reading and editing controller. */
export interface ProposalView {
  load(text: string): Promise<unknown>;
  getMarkdown(): string;
  getSourceSelection(): { start: number; end: number } | null;
  /** The key of the words saying why the user may not change the text now (a collaborator's role), or null. */
  readonly readOnlyReason: string | null;
}

/** The review of a text proposed in place of the current source, rejected or accepted. */
export function proposalReview(message: (key: string) => string, texts: { title: string; proposalLabel: string; acceptLabel: string }): ReviewOptions {
  return {
    title: texts.title,
    detail: message('workflow.acceptDetail'),
    baselineLabel: message('workflow.currentSource'),
    currentLabel: texts.proposalLabel,
    actions: [
      { id: 'reject', label: message('workflow.reject') },
      { id: 'accept', label: texts.acceptLabel, primary: true },
    ],
  };
}
