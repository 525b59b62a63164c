// A shared Markdown document: one replica, its comments and suggestions,
// presence, the bounded history and conflict log, and the outbox. Every change
// goes through `applyBatch`, which checks the whole batch before it applies
// any of it, so a refused batch leaves the replica as it was.
import { logFailure } from '../../core';
import { BASE_ACTOR, assertActorId, codePointLength, isActorId, isNewerVersion, randomId } from './identifiers';
import { copyJson, isPlainObject, isWellFormedValue, utf8ByteLength, wellFormedCopy } from './json-copy';
import { CatchUp, type CatchUpReason, type CatchUpStage } from './catch-up';
import { fitHoldings, holdingsOf, holds, readHoldings } from './holdings';
import { HeldFrames, type HeldFrame } from './held-frames';
import { CollaborationLimitError } from './limit-error';
import { applyMetadata, createMetadataStore, itemFields, metadataAccess, type MetadataItem } from './metadata';
import {
  COLLABORATION_PROTOCOL,
  COLLABORATION_STATE_PROTOCOL,
  PRESENCE_LIMIT_BYTES,
  STATE_LIMIT_BYTES,
  deleteOpId,
  insertOpId,
  isMetadataId,
  metaOpId,
  validateCollaborationState,
  validateOperation,
  type CollaborationOperation,
  type CollaborationState,
  type DeleteOperation,
  type InsertOperation,
  type MetaOperation,
  type MetadataEntity,
} from './operations';
import { Outbox, isTransport, splitIntoFrames, type CollaborationTransport, type FlushResult } from './outbox';
import { SharedParts } from './shared-parts';
import { Replica, type TextAnchor } from './replica';
import { COLLABORATION_ROLES, isCollaborationRole, permissionForKind, type AccessContext, type AccessController, type CollaborationPermission } from './roles';

export interface CollaborationLimits {
  maxDocumentChars: number;
  maxOperations: number;
  maxHistory: number;
  maxConflicts: number;
  maxOutbox: number;
  maxPresence: number;
  maxMessageBytes: number;
  /** Live comments and suggestions together; past it none can be added here and only the earliest made are listed. */
  maxItems: number;
  /** Comment and suggestion operations in one frame from a peer; a frame with more is refused whole. */
  maxMetadataPerFrame: number;
}

export const DEFAULT_COLLABORATION_LIMITS: Readonly<CollaborationLimits> = Object.freeze({
  maxDocumentChars: 2_000_000,
  maxOperations: 200_000,
  maxHistory: 500,
  maxConflicts: 500,
  maxOutbox: 1_000,
  maxPresence: 64,
  maxMessageBytes: 1_000_000,
  maxItems: 500,
  maxMetadataPerFrame: 100,
});

export interface CollaborationSessionOptions extends Partial<CollaborationLimits> {
  actorId: string;
  documentId?: string;
  initialMarkdown?: string;
  /** An exported state to continue from; its initial text replaces `initialMarkdown`. */
  state?: unknown;
  role?: string;
  permissions?: Iterable<CollaborationPermission>;
  transport?: CollaborationTransport;
  /** Decides on every remote operation; without one, everything remote is refused. */
  accessController?: AccessController;
  now?: () => number;
  idFactory?: () => string;
}

export interface HistoryRecord {
  batchId: string;
  actor: string;
  local: boolean;
  at: number;
  operationCount: number;
  counts: { insert: number; delete: number; meta: number };
  firstOperationId: string;
  lastOperationId: string;
  beforeLength: number;
  afterLength: number;
}

export interface ConflictRecord {
  id: string;
  type: 'concurrent-insert' | 'concurrent-delete';
  operation: string;
  related: string;
  at: number;
}

export interface ChangeRecord {
  readonly batchId: string;
  readonly actor: string;
  readonly local: boolean;
  readonly at: number;
  readonly operations: readonly CollaborationOperation[];
  readonly markdownBefore: string;
  readonly markdownAfter: string;
}

export type SessionEvent =
  | { type: 'change'; record: ChangeRecord; markdown: string }
  | { type: 'presence'; actor: string }
  /** Something went wrong; `actor` names the peer whose frame was refused when it is not the one just received. */
  | { type: 'error'; error: unknown; actor?: string }
  /** A peer shared a document whose initial text or id is not this replica's: only a new session can take it. */
  | { type: 'base'; actor: string; state: CollaborationState }
  /** A peer's frames are for another document and are not applied; told once per peer. */
  | { type: 'other-document'; actor: string }
  /** Someone else sends under this replica's own actor id, so neither hears the other; told once. */
  | { type: 'same-actor' }
  /**
   * This replica asked its peers for what it missed: waiting for an answer,
   * caught up, or still missing something after the wait (`heldFrom`: the
   * peers whose frames wait for operations not here yet) and asking again.
   */
  | { type: 'catch-up'; stage: CatchUpStage; reason: CatchUpReason; heldFrom: string[] }
  /** A peer asked again for what it still misses; `sent` operations went to it. */
  | { type: 'peer-missing'; actor: string; sent: number };

export interface BatchOptions {
  local?: boolean;
  sender?: string;
  batchId?: string;
  accessContext?: AccessContext;
}

export interface AuthorshipRun {
  author: string;
  authorship: string;
  start: number;
  end: number;
  text: string;
}

export interface ListedItem {
  id: string;
  range: { start: number; end: number };
  [field: string]: unknown;
}

export interface PresenceEntry {
  actor: string;
  updatedAt: number;
  [field: string]: unknown;
}

export interface CollaborationCheckpoint {
  readonly protocol: typeof COLLABORATION_PROTOCOL;
  readonly version: 1;
  readonly documentId: string;
  readonly markdown: string;
  readonly comments: ListedItem[];
  readonly suggestions: ListedItem[];
  readonly state: CollaborationState;
  readonly createdAt: number;
}

