// What the panel hands its views: the scan, the state, the host calls and
// the ways back to the panel. Views draw into the element they are given and
// keep nothing once they are drawn again.
import type { IndexDocument, WorkspaceIndex } from './index-types';
import type { KnowledgeState } from './state';

export const KNOWLEDGE_VIEWS = ['notes', 'links', 'graph', 'board', 'bookmarks', 'tools'] as const;
export type KnowledgeView = (typeof KNOWLEDGE_VIEWS)[number];

export type MutationOperation = 'rename' | 'move' | 'duplicate' | 'archive' | 'create' | 'daily';

export interface MutationRequest {
  operation: MutationOperation;
  input: Record<string, unknown>;
  preview: unknown;
  apply: () => Promise<unknown>;
}

/** The host members the panel calls; each one may be missing in a build. */
export interface KnowledgeApi {
  scanWorkspaceIndex?(roots: string[]): Promise<unknown>;
  queryWorkspaceIndex?(roots: string[], query: unknown, limit: number): Promise<unknown>;
  workspaceBacklinks?(roots: string[], target: string, limit: number): Promise<unknown>;
  createWorkspaceFile?(root: string, relativePath: string, contents: string, apply: boolean): Promise<unknown>;
  renameWorkspaceFile?(root: string, sourceRelative: string, newName: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean): Promise<unknown>;
  moveWorkspaceFile?(root: string, sourceRelative: string, destinationRelative: string, apply: boolean, rewriteLinks: boolean, planLinks: boolean): Promise<unknown>;
  duplicateWorkspaceFile?(root: string, sourceRelative: string, destinationRelative: string, apply: boolean): Promise<unknown>;
  trashWorkspaceFile?(root: string, sourceRelative: string, apply: boolean): Promise<unknown>;
  materializeDailyNote?(root: string, date: string, pathPattern: string, template: string, apply: boolean): Promise<unknown>;
  chooseRoot?(): Promise<string | null | undefined>;
  /** Hands `listener` each report of a first reading of folders into the index; may answer how to stop listening. */
  onWorkspaceIndexProgress?(listener: (payload: unknown) => void): unknown;
  /** Stops the reading `build` of the reports. */
  cancelWorkspaceIndex?(build: number): Promise<unknown>;
  loadKnowledgeState?(key: string): unknown;
  saveKnowledgeState?(key: string, record: KnowledgeState): unknown;
}

export type ApiMember = Exclude<keyof KnowledgeApi, 'loadKnowledgeState' | 'saveKnowledgeState' | 'onWorkspaceIndexProgress'>;

export interface PanelContext {
  readonly index: WorkspaceIndex | null;
  readonly roots: string[];
  readonly state: KnowledgeState;
  selected: IndexDocument | null;
  /** Calls a host member; fails with "{name} is not available in this build." when the build lacks it. */
  call(member: ApiMember, ...args: unknown[]): Promise<unknown>;
  hasMember(member: ApiMember): boolean;
  /** Commits a state change; a failure is shown in `status` and answers false. */
  change(transform: (state: KnowledgeState) => KnowledgeState, status?: HTMLElement | null): Promise<boolean>;
  /** True while the drawing `token` came from is still the one shown. */
  isCurrent(token: number): boolean;
  /** The number of the drawing under way. */
  readonly drawing: number;
  /** The number of the panel's current opening; changes when it closes. */
  readonly generation: number;
  setView(view: KnowledgeView): void;
  render(): void;
  rescan(options?: { announce?: boolean; roots?: string[] }): Promise<WorkspaceIndex | null>;
  /**
   * Said by the Notes view once its first rows are on the page (or it has
   * none to draw): the panel asks for the whole index, a far longer answer,
   * only after that when it opens on that view.
   */
  rowsDrawn(): void;
  openFile(path: string, line?: number): void;
  noteRow(document: IndexDocument, options?: { line?: number; location?: string }): HTMLElement;
  /** Hands a change to the application's gate; its apply does nothing once the panel closed after opening `since`. */
  requestMutation(request: MutationRequest, since: number): Promise<unknown>;
  /** The status line of the view shown. */
  statusLine(): HTMLElement | null;
  changeRoots(roots: string[]): Promise<void>;
  saveSearch(search: { name: string; query: unknown }): Promise<unknown>;
  /** The board file's text goes out through the application when it takes it, else as a download. */
  exportBoard(text: string, fileName: string): Promise<void>;
  /** A board file's text, from the application or a file the user picks; null when nothing was chosen. */
  importBoard(): Promise<string | null>;
}
