// What the panel's tabs share: the options, the view, the generation and the
// common handling of every action.
import type { MessageValues } from '../../i18n';
import type { FolderIO } from '../private-folder';

/** A local history version as the backend lists it. */
export interface HistoryVersionSummary {
  id: string;
  createdMs?: number;
  bytes?: number;
  sourceModifiedMs?: number | null;
  sha256?: string;
}

/** The host operations the panel calls (the shell passes its host members). */
export interface TrustApi {
  documentContentHash(path: string): Promise<string>;
  listDocumentVersions(path: string, limit: number): Promise<HistoryVersionSummary[]>;
  readDocumentVersion(path: string, versionId: string): Promise<{ summary?: HistoryVersionSummary; contents: string }>;
  restoreDocumentVersion(path: string, versionId: string, expectedCurrentSha256: string): Promise<unknown>;
  gitFileAwareness(path: string): Promise<unknown>;
  gitFileHistory(path: string, limit: number): Promise<unknown>;
}

/** The identity of the open document when a step was prepared. */
export interface DocumentSnapshotLike {
  generation: number;
  path: string | null;
  markdown: string;
}

export interface LoadVersionDetails {
  source: 'history' | 'private-folder';
  summary?: HistoryVersionSummary;
  revision?: string;
  /** True when the text is already in the file on disk. */
  persisted: boolean;
  documentSnapshot: DocumentSnapshotLike;
}

export type StatusKind = 'info' | 'error';

export interface TrustPanelOptions {
  api: Partial<TrustApi>;
  /** The open document's path; empty for an unsaved document. */
  getPath(): string | null | undefined;
  getMarkdown(): string;
  getDocumentSnapshot(): DocumentSnapshotLike;
  /** Loads a text into the editor; answers false when nothing was loaded (the user kept the document). */
  onLoadVersion(text: string, details: LoadVersionDetails): unknown;
  onStatus?(message: string, kind: StatusKind): void;
  /** Runs a writing action under the shell's guard and answers its result. */
  onRequestMutation?<T>(kind: 'private-sync', action: () => Promise<T>): Promise<T>;
  choosePrivateSyncFolder?(): Promise<FolderIO | null>;
  deviceId?: string;
}

/** A failure the panel reports with one of its own messages. */
export class PanelError extends Error {
  constructor(
    readonly key: string,
    readonly values?: MessageValues,
  ) {
    super(key);
    this.name = 'PanelError';
  }
}

export interface PanelContext {
  readonly options: TrustPanelOptions;
  /** The tab panel; each render replaces its content. */
  show(...nodes: Node[]): void;
  /** Focuses `element`, or when an action runs, once it has ended. */
  focus(element: HTMLElement): void;
  /** The generation now; every navigation, close and lock moves it on. */
  generation(): number;
  advance(): void;
  stale(generation: number): boolean;
  /** Shows `working`, marks the panel busy, runs, and shows a failure unless the panel moved on. */
  run(working: string, work: (generation: number) => Promise<void>): Promise<void>;
  status(key: string, values?: MessageValues, kind?: StatusKind): void;
  clearStatus(): void;
  /** The host operation, or a `trust.unavailable` failure naming it. */
  api<K extends keyof TrustApi>(name: K): TrustApi[K];
  /** The trimmed document path; an unsaved document fails with `trust.saveFirst`. */
  documentPath(): string;
  snapshot(): DocumentSnapshotLike;
  /** Whether the open document is still the one of `snapshot`, with the same text. */
  unchanged(snapshot: DocumentSnapshotLike): boolean;
}

/** The lowercase hex SHA-256 of a text's UTF-8 bytes. */
export async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new PanelError('trust.hashUnavailable');
  const digest = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
