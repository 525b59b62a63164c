// The open document's authorship ledger: read back on every load when a
// stored record matches the text, begun by the first accepted assistant
// suggestion, and from then on fed with every pause in typing as direct work.
// The ledger's module is fetched only when a record exists or a suggestion is
// accepted, so documents without one never load it.
import type { AuthorshipLedger } from '../../authorship';
import { keyHash } from '../../render/key-hash';
import { logFailure } from '../../core/report';
import { migrateStoredDocumentValue } from '../document/document-metadata';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { AssistantAuthorshipProposal, LifecycleHooks } from '../lifecycle/ports';
import type { PanelOpeners } from '../menu';
import { revealInEditor, type EditorView } from './writing-review';

/** How long typing must pause before it is recorded. */
export const HUMAN_EDIT_PAUSE_MS = 900;
/** The longest record kept in local storage, in characters. */
export const AUTHORSHIP_RECORD_LIMIT = 2_097_152;

type LedgerModule = typeof import('../../authorship');
type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** The local-storage key of a document's authorship record. */
export function authorshipStorageKey(path: string): string {
  return `brindlemar-authorship:${keyHash(path)}`;
}

/**
 * The one span where `after` differs from `before`: the common prefix ends at
 * `start`, the common suffix (never overlapping the prefix) begins at `end` in
 * `before`; `replacementLength` is what stands between them in `after`.
 * Offsets count UTF-16 code units, as the ledger does.
 */
export function diffSpan(before: string, after: string): { start: number; end: number; replacementLength: number } {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) start += 1;
  let suffix = 0;
  while (suffix < shorter - start && before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)) suffix += 1;
  return { start, end: before.length - suffix, replacementLength: after.length - suffix - start };
}

export interface AuthorshipWiring {
  lifecycle: Pick<DocumentLifecycle, 'state' | 'documentGeneration' | 'getDocumentSnapshot' | 'isCurrentDocument' | 'renderModeBadges' | 'requestMenuRefresh'>;
  hooks: LifecycleHooks;
  view(): EditorView | null;
  register(openers: Partial<PanelOpeners>): void;
  /** The page's local storage by default. */
  storage?: KeyValueStorage | null;
  /** Loads the ledger's module; the authorship folder by default. */
  load?: () => Promise<LedgerModule>;
  /** The character count of a text as the status bar gives it. */
  countCharacters?(text: string): Promise<number>;
}

/** The provider a suggestion is credited to: its label, else its endpoint's host. */
function providerName(provider: AssistantAuthorshipProposal['provider']): string {
  if (provider.label?.trim()) return provider.label;
  try {
    return new URL(provider.endpoint).hostname;
  } catch {
    return '';
  }
}