export interface MarkdownCollaborationSession {
  readonly actorId: string;
  readonly documentId: string;
  readonly markdown: string;
  exportMarkdown(): string;
  subscribe(listener: (event: SessionEvent) => void): () => void;
  applyLocalEdit(start: number, deleteCount: number, text: string, options?: { authorship?: string }): ChangeRecord | null;
  editOperations(start: number, deleteCount: number, text: string, options?: { authorship?: string }): CollaborationOperation[];
  replaceMarkdown(text: string, options?: { authorship?: string }): ChangeRecord | null;
  applyBatch(operations: unknown, options?: BatchOptions): ChangeRecord | null;
  receive(message: unknown, accessContext?: AccessContext): boolean;
  addComment(comment: { start: number; end: number; body: string; [field: string]: unknown }): string;
  updateComment(id: string, patch: Record<string, unknown>): string;
  removeComment(id: string): ChangeRecord | null;
  addSuggestion(suggestion: { start: number; end: number; replacement: string; note?: string }): string;
  updateSuggestion(id: string, patch: Record<string, unknown>): string;
  applySuggestion(id: string): ChangeRecord | null;
  listComments(): ListedItem[];
  listSuggestions(): ListedItem[];
  makeAnchor(start: number, end: number): TextAnchor;
  resolveAnchor(anchor: unknown): { start: number; end: number };
  setPresence(presence: Record<string, unknown>): void;
  getPresence(): PresenceEntry[];
  getRole(): string;
  hasPermission(permission: CollaborationPermission): boolean;
  setLocalRole(role: string): void;
  getAuthorship(): AuthorshipRun[];
  getHistory(): HistoryRecord[];
  getConflictHistory(): ConflictRecord[];
  createCheckpoint(): CollaborationCheckpoint;
  exportState(): CollaborationState;
  mergeState(state: unknown): ChangeRecord | null;
  attachTransport(transport: CollaborationTransport): void;
  detachTransport(options?: { close?: boolean }): void;
  flush(): Promise<FlushResult>;
  /** Queues the whole shared state (initial text and every operation) in parts, so a peer that joined later starts from it. */
  shareState(): void;
  /**
   * Asks the peers for what this replica missed: tells them what it holds,
   * each answers with the operations it lacks, and it asks again until it
   * has them (told by "catch-up" events).
   */
  catchUp(reason?: CatchUpReason): void;
  /** Whether this replica made operations of its own. */
  hasLocalOperations(): boolean;
  pendingMessages(): Record<string, unknown>[];
  close(options?: { closeTransport?: boolean }): void;
  readonly closed: boolean;
}

const COMMENT_LIMIT = 20_000;
/** Peers whose role a transport vouched for that a session remembers. */
const VOUCHED_ROLES = 1_000;
/** Pauses between tries to send what a transport left queued, in milliseconds. */
const RETRY_DELAYS = [500, 1000, 2000, 5000, 10_000];

/** `text` cut to `limit` code points. */
function cutCodePoints(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return Array.from(text).slice(0, limit).join('');
}

function permissionsOf(role: string): Set<CollaborationPermission> {
  return new Set(isCollaborationRole(role) ? COLLABORATION_ROLES[role] : []);
}

function isAnchor(value: unknown): value is TextAnchor {
  return isPlainObject(value);
}

