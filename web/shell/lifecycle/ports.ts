// What the document lifecycle needs of the rest of the page. Start-up wires
// the real host object, editor, review dialog and chrome; tests pass fakes.
import type { Choice, ChoiceModalOptions } from '../choice-modal/choice-modal';
import type { HostResult } from '../host/result';
import type { AppSettings } from '../settings/settings-store';

/** A range of the whole document text, front matter included. */
export interface SourceRange {
  start: number;
  end: number;
}

/** The reader/editor controller as the lifecycle uses it. */
export interface DocumentView {
  load(markdown: string): Promise<unknown>;
  getMarkdown(): string;
  /** Shows a range in the view that is showing, visual or source. */
  revealLocation(start: number, end?: number): Promise<unknown>;
  readonly isSourceMode: boolean;
  setSourceMode?(on: boolean): Promise<unknown>;
  readonly focusMode?: boolean;
  readonly typewriterMode?: boolean;
  readonly readingMode?: boolean;
  /** Whether text the user typed is still on its way into the document: it counts as unsaved. */
  readonly holdsEdits?: boolean;
}

export interface ReviewAction {
  readonly id: string;
  readonly label: string;
  readonly primary?: boolean;
  readonly danger?: boolean;
}

export interface ReviewOptions {
  readonly title?: string;
  readonly detail?: string;
  readonly baselineLabel?: string;
  readonly currentLabel?: string;
  readonly actions?: readonly ReviewAction[];
}

/** Shows the change review; resolves the chosen action's id, "cancel" when closed. */
export type ShowReview = (baseline: string, current: string, options: ReviewOptions) => Promise<string>;

export interface FolderDialogOptions {
  /** Browser edition, a folder copied into the Library: how many of its files are copied so far. */
  onImportProgress?(copied: number, total: number): void;
}

/** The host members the lifecycle calls (a subset of `window.brindlemar`). */
export interface LifecycleHost {
  readonly isNative: boolean;
  readFile(path: string): Promise<HostResult<{ content: string; storage?: string }>>;
  /** A read that never asks for permission; a refusal says whether access can be asked for again. */
  readFileForStartup?(path: string): Promise<HostResult<{ content: string; storage?: string }> & { needsPermission?: boolean }>;
  writeFile(path: string, text: string): Promise<HostResult<{ storage?: string }>>;
  fileVersion(path: string): Promise<HostResult<{ modified: number; size: number }>>;
  /** The SHA-256 of the file's bytes, as 64 lowercase hexadecimal digits. */
  documentContentHash?(path: string): Promise<string>;
  setDocPath(path: string | null, options?: { preserveBrowserContinuation?: boolean }): Promise<unknown>;
  setDirty(dirty: boolean): Promise<unknown>;
  confirmDiscard(): Promise<Choice>;
  getSettings(): Promise<AppSettings>;
  setSettings(partial: Partial<AppSettings>): Promise<AppSettings>;
  saveAsDialog?(name: string): Promise<string | null>;
  openFolderDialog?(options?: FolderDialogOptions): Promise<string | null>;
  openReferenceFileDialog?(): Promise<string | null>;
  renameDocumentFile?(path: string, newName: string): Promise<unknown>;
  renameWorkspaceFile?(root: string, sourceRelative: string, newName: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean): Promise<unknown>;
  createBrowserDraft?(name: string, text?: string): Promise<HostResult<{ path: string; storage: string }>>;
  trashWorkspaceFile?(root: string, relativePath: string, apply: boolean): Promise<unknown>;
  deleteBrowserPrivateFile?(path: string): Promise<HostResult>;
  forgetBrowserFile?(path: string): Promise<HostResult>;
}

/** The parts of the window the lifecycle draws into. */
export interface LifecycleChrome {
  flash(text: string): void;
  /** Document name, its accessible label and tooltip. */
  showTitle(name: string, label: string, tooltip: string): void;
  showDirty(dirty: boolean): void;
  /** Scrolls the document area back to its top, before another document is shown there. */
  showDocumentStart?(): void;
  updateStatistics(markdown: string): void;
  setBadges(badges: ModeBadges): void;
  /** Browser edition: shows or hides the button that reopens the last visit's document. */
  showReopenButton?(shown: boolean): void;
  /** Shows the interface message `key` above the document until dismissed or `clearNotice`. */
  showNotice?(key: string, values?: Record<string, unknown>): void;
  clearNotice?(): void;
}

export interface ModeBadges {
  sourceMode: boolean;
  focusMode: boolean;
  typewriterMode: boolean;
  readingMode: boolean;
  autosave: boolean;
}

/** The sidebar as the lifecycle uses it; every member is optional until the sidebar exists. */
export interface LifecycleSidebar {
  shownFolder?(): string | null;
  loadFolder?(folder: string): Promise<unknown> | unknown;
  setActiveFile?(path: string | null): void;
  renderOutline?(markdown: string): void;
  selectedRelativePath?(root: string, path: string): string | null;
}

/** What the authorship ledger records of an accepted assistant proposal. */
export interface AssistantAuthorshipProposal {
  before: string;
  candidate: string;
  change: { start: number; end: number; replacement: string };
  prompt: string;
  provider: { label: string | null; endpoint: string; model: string };
}

/** Hooks of the panels that follow the open document (authorship, collaboration, panels to close). */
export interface LifecycleHooks {
  collaborationActive?(): boolean;
  pushLocalMarkdown?(markdown: string): void;
  recordHumanEdits?(): Promise<unknown>;
  scheduleHumanEditRecording?(): void;
  loadAuthorship?(text: string, path: string | null, generation: number): Promise<unknown>;
  closeDocumentPanels?(): void;
  /**
   * Extends the authorship ledger by an assistant proposal the user accepted,
   * before its text is applied; answers the step that stores the ledger (or
   * records the editor's normalisation as a human edit) once it is applied,
   * or null when nothing could be recorded.
   */
  recordAssistantAuthorship?(proposal: AssistantAuthorshipProposal): Promise<(() => void) | null>;
  /** Moves the stored authorship record to a renamed path; false when that failed. */
  moveAuthorship?(from: string, to: string): boolean;
}

export interface LifecycleDependencies {
  host: LifecycleHost;
  chrome: LifecycleChrome;
  /** The reader/editor controller, once start-up has created it. */
  view(): DocumentView | null;
  showReview: ShowReview;
  showChoice(options: ChoiceModalOptions): Promise<Choice>;
  /** The text of an interface message in the current language. */
  message(key: string, values?: Record<string, unknown>): string;
  /** The welcome document shown untitled at start-up. */
  welcomeDocument(): string;
  sidebar?: LifecycleSidebar;
  hooks?: LifecycleHooks;
  initialSettings?: AppSettings;
}