/** Fills the authorship members of `hooks` and registers `showAuthorship`. */
export function installAuthorship(wiring: AuthorshipWiring): void {
  const { lifecycle, hooks } = wiring;
  const { state } = lifecycle;
  const storage = wiring.storage === undefined ? globalThis.localStorage : wiring.storage;
  let module: Promise<LedgerModule> | null = null;
  const load = () => {
    module ??= (wiring.load ?? (() => import('../../authorship')))().catch((error: unknown) => {
      module = null;
      throw error;
    });
    return module;
  };
  const ledger = () => state.authorshipLedger;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let chain: Promise<void> = Promise.resolve();
  const enqueue = (work: () => Promise<void>) => (chain = chain.then(work, work));

  /** Stores the current ledger under the document's key, unless the document or ledger changed meanwhile. */
  async function persistAuthorship(): Promise<void> {
    const current = ledger();
    const source = state.authorshipSource;
    const snapshot = lifecycle.getDocumentSnapshot();
    if (!snapshot.path || !current || !storage) return;
    const record = await (await load()).serializeAuthorshipRecord(current, source);
    if (!lifecycle.isCurrentDocument(snapshot) || ledger() !== current || record.length > AUTHORSHIP_RECORD_LIMIT) return;
    storage.setItem(authorshipStorageKey(snapshot.path), record);
  }
  // A record that cannot be stored leaves the ledger as it is.
  const persistQuietly = () => persistAuthorship().catch(logFailure('Storing the authorship record'));

  /** Folds the text typed since the last recording into the ledger as direct work. */
  async function foldHumanEdits(): Promise<void> {
    const current = ledger();
    const text = state.markdown;
    const source = state.authorshipSource;
    if (!current || text === source) return;
    const snapshot = lifecycle.getDocumentSnapshot();
    try {
      const next = await (await load()).recordAuthorshipAcceptance(current, { ...diffSpan(source, text), origin: 'human' });
      if (!lifecycle.isCurrentDocument(snapshot) || ledger() !== current) return;
      state.authorshipLedger = next;
      state.authorshipSource = text;
    } catch (error) {
      // Tracking never blocks editing: the document goes on without a ledger.
      logFailure('Recording direct edits in the authorship ledger')(error);
      if (!lifecycle.isCurrentDocument(snapshot) || ledger() !== current) return;
      state.authorshipLedger = null;
      state.authorshipSource = state.markdown;
      return;
    }
    await persistQuietly();
  }

  function recordHumanEdits(): Promise<void> {
    clearTimeout(timer);
    if (ledger() && state.markdown !== state.authorshipSource && !state.applyingAssistantChange) enqueue(foldHumanEdits);
    return chain;
  }

  function scheduleHumanEditRecording(): void {
    if (!ledger() || state.applyingAssistantChange) return;
    clearTimeout(timer);
    timer = setTimeout(() => void recordHumanEdits(), HUMAN_EDIT_PAUSE_MS);
  }

  async function loadAuthorship(text: string, path: string | null, generation: number): Promise<void> {
    clearTimeout(timer);
    state.authorshipSource = text;
    state.authorshipLedger = null;
    if (!path || !storage) return;
    try {
      const stored = storage.getItem(authorshipStorageKey(path));
      if (stored === null) return;
      const found = await (await load()).readAuthorshipRecord(stored, text);
      const snapshot = lifecycle.getDocumentSnapshot();
      if (found && lifecycle.documentGeneration === generation && snapshot.path === path && snapshot.markdown === text) state.authorshipLedger = found;
    } catch (error) {
      logFailure('Reading the stored authorship record')(error);
    }
  }

  /**
   * Extends the ledger (or a new one for the text before the suggestion) by an
   * accepted suggestion; null when that failed. The answered step makes it the
   * document's ledger once the suggestion is applied.
   */
  async function recordAssistantAuthorship(proposal: AssistantAuthorshipProposal): Promise<(() => void) | null> {
    const snapshot = lifecycle.getDocumentSnapshot();
    let extended: AuthorshipLedger;
    try {
      const ledgers = await load();
      const current = ledger();
      const base = current && current.documentLength === proposal.before.length ? current : ledgers.createAuthorshipLedger({ sourceLength: proposal.before.length });
      const { start, end, replacement } = proposal.change;
      // Only the words the suggestion changed are its; the rest keeps its authorship.
      const replaced = ledgers.replacedSpans(proposal.before.slice(start, end), replacement).map((span) => ({
        start: start + span.start,
        end: start + span.end,
        replacementLength: span.replacementLength,
      }));
      extended = await ledgers.recordAuthorshipAcceptance(base, {
        start,
        end,
        replacementLength: replacement.length,
        replaced,
        origin: 'ai',
        provider: providerName(proposal.provider),
        model: proposal.provider.model,
        prompt: proposal.prompt,
      });
    } catch (error) {
      logFailure('Recording the accepted suggestion in the authorship ledger')(error);
      return null;
    }
    return () => {
      if (!lifecycle.isCurrentDocument(snapshot)) return;
      state.authorshipLedger = extended;
      state.authorshipSource = proposal.candidate;
      // Text the editor normalised on loading the suggestion is the user's own change.
      if (state.markdown === proposal.candidate) void enqueue(persistQuietly);
      else void recordHumanEdits();
    };
  }

  /** Moves the stored record to a renamed document's key; true when there was none to move. */
  function moveAuthorship(from: string, to: string): boolean {
    const fromKey = authorshipStorageKey(from);
    try {
      if (!storage || storage.getItem(fromKey) === null) return true;
    } catch {
      return false;
    }
    return migrateStoredDocumentValue(storage, fromKey, authorshipStorageKey(to));
  }

  async function showAuthorship(): Promise<void> {
    await recordHumanEdits();
    const ledgers = await load();
    const text = wiring.view()?.getMarkdown() ?? lifecycle.getDocumentSnapshot().markdown;
    const count = wiring.countCharacters ?? (async (markdown: string) => (await import('../../editor')).documentStatistics(markdown).characters);
    await ledgers.showAuthorshipPanel(ledger(), {
      sourceCharacters: await count(text),
      onReveal: (range) => revealInEditor(wiring, range),
    });
  }

  Object.assign(hooks, { recordHumanEdits, scheduleHumanEditRecording, loadAuthorship, recordAssistantAuthorship, moveAuthorship } satisfies LifecycleHooks);
  wiring.register({ showAuthorship });
}