export function createMarkdownCollaborationSession(options: CollaborationSessionOptions): MarkdownCollaborationSession {
  const actorId = assertActorId(options?.actorId);
  const limits: CollaborationLimits = { ...DEFAULT_COLLABORATION_LIMITS };
  for (const key of Object.keys(DEFAULT_COLLABORATION_LIMITS) as (keyof CollaborationLimits)[]) {
    const value = options[key];
    if (typeof value === 'number' && Number.isFinite(value) && value > 0) limits[key] = Math.floor(value);
  }
  const documentId = options.documentId ?? 'document';
  if (typeof documentId !== 'string' || documentId.length === 0 || documentId.length > 200) throw new Error('documentId is invalid');
  let role = options.role ?? 'editor';
  if (!isCollaborationRole(role) && options.permissions === undefined) throw new Error('Unknown collaboration role');
  let permissions = options.permissions !== undefined ? new Set(options.permissions) : permissionsOf(role);
  const now = options.now ?? (() => Date.now());
  const idFactory = options.idFactory ?? randomId;
  const accessController: AccessController = options.accessController ?? (() => false);

  let initialMarkdown = typeof options.initialMarkdown === 'string' ? options.initialMarkdown : '';
  let initialState: CollaborationState | null = null;
  if (options.state !== undefined && options.state !== null) {
    initialState = validateCollaborationState(options.state);
    if (initialState.documentId !== documentId) throw new Error('Collaboration state belongs to another document');
    initialMarkdown = initialState.initialMarkdown;
  }
  if (codePointLength(initialMarkdown) > limits.maxDocumentChars) throw new Error('Initial Markdown exceeds the document limit');

  const replica = new Replica(initialMarkdown);
  const applied = new Set<string>();
  const log: CollaborationOperation[] = [];
  const metadata = createMetadataStore();
  const presence = new Map<string, PresenceEntry>();
  const history: HistoryRecord[] = [];
  const conflicts: ConflictRecord[] = [];
  const outbox = new Outbox(limits.maxOutbox, limits.maxMessageBytes);
  const listeners = new Set<(event: SessionEvent) => void>();
  let clock = 0;
  const held = new HeldFrames();
  const catchUp = new CatchUp({
    ask: (_reason, again) => queueRequest(again),
    tell: (stage, reason) => emit({ type: 'catch-up', stage, reason, heldFrom: held.senders() }),
    holding: () => held.size > 0,
    now,
  });
  /** Parts of a document shared from another initial text, gathered until the last. */
  const sharedParts = new SharedParts();
  /** The roles transports vouched for, so that a peer's operations relayed by another are checked against them. */
  const vouchedRoles = new Map<string, string>();
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retryAttempt = 0;
  let failing = false;
  let batchCounter = 0;
  let closed = false;
  let transport: CollaborationTransport | null = null;
  let stopListening: (() => void) | null = null;
  const peersOnOtherDocuments = new Set<string>();
  let sameActorReported = false;

  function emit(event: SessionEvent): void {
    for (const listener of [...listeners]) {
      try {
        listener(event);
      } catch (error) {
        logFailure('A collaboration listener')(error);
      }
    }
  }

  function assertOpen(): void {
    if (closed) throw new Error('Collaboration session is closed');
  }

  function requirePermission(permission: CollaborationPermission): void {
    if (!permissions.has(permission)) throw new Error(`${permission} permission is required`);
  }

  function pushBounded<T>(list: T[], item: T, limit: number): void {
    list.push(item);
    if (list.length > limit) list.splice(0, list.length - limit);
  }

  /** The permission an operation needs and whose item it changes, read from the operation alone. */
  function accessOf(operation: CollaborationOperation): { requiredPermission: CollaborationPermission | null; resourceOwner: string | null } {
    if (operation.kind === 'meta') return metadataAccess(operation) ?? { requiredPermission: null, resourceOwner: null };
    return { requiredPermission: permissionForKind(operation), resourceOwner: null };
  }

  function checkLocal(operation: CollaborationOperation): void {
    const { requiredPermission, resourceOwner } = accessOf(operation);
    if (!requiredPermission) throw new Error('Unknown collaboration operation');
    requirePermission(requiredPermission);
    if (resourceOwner && resourceOwner !== actorId && !permissions.has('moderate')) throw new Error('moderate permission is required');
  }

  function allowedRemote(operation: CollaborationOperation, sender: string, context: AccessContext): boolean {
    const access = accessOf(operation);
    if (!access.requiredPermission) return false;
    try {
      return accessController(
        { kind: operation.kind, actor: operation.actor, ...(operation.kind === 'meta' ? { entity: operation.entity } : {}) },
        { ...context, sender, requiredPermission: context.requiredPermission ?? access.requiredPermission, resourceOwner: access.resourceOwner },
      ) === true;
    } catch {
      return false;
    }
  }

  function applyOne(operation: CollaborationOperation): void {
    let conflict: { type: ConflictRecord['type']; related: string } | null = null;
    if (operation.kind === 'insert') conflict = replica.insert(operation);
    else if (operation.kind === 'delete') conflict = replica.delete(operation);
    else applyMetadata(metadata, operation);
    if (conflict) pushBounded(conflicts, { id: idFactory(), type: conflict.type, operation: operation.opId, related: conflict.related, at: now() }, limits.maxConflicts);
  }

  /**
   * Applies a batch; `built` says the operations were made here just now, so
   * they need no copy or check, and `copied` that they are a copy made here of
   * a peer's message, so they need only the check.
   */
  function applyBatchWith(operations: unknown, batch: BatchOptions, checkAccess: boolean, built = false, copied = false): ChangeRecord | null {
    assertOpen();
    if (!Array.isArray(operations)) throw new Error('Invalid collaboration operation');
    if (operations.length === 0) return null;
    const local = batch.local === true;
    const sender = local ? actorId : (batch.sender ?? actorId);
    const context = batch.accessContext ?? {};
    // An operation applied already is skipped before it costs a copy: a shared state repeats thousands of them.
    const fresh = built ? operations : operations.filter((operation) => !(isPlainObject(operation) && typeof operation.opId === 'string' && applied.has(operation.opId)));
    const copies = built ? (fresh as CollaborationOperation[]) : fresh.map((operation) => validateOperation(copied ? operation : copyJson(operation, limits.maxMessageBytes)));
    const seen = new Set<string>();
    const accepted: CollaborationOperation[] = [];
    const insertedHere = new Set<string>();
    const deletedHere = new Set<string>();
    let visible = replica.length;
    for (const operation of copies) {
      if (local && operation.actor !== actorId) throw new Error('Local operations must use the local actor id');
      if (applied.has(operation.opId) || seen.has(operation.opId)) continue;
      if (local) checkLocal(operation);
      else if (checkAccess && !(operation.actor === sender ? allowedRemote(operation, sender, context) : allowedRelay(operation, sender, context))) continue;
      if (operation.seq > limits.maxOperations) throw new Error('Operation sequence exceeds the session limit');
      seen.add(operation.opId);
      accepted.push(operation);
      if (operation.kind === 'insert') {
        if (!replica.has(operation.id) && !insertedHere.has(operation.id) && !replica.hasPendingDelete(operation.id) && !deletedHere.has(operation.id)) {
          insertedHere.add(operation.id);
          visible += 1;
        }
      } else if (operation.kind === 'delete') {
        if (!deletedHere.has(operation.target) && (replica.isVisible(operation.target) || insertedHere.has(operation.target))) visible -= 1;
        deletedHere.add(operation.target);
      }
    }
    if (accepted.length === 0) return null;
    if (applied.size + accepted.length > limits.maxOperations) throw new Error('Collaboration operation limit reached; exchange a checkpoint');
    if (visible > limits.maxDocumentChars) throw new Error('Remote edit exceeds the document limit');
    const groups = local ? splitIntoFrames(accepted, limits.maxMessageBytes) : [];
    if (groups.length > outbox.room()) throw new Error('Offline collaboration queue is full');

    const markdownBefore = replica.text();
    const beforeLength = replica.length;
    for (const operation of accepted) {
      clock = Math.max(clock, operation.seq);
      applied.add(operation.opId);
      applyOne(operation);
      log.push(operation);
    }
    const batchId = typeof batch.batchId === 'string' && batch.batchId ? batch.batchId : `${actorId}:batch:${++batchCounter}`;
    const counts = { insert: 0, delete: 0, meta: 0 };
    for (const operation of accepted) counts[operation.kind] += 1;
    const at = now();
    pushBounded(
      history,
      {
        batchId,
        actor: sender,
        local,
        at,
        operationCount: accepted.length,
        counts,
        firstOperationId: accepted[0]!.opId,
        lastOperationId: accepted[accepted.length - 1]!.opId,
        beforeLength,
        afterLength: replica.length,
      },
      limits.maxHistory,
    );
    groups.forEach((group, index) =>
      outbox.enqueue({
        protocol: COLLABORATION_PROTOCOL,
        type: 'operations',
        version: 1,
        documentId,
        sender: actorId,
        batchId: groups.length > 1 ? `${batchId}:${index + 1}` : batchId,
        operations: group,
      }),
    );
    if (groups.length > 0) startFlush();
    const markdown = replica.text();
    const record: ChangeRecord = Object.freeze({ batchId, actor: sender, local, at, operations: Object.freeze(accepted), markdownBefore, markdownAfter: markdown });
    emit({ type: 'change', record, markdown });
    return record;
  }

  function startFlush(): void {
    if (!transport) return;
    flushOutbox().catch((error: unknown) => emit({ type: 'error', error }));
  }

  /**
   * Sends what is queued. While frames stay behind, another try follows after
   * a growing pause; a transport that was open and refused a frame is
   * reported once per run of failures, so nothing waits unseen.
   */
  async function flushOutbox(): Promise<FlushResult> {
    const result = await outbox.flush(() => transport);
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
    if (result.pending === 0 || !transport || closed) {
      retryAttempt = 0;
      failing = false;
      return result;
    }
    if (result.error === undefined) failing = false;
    else if (!failing) {
      failing = true;
      emit({ type: 'error', error: result.error });
    }
    const delay = RETRY_DELAYS[Math.min(retryAttempt, RETRY_DELAYS.length - 1)]!;
    retryAttempt += 1;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      startFlush();
    }, delay);
    return result;
  }

  function editOperations(start: number, deleteCount: number, text: string, editOptions: { authorship?: string } = {}): CollaborationOperation[] {
    assertOpen();
    requirePermission('edit');
    const visible = replica.visible();
    const length = visible.length;
    if (!Number.isInteger(start) || start < 0 || start > length) throw new Error('Edit start is out of range');
    if (!Number.isInteger(deleteCount) || deleteCount < 0 || start + deleteCount > length) throw new Error('Edit deletion is out of range');
    // A lone surrogate cannot be saved, and no peer would take it: it goes in as the file would hold it.
    const inserted = (typeof text === 'string' ? text : String(text ?? '')).toWellFormed();
    const insertedLength = codePointLength(inserted);
    if (length - deleteCount + insertedLength > limits.maxDocumentChars) throw new Error('Edit exceeds the document limit');
    if (applied.size + deleteCount + insertedLength > limits.maxOperations) throw new Error('Collaboration operation limit reached; create a checkpoint');
    const authorship = typeof editOptions.authorship === 'string' && editOptions.authorship ? editOptions.authorship : 'human';
    const operations: CollaborationOperation[] = [];
    let seq = clock;
    for (let index = start; index < start + deleteCount; index += 1) {
      seq += 1;
      operations.push({ kind: 'delete', opId: deleteOpId(actorId, seq), actor: actorId, seq, target: visible[index]!.id } satisfies DeleteOperation);
    }
    let after: string | null = start > 0 ? visible[start - 1]!.id : null;
    for (const value of inserted) {
      seq += 1;
      const id = `${actorId}:${seq}`;
      const insert: InsertOperation = { kind: 'insert', opId: insertOpId(actorId, seq), actor: actorId, seq, id, after, value };
      if (authorship !== 'human') insert.authorship = authorship;
      operations.push(insert);
      after = id;
    }
    return operations;
  }

  function metaOperation(entity: MetadataEntity, id: string, action: 'upsert' | 'delete', seq: number, data?: Record<string, unknown>): MetaOperation {
    const operation: MetaOperation = { kind: 'meta', opId: metaOpId(entity, id, actorId, seq), actor: actorId, seq, entity, id, action };
    if (data) operation.data = data;
    return operation;
  }

  function upsertMetadata(entity: MetadataEntity, data: Record<string, unknown>, id: string): string {
    assertOpen();
    requirePermission(entity === 'comment' ? 'comment' : 'suggest');
    if (!metadata[entity].has(id) && liveItems().length >= limits.maxItems) throw new CollaborationLimitError('items', limits.maxItems);
    if (!isMetadataId(id)) throw new Error('Metadata id is invalid');
    applyBatchWith([metaOperation(entity, id, 'upsert', clock + 1, wellFormedCopy(data, limits.maxMessageBytes))], { local: true }, true);
    return id;
  }

  /** A new item's id: this actor's, so the item is theirs on every replica. */
  function newItemId(): string {
    return `${actorId}/${idFactory()}`;
  }

  /** The author's content of a live item. */
  function liveContent(entity: MetadataEntity, id: string, message: string): Record<string, unknown> {
    const item = metadata[entity].get(id);
    if (!itemFields(item)) throw new Error(message);
    return item!.data!;
  }

  /** An anchor as stored in an item's data, its fields checked; anything else anchors at the start. */
  function readAnchor(anchor: unknown): TextAnchor {
    if (!isAnchor(anchor)) return { start: 0, end: 0, startAfter: null, endAfter: null };
    return {
      start: anchor.start,
      end: anchor.end,
      startAfter: typeof anchor.startAfter === 'string' ? anchor.startAfter : null,
      endAfter: typeof anchor.endAfter === 'string' ? anchor.endAfter : null,
    };
  }

  function resolveAnchor(anchor: unknown): { start: number; end: number } {
    return replica.resolveAnchor(readAnchor(anchor));
  }

  /** The live comments and suggestions. */
  function liveItems(): MetadataItem[] {
    return [...metadata.comment.values(), ...metadata.suggestion.values()].filter((item) => itemFields(item));
  }

  /** The items listed: at most `maxItems` live ones, the earliest made, so every replica lists the same. */
  function listedItems(): Set<MetadataItem> {
    const live = liveItems();
    if (live.length <= limits.maxItems) return new Set(live);
    live.sort((a, b) => (isNewerVersion(b.made, a.made) ? -1 : isNewerVersion(a.made, b.made) ? 1 : a.id < b.id ? -1 : 1));
    return new Set(live.slice(0, limits.maxItems));
  }

  /** The listed items of `entity` with their current ranges; all anchors are found in one walk of the text. */
  function list(entity: MetadataEntity): ListedItem[] {
    const listed = listedItems();
    const live = [...metadata[entity].values()].filter((item) => listed.has(item));
    const datas = live.map((item) => JSON.parse(JSON.stringify(itemFields(item))) as Record<string, unknown>);
    const ranges = replica.resolveAnchors(datas.map((data) => readAnchor(data.anchor)));
    return live.map((item, index) => ({ ...datas[index]!, id: item.id, range: ranges[index]! }));
  }

  function applyOperationsFrame(frame: Record<string, unknown>, sender: string, accessContext: AccessContext): boolean {
    const batchId = typeof frame.batchId === 'string' && frame.batchId.length <= 400 ? frame.batchId : undefined;
    // Every frame taken here is this session's own copy of what the peer sent.
    return applyBatchWith(frame.operations, { local: false, sender, batchId, accessContext }, true, false, true) !== null;
  }

  /**
   * Takes a peer's operations: a frame ahead of its sender's reach is held,
   * and this replica asks for what it lacks; one within reach is applied, or
   * refused alone, and the held frames it lets through follow.
   */
  function takeOperations(entry: HeldFrame): boolean {
    const sender = entry.frame.sender as string;
    const operations = entry.frame.operations as Record<string, unknown>[];
    if (!held.within(sender, operations, clock)) {
      if (held.hold(entry)) catchUp.dropped();
      else catchUp.held();
      return false;
    }
    held.note(sender, operations);
    try {
      return applyOperationsFrame(entry.frame, sender, entry.accessContext);
    } finally {
      releaseHeldFrames();
    }
  }

  /** Applies the held frames that are within reach now, until none is; a refused one is told as its own sender's. */
  function releaseHeldFrames(): void {
    for (let entry = held.takeReleasable(clock); entry; entry = held.takeReleasable(clock)) {
      const sender = entry.frame.sender as string;
      held.note(sender, entry.frame.operations as Record<string, unknown>[]);
      try {
        applyOperationsFrame(entry.frame, sender, entry.accessContext);
      } catch (error) {
        emit({ type: 'error', error, actor: sender });
      }
    }
  }

  /** Whether this replica's role could have made `operation`: only such operations of others does it hand on. */
  function mayRelay(operation: CollaborationOperation): boolean {
    const { requiredPermission, resourceOwner } = accessOf(operation);
    if (!requiredPermission || !permissions.has(requiredPermission)) return false;
    return !resourceOwner || resourceOwner === actorId || permissions.has('moderate');
  }

  /**
   * Whether an operation of another author that `relayer` hands on may
   * apply: never one of this replica's own (it has them all); the relayer's
   * role must allow it, and so must its author's, as a transport vouched for
   * it, else as the relayer's.
   */
  function allowedRelay(operation: CollaborationOperation, relayer: string, context: AccessContext): boolean {
    if (operation.actor === actorId || !allowedRemote(operation, relayer, context)) return false;
    const role = vouchedRoles.get(operation.actor) ?? vouchedRoles.get(relayer);
    const authorContext: AccessContext = role === undefined ? { source: context.source } : { source: context.source, authenticated: true, authenticatedActor: operation.actor, authenticatedRole: role };
    return allowedRemote(operation, operation.actor, authorContext);
  }

  /** Remembers the role a transport vouches for `sender`, for its operations that others relay later. */
  function noteVouchedRole(sender: string, accessContext: AccessContext): void {
    if (accessContext.authenticated !== true || accessContext.authenticatedActor !== sender || !isCollaborationRole(accessContext.authenticatedRole)) return;
    vouchedRoles.delete(sender);
    vouchedRoles.set(sender, accessContext.authenticatedRole);
    if (vouchedRoles.size > VOUCHED_ROLES) vouchedRoles.delete(vouchedRoles.keys().next().value!);
  }

  /** The largest frame that goes out now: the message limit, or the transport's own when smaller. */
  function frameBytes(): number {
    return Math.min(limits.maxMessageBytes, transport?.maxFrameBytes ?? Infinity);
  }

  /**
   * `operations` in frames under the frame budget, each with at most the
   * metadata a peer takes in one frame; always at least one frame.
   */
  function framesOf(operations: readonly CollaborationOperation[], bytes: number): CollaborationOperation[][] {
    const frames: CollaborationOperation[][] = [];
    for (const group of splitIntoFrames(operations, bytes)) {
      let part: CollaborationOperation[] = [];
      let metadataCount = 0;
      for (const operation of group) {
        if (operation.kind === 'meta' && ++metadataCount > limits.maxMetadataPerFrame) {
          frames.push(part);
          part = [];
          metadataCount = 1;
        }
        part.push(operation);
      }
      frames.push(part);
    }
    return frames.length > 0 ? frames : [[]];
  }

  /** The operations of the log this replica hands on, oldest numbering first; `wanted` picks them. */
  function relayable(wanted: (operation: CollaborationOperation) => boolean): CollaborationOperation[] {
    return log.filter((operation) => wanted(operation) && mayRelay(operation)).sort((a, b) => a.seq - b.seq);
  }

  /** Queues a request that tells the peers what this replica holds; `again` when what it asked before is still missing. */
  function queueRequest(again: boolean): void {
    const have = fitHoldings(holdingsOf(log), frameBytes() - 1000);
    outbox.enqueue({ protocol: COLLABORATION_PROTOCOL, type: 'catch-up', version: 1, documentId, sender: actorId, have, ...(again ? { again: true } : {}) });
    startFlush();
  }

  /**
   * A peer's request: answered, to it alone, with the operations it lacks
   * that this replica may hand on, in frames oldest first, the last one
   * marked. Requests over one connection are answered at most once a second,
   * whatever ids they claim.
   */
  function answerRequest(frame: Record<string, unknown>, sender: string, accessContext: AccessContext): boolean {
    if (!allows('state', 'presence', sender, accessContext)) return false;
    const have = readHoldings(frame.have);
    catchUp.peerAsked();
    const connection = `${String(accessContext.source ?? '')}\n${typeof accessContext.connection === 'string' ? accessContext.connection : ''}`;
    if (!catchUp.mayAnswer(connection)) return false;
    const missing = relayable((operation) => !holds(have, operation.actor, operation.seq));
    const batchId = `${actorId}:answer:${++batchCounter}`;
    const parts = framesOf(missing, frameBytes());
    if (parts.length > outbox.room()) return false;
    parts.forEach((operations, index) =>
      outbox.enqueue({
        protocol: COLLABORATION_PROTOCOL,
        type: 'answer',
        version: 1,
        documentId,
        sender: actorId,
        to: sender,
        batchId: `${batchId}:${index + 1}`,
        operations,
        ...(index === parts.length - 1 ? { last: true } : {}),
      }),
    );
    startFlush();
    if (frame.again === true) emit({ type: 'peer-missing', actor: sender, sent: missing.length });
    return false;
  }

  /** A part of an answer to this replica: operations of any author, each checked as its author's and as the sender's to hand on. */
  function receiveAnswer(frame: Record<string, unknown>, sender: string, accessContext: AccessContext): boolean {
    const operations = operationsOf(frame);
    const changed = operations.length > 0 && takeOperations({ frame: { sender, batchId: frame.batchId, operations }, accessContext });
    if (frame.last === true) catchUp.answerArrived();
    return changed;
  }

  /** The operations list of a frame from a peer, checked for shape and for the metadata one frame may carry. */
  function operationsOf(frame: Record<string, unknown>): Record<string, unknown>[] {
    if (!Array.isArray(frame.operations) || !frame.operations.every(isPlainObject)) throw new Error('Operations message is invalid');
    const metadataCount = frame.operations.filter((operation) => operation.kind === 'meta').length;
    if (metadataCount > limits.maxMetadataPerFrame) throw new CollaborationLimitError('frame-metadata', limits.maxMetadataPerFrame);
    return frame.operations;
  }

  /**
   * A part of a shared state from a peer. One of this document and initial
   * text is taken as an answer's operations are: operations of any author,
   * each checked as its author's and as the sender's to hand on. A state of
   * another document or initial text, from a peer who may edit, is gathered
   * until its last part and offered to the listeners, who may start anew
   * from it, unless it only asks to catch up.
   */
  function receiveState(frame: Record<string, unknown>, sender: string, accessContext: AccessContext): boolean {
    if (!allows('state', 'presence', sender, accessContext)) return false;
    const { state } = frame;
    if (!isPlainObject(state) || state.protocol !== COLLABORATION_STATE_PROTOCOL || typeof state.initialMarkdown !== 'string') throw new Error('Collaboration state is invalid');
    if (state.documentId !== frame.documentId) return false;
    const shareId = typeof frame.batchId === 'string' && frame.batchId.length <= 400 ? frame.batchId : null;
    if (state.documentId !== documentId || state.initialMarkdown !== initialMarkdown) {
      if (frame.catchUp === true || !allows('state', 'edit', sender, accessContext)) return false;
      const valid = validateCollaborationState(state);
      const part = Number.isSafeInteger(frame.part) ? (frame.part as number) : 1;
      const whole = shareId === null ? valid : sharedParts.add(sender, shareId, part, frame.last === true, valid, limits.maxOperations);
      if (whole) emit({ type: 'base', actor: sender, state: whole });
      return whole !== null;
    }
    // Each operation not applied here yet is checked as it is taken; the others are passed over.
    const operations = operationsOf(state);
    return operations.length > 0 && takeOperations({ frame: { sender, batchId: shareId ?? undefined, operations }, accessContext });
  }

  /** Queues the whole state for every peer: its initial text in each part, its operations shared out oldest first. */
  function queueShare(): void {
    const head = { protocol: COLLABORATION_STATE_PROTOCOL, documentId, initialMarkdown };
    const room = frameBytes() - utf8ByteLength(JSON.stringify(head)) - 1000;
    if (room < 10_000) throw new Error('Collaboration state is too large to export');
    const parts = framesOf(relayable(() => true), room + 1000);
    if (parts.length > outbox.room()) throw new Error('Offline collaboration queue is full');
    const shareId = `${actorId}:share:${++batchCounter}`;
    parts.forEach((operations, index) =>
      outbox.enqueue({
        protocol: COLLABORATION_PROTOCOL,
        type: 'state',
        version: 1,
        documentId,
        sender: actorId,
        batchId: shareId,
        part: index + 1,
        ...(index === parts.length - 1 ? { last: true } : {}),
        state: { ...head, operations },
      }),
    );
    startFlush();
  }

  /**
   * A frame from someone whose copy of the document has another id (another
   * path): a shared state may be taken by a new session; anything else is
   * not applied, and the listeners hear of it once per peer.
   */
  function receiveOtherDocument(frame: Record<string, unknown>, accessContext: AccessContext): boolean {
    if (!isActorId(frame.sender)) return false;
    const sender = frame.sender;
    if (frame.type === 'state') return receiveState(frame, sender, accessContext);
    if (peersOnOtherDocuments.has(sender) || !allows('presence', 'presence', sender, accessContext)) return false;
    peersOnOtherDocuments.add(sender);
    emit({ type: 'other-document', actor: sender });
    return false;
  }

  /** An operations frame under this replica's own actor id that holds operations it never made. */
  function noticeOwnActorFrom(frame: Record<string, unknown>): void {
    if (sameActorReported || frame.type !== 'operations' || !Array.isArray(frame.operations)) return;
    if (!frame.operations.some((operation) => isPlainObject(operation) && typeof operation.opId === 'string' && !applied.has(operation.opId))) return;
    sameActorReported = true;
    emit({ type: 'same-actor' });
  }

  function receivePresence(frame: Record<string, unknown>, sender: string, accessContext: AccessContext): boolean {
    if (!allows('presence', 'presence', sender, accessContext) || !isPlainObject(frame.presence) || !isWellFormedValue(frame.presence)) return false;
    const entry: PresenceEntry = { ...copyJson(frame.presence, PRESENCE_LIMIT_BYTES), actor: sender, updatedAt: now() };
    presence.delete(sender);
    presence.set(sender, entry);
    while (presence.size > limits.maxPresence) {
      let oldest: PresenceEntry | null = null;
      for (const candidate of presence.values()) if (!oldest || candidate.updatedAt < oldest.updatedAt) oldest = candidate;
      presence.delete(oldest!.actor);
    }
    emit({ type: 'presence', actor: sender });
    return true;
  }

  /** Whether the access check lets `sender` send a frame of `kind`, which needs `permission`. */
  function allows(kind: 'state' | 'presence', permission: CollaborationPermission, sender: string, accessContext: AccessContext): boolean {
    try {
      return accessController({ kind, actor: sender }, { ...accessContext, sender, requiredPermission: permission, resourceOwner: null }) === true;
    } catch {
      return false;
    }
  }

  function exportState(): CollaborationState {
    try {
      return copyJson({ protocol: COLLABORATION_STATE_PROTOCOL, documentId, initialMarkdown, operations: log }, STATE_LIMIT_BYTES);
    } catch (error) {
      // This session's own history, not a peer's message, has outgrown what a state may carry.
      if (error instanceof Error && error.message === 'Collaboration payload is too large') throw new Error('Collaboration state is too large to export');
      throw error;
    }
  }

  function detachTransport({ close = false }: { close?: boolean } = {}): void {
    const current = transport;
    stopListening?.();
    stopListening = null;
    transport = null;
    if (close && current?.close) {
      try {
        void Promise.resolve(current.close()).catch(logFailure('Closing a collaboration transport'));
      } catch (error) {
        logFailure('Closing a collaboration transport')(error);
      }
    }
  }

  const session: MarkdownCollaborationSession = {
    actorId,
    documentId,
    get markdown() {
      return replica.text();
    },
    get closed() {
      return closed;
    },
    exportMarkdown: () => replica.text(),

    subscribe(listener) {
      if (typeof listener !== 'function') throw new TypeError('Listener must be a function');
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    editOperations,
    applyLocalEdit: (start, deleteCount, text, editOptions) => applyBatchWith(editOperations(start, deleteCount, text, editOptions), { local: true }, true, true),
    replaceMarkdown: (text, editOptions) => applyBatchWith(editOperations(0, replica.length, text, editOptions), { local: true }, true, true),
    applyBatch: (operations, batch = {}) => applyBatchWith(operations, batch, true),

    receive(message, accessContext = {}) {
      assertOpen();
      // An answer for another replica is passed over before it costs anything here.
      if (isPlainObject(message) && message.to !== undefined && message.to !== actorId) return false;
      const copy = copyJson(message, limits.maxMessageBytes);
      if (!isPlainObject(copy) || copy.protocol !== COLLABORATION_PROTOCOL) return false;
      if (copy.sender === actorId) {
        noticeOwnActorFrom(copy);
        return false;
      }
      try {
        if (copy.documentId !== documentId) return receiveOtherDocument(copy, accessContext);
        const sender = assertActorId(copy.sender);
        noteVouchedRole(sender, accessContext);
        switch (copy.type) {
          case 'operations':
            for (const operation of operationsOf(copy)) {
              if (operation.actor !== sender) throw new Error('Operation actor does not match message sender');
            }
            return takeOperations({ frame: copy, accessContext });
          case 'answer':
            return receiveAnswer(copy, sender, accessContext);
          case 'catch-up':
            return answerRequest(copy, sender, accessContext);
          case 'state':
            return receiveState(copy, sender, accessContext);
          case 'presence':
            return receivePresence(copy, sender, accessContext);
          default:
            return false;
        }
      } finally {
        catchUp.settle();
      }
    },

    addComment({ start, end, body, ...extra }) {
      if (typeof body !== 'string' || body.trim() === '') throw new Error('Comment body is required');
      return upsertMetadata(
        'comment',
        { ...extra, anchor: replica.makeAnchor(start, end), body: cutCodePoints(body.trim(), COMMENT_LIMIT), author: actorId, createdAt: now(), resolved: false },
        newItemId(),
      );
    },
    updateComment(id, patch) {
      const data = liveContent('comment', id, 'Unknown comment');
      return upsertMetadata('comment', { ...data, ...copyJson(patch ?? {}, limits.maxMessageBytes), author: data.author }, id);
    },
    removeComment(id) {
      assertOpen();
      requirePermission('comment');
      liveContent('comment', id, 'Unknown comment');
      return applyBatchWith([metaOperation('comment', id, 'delete', clock + 1)], { local: true }, true);
    },
    addSuggestion({ start, end, replacement, note }) {
      return upsertMetadata(
        'suggestion',
        {
          anchor: replica.makeAnchor(start, end),
          replacement: typeof replacement === 'string' ? replacement : String(replacement ?? ''),
          note: cutCodePoints(typeof note === 'string' ? note : '', COMMENT_LIMIT),
          author: actorId,
          createdAt: now(),
          status: 'open',
        },
        newItemId(),
      );
    },
    updateSuggestion(id, patch) {
      const data = liveContent('suggestion', id, 'Unknown suggestion');
      return upsertMetadata('suggestion', { ...data, ...copyJson(patch ?? {}, limits.maxMessageBytes), author: data.author }, id);
    },
    applySuggestion(id) {
      assertOpen();
      requirePermission('edit');
      requirePermission('suggest');
      const fields = itemFields(metadata.suggestion.get(id));
      if (!fields || fields.status !== 'open') throw new Error('Unknown open suggestion');
      const range = resolveAnchor(fields.anchor);
      const replacement = typeof fields.replacement === 'string' ? fields.replacement : '';
      const edits = editOperations(range.start, range.end - range.start, replacement);
      const seq = clock + edits.length + 1;
      const accepted = metaOperation('suggestion', id, 'upsert', seq, { ...fields, status: 'accepted', acceptedAt: now(), acceptedBy: actorId });
      return applyBatchWith([...edits, accepted], { local: true }, true, true);
    },
    listComments: () => list('comment'),
    listSuggestions: () => list('suggestion'),
    makeAnchor: (start, end) => replica.makeAnchor(start, end),
    resolveAnchor,

    setPresence(value) {
      assertOpen();
      requirePermission('presence');
      const copy = wellFormedCopy(isPlainObject(value) ? value : {}, PRESENCE_LIMIT_BYTES);
      presence.delete(actorId);
      presence.set(actorId, { ...copy, actor: actorId, updatedAt: now() });
      outbox.enqueue({ protocol: COLLABORATION_PROTOCOL, type: 'presence', version: 1, documentId, sender: actorId, presence: copy });
      startFlush();
      emit({ type: 'presence', actor: actorId });
    },
    getPresence: () => [...presence.values()].map((entry) => ({ ...entry })),

    getRole: () => role,
    hasPermission: (permission) => permissions.has(permission),
    setLocalRole(next) {
      if (!isCollaborationRole(next)) throw new Error('Unknown collaboration role');
      role = next;
      permissions = permissionsOf(next);
    },

    getAuthorship() {
      const runs: AuthorshipRun[] = [];
      let position = 0;
      let current: AuthorshipRun | null = null;
      const parts: string[] = [];
      for (const node of replica.visible()) {
        const author = node.actor === BASE_ACTOR ? 'original' : node.actor;
        if (!current || current.author !== author || current.authorship !== node.authorship) {
          if (current) current.text = parts.splice(0).join('');
          current = { author, authorship: node.authorship, start: position, end: position, text: '' };
          runs.push(current);
        }
        parts.push(node.value);
        position += 1;
        current.end = position;
      }
      if (current) current.text = parts.join('');
      return runs;
    },
    getHistory: () => history.map((record) => ({ ...record, counts: { ...record.counts } })),
    getConflictHistory: () => conflicts.map((record) => ({ ...record })),

    createCheckpoint() {
      return Object.freeze({
        protocol: COLLABORATION_PROTOCOL,
        version: 1 as const,
        documentId,
        markdown: replica.text(),
        comments: list('comment'),
        suggestions: list('suggestion'),
        state: exportState(),
        createdAt: now(),
      });
    },
    exportState,
    mergeState(value) {
      assertOpen();
      const state = validateCollaborationState(value);
      if (state.documentId !== documentId || state.initialMarkdown !== initialMarkdown) throw new Error('The invite uses a different document baseline');
      return applyBatchWith(state.operations, { local: false, sender: actorId }, false, false, true);
    },

    attachTransport(next) {
      assertOpen();
      if (!isTransport(next)) throw new Error('Transport must provide send and subscribe');
      detachTransport();
      transport = next;
      stopListening = next.subscribe((message, context) => {
        try {
          session.receive(message, (isPlainObject(context) ? context : {}) as AccessContext);
        } catch (error) {
          emit({ type: 'error', error });
        }
      });
    },
    detachTransport,
    flush: flushOutbox,
    shareState() {
      assertOpen();
      requirePermission('edit');
      queueShare();
    },
    catchUp(reason = 'reconnect') {
      assertOpen();
      catchUp.start(reason);
    },
    hasLocalOperations: () => log.some((operation) => operation.actor === actorId),
    pendingMessages: () => outbox.pending(),
    close({ closeTransport = false } = {}) {
      detachTransport({ close: closeTransport });
      listeners.clear();
      presence.clear();
      outbox.clear();
      held.clear();
      sharedParts.clear();
      catchUp.stop();
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
      closed = true;
    },
  };

  if (initialState) session.mergeState(initialState);
  if (options.transport) session.attachTransport(options.transport);
  return session;
}
