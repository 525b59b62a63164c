// The Tools view's building blocks: a note's path inside a chosen folder, the
// preview of a change, the guard that keeps a late apply from acting, and
// how bookmarks and board cards follow an applied change.
import { lookupMessage } from '../i18n';
import { wikiRewriteBreaks } from '../render/wiki-link';
import { el } from './dom';
import { KnowledgeError } from './failures';
import type { IndexDocument } from './index-types';
import type { MutationOperation } from './panel-context';
import { fileNameOf, type KnowledgeState } from './state';

/** The planned rewrites a preview lists at most. */
export const PREVIEW_ENTRIES = 40;

export interface RewriteEntry {
  documentPath: string;
  line: number;
  kind?: string;
  from: string;
  to: string;
}

export interface FileOperationResult {
  operation?: string;
  sourcePath?: string;
  destinationPath?: string;
  applied?: boolean;
  rewritePlan?: RewriteEntry[];
  rewritePlanTruncated?: boolean;
}

const slashes = (path: string) => path.replace(/\\/g, '/');

/** The note's path relative to `root`; fails with "outsideRoot" when it lies elsewhere. */
export function relativeToRoot(document: Pick<IndexDocument, 'root' | 'path' | 'relativePath'>, root: string): string {
  if (document.root === root) return document.relativePath;
  const base = slashes(root).replace(/\/+$/, '');
  const path = slashes(document.path);
  if (!path.startsWith(`${base}/`)) throw new KnowledgeError('outsideRoot');
  return path.slice(base.length + 1);
}

export interface PreviewOptions {
  /** Whether the change updates links; without it the plan is neither listed nor in the way. */
  rewriteLinks?: boolean;
  /** Runs the change for real; called only while the block is shown. */
  apply: () => Promise<unknown>;
  /** The note's new path inside the folder, for a rename or move: wiki links that cannot carry it block the link updates. */
  destination?: string;
}

/** The preview of a dry-run result with its "Apply this change" button. */
export function previewBlock(result: FileOperationResult, { rewriteLinks = true, apply, destination }: PreviewOptions): HTMLElement {
  const block = el('div', { className: 'sk-preview' }, [el('h4', { key: 'knowledge.preview' })]);
  const route = result.sourcePath ? `${result.sourcePath} → ${result.destinationPath ?? ''}` : (result.destinationPath ?? '');
  block.append(el('p', { className: 'sk-route', text: route }));
  const plan = Array.isArray(result.rewritePlan) ? result.rewritePlan : [];
  if (rewriteLinks && plan.length) {
    block.append(
      el('p', { text: lookupMessage('knowledge.rewriteCount', { count: plan.length }) }),
      el(
        'ul',
        { className: 'sk-plan' },
        plan.slice(0, PREVIEW_ENTRIES).map((entry) => el('li', { text: `${entry.documentPath}:${entry.line} · ${entry.from} → ${entry.to}` })),
      ),
    );
  }
  if (result.rewritePlanTruncated) block.append(el('p', { className: 'sk-error', key: 'knowledge.limitedPreview' }));
  const wikiCannotName = rewriteLinks && destination !== undefined && plan.some((entry) => wikiRewriteBreaks(entry, destination));
  if (wikiCannotName) block.append(el('p', { className: 'sk-error', key: 'knowledge.wikiCannotName' }));
  const applyButton = el('button', { className: 'sk-primary', key: 'knowledge.apply', attrs: { type: 'button' } });
  applyButton.disabled = (Boolean(result.rewritePlanTruncated) && rewriteLinks) || wikiCannotName;
  applyButton.addEventListener('click', async () => {
    if (applyButton.disabled || !block.isConnected) return;
    applyButton.disabled = true;
    try {
      await apply();
    } finally {
      if (block.isConnected) applyButton.disabled = false;
    }
  });
  block.append(applyButton);
  return block;
}

/** `apply` that does nothing (answers null) once the panel was closed or reopened since `generation`. */
export function wrapMutation(apply: () => Promise<unknown>, generation: number, currentGeneration: () => number): () => Promise<unknown> {
  return async () => (currentGeneration() === generation ? apply() : null);
}

const withoutMarkdownExtension = (name: string) => name.replace(/\.(md|markdown|mdown|mkd)$/i, '');

/** The state after an applied change: bookmarks and cards follow a renamed or moved note and leave with a trashed one. */
export function afterMutation(state: KnowledgeState, operation: MutationOperation, result: FileOperationResult | null | undefined): KnowledgeState {
  const source = result?.sourcePath;
  if (!result?.applied || !source) return state;
  if (operation === 'archive') {
    return {
      ...state,
      bookmarks: state.bookmarks.filter((path) => path !== source),
      board: { cards: state.board.cards.filter((card) => card.path !== source) },
    };
  }
  const destination = result.destinationPath;
  if ((operation !== 'rename' && operation !== 'move') || !destination) return state;
  const title = withoutMarkdownExtension(fileNameOf(destination));
  return {
    ...state,
    bookmarks: state.bookmarks.map((path) => (path === source ? destination : path)),
    board: { cards: state.board.cards.map((card) => (card.path === source ? { ...card, path: destination, title: title || card.title } : card)) },
  };
}
