// The shell's side of the writing review: the panel is loaded on its first
// opening and reads the editor's text; a filler it applies is a single
// replacement, taken only while the document is still the analysed text.
import { ReadOnlyError } from '../../core';
import type { WritingPanel, WritingReplacement } from '../../writing';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { PanelOpeners } from '../menu';
import { closeOnDocumentLoad, createPanelSlot } from '../panels';

/** What the panel needs of the reading and editing controller. */
export interface EditorView {
  load(text: string): Promise<unknown>;
  getMarkdown(): string;
  revealSourceRange(start: number, end?: number): Promise<unknown>;
  /** The key of the words saying why the user may not change the text now, or null. */
  readonly readOnlyReason: string | null;
}

export interface WritingReviewOptions {
  lifecycle: Pick<DocumentLifecycle, 'getDocumentSnapshot' | 'isCurrentDocument' | 'acceptEditorMarkdown' | 'renderModeBadges' | 'requestMenuRefresh'>;
  view(): EditorView | null;
  register(openers: Partial<PanelOpeners>): void;
  /** Loads the panel module; the writing folder by default. */
  load?: () => Promise<{ createWritingPanel: typeof import('../../writing').createWritingPanel }>;
}

/** Reveals `range` in the editor and brings the mode badges and menu up to date. */
export async function revealInEditor(
  options: { lifecycle: Pick<DocumentLifecycle, 'renderModeBadges' | 'requestMenuRefresh'>; view(): Pick<EditorView, 'revealSourceRange'> | null },
  range: { start: number; end: number },
): Promise<void> {
  await options.view()?.revealSourceRange(range.start, range.end);
  options.lifecycle.renderModeBadges();
  options.lifecycle.requestMenuRefresh();
}

/**
 * Applies one replacement to the analysed text; false when the document
 * changed meanwhile. Rejects with a `ReadOnlyError` while the text is held read-only.
 */
export async function applyWritingReplacement(options: Pick<WritingReviewOptions, 'lifecycle' | 'view'>, change: WritingReplacement): Promise<boolean> {
  const view = options.view();
  const snapshot = options.lifecycle.getDocumentSnapshot();
  if (!view || snapshot.markdown !== change.before) return false;
  if (view.readOnlyReason) throw new ReadOnlyError(view.readOnlyReason);
  const next = change.before.slice(0, change.start) + change.replacement + change.before.slice(change.end);
  await view.load(next);
  if (!options.lifecycle.isCurrentDocument(snapshot)) return false;
  // The reader answers the shell's text until it takes this one, so the new text itself is taken.
  options.lifecycle.acceptEditorMarkdown(next);
  return true;
}

/** Registers `openWritingReview`; answers it. */
export function installWritingReview(options: WritingReviewOptions): () => Promise<void> {
  const load = options.load ?? (() => import('../../writing'));
  const slot = createPanelSlot<WritingPanel>(async () => {
    const { createWritingPanel } = await load();
    const panel = createWritingPanel({
      getMarkdown: () => options.view()?.getMarkdown() ?? options.lifecycle.getDocumentSnapshot().markdown,
      onReveal: (range) => revealInEditor(options, range),
      onApply: (change) => applyWritingReplacement(options, change),
    });
    closeOnDocumentLoad(() => panel.close());
    return panel;
  });
  const openWritingReview = async () => (await slot.get()).open();
  options.register({ openWritingReview });
  return openWritingReview;
}
