// Comments and suggestions: last writer wins per item, by operation version.
import { isNewerVersion, type Version } from './identifiers';
import type { MetaOperation, MetadataEntity } from './operations';
import type { CollaborationPermission } from './roles';

export interface MetadataItem {
  id: string;
  deleted: boolean;
  data: Record<string, unknown> | null;
  version: Version;
}

export type MetadataStore = Record<MetadataEntity, Map<string, MetadataItem>>;

export function createMetadataStore(): MetadataStore {
  return { comment: new Map(), suggestion: new Map() };
}

/** Reads through the items changed earlier in the same batch to the stored ones. */
export class MetadataView {
  private readonly changed = new Map<string, MetadataItem>();
  constructor(private readonly store: MetadataStore) {}

  get(entity: MetadataEntity, id: string): MetadataItem | undefined {
    return this.changed.get(`${entity}\u0000${id}`) ?? this.store[entity].get(id);
  }

  /** Applies `operation` to the view only. */
  apply(operation: MetaOperation): void {
    const next = nextItem(this.get(operation.entity, operation.id), operation);
    if (next) this.changed.set(`${operation.entity}\u0000${operation.id}`, next);
  }
}

/** The item after `operation`, or null when the stored version is newer. */
function nextItem(item: MetadataItem | undefined, operation: MetaOperation): MetadataItem | null {
  const version = { actor: operation.actor, seq: operation.seq };
  if (item && !isNewerVersion(version, item.version)) return null;
  if (operation.action === 'upsert') return { id: operation.id, deleted: false, data: operation.data ?? null, version };
  return { id: operation.id, deleted: true, data: item?.data ?? null, version };
}

/** Applies `operation` to the store; answers whether the item changed. */
export function applyMetadata(store: MetadataStore, operation: MetaOperation): boolean {
  const next = nextItem(store[operation.entity].get(operation.id), operation);
  if (!next) return false;
  store[operation.entity].set(operation.id, next);
  return true;
}

/** Fields a decision on a suggestion may set besides its status. */
const DECISION_FIELDS = new Set(['status', 'acceptedAt', 'acceptedBy']);

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Whether an upsert only accepts or rejects an open suggestion: every field
 * but the status equal, and for an acceptance `acceptedBy` the operation's
 * actor and `acceptedAt` a finite time.
 */
function isSuggestionDecision(item: MetadataItem | undefined, operation: MetaOperation): boolean {
  const before = item && !item.deleted ? item.data : null;
  const after = operation.data;
  if (!before || !after || before.status !== 'open') return false;
  const status = after.status;
  if (status !== 'accepted' && status !== 'rejected') return false;
  const ignored = status === 'accepted' ? DECISION_FIELDS : new Set(['status']);
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  for (const key of keys) if (!ignored.has(key) && !sameJson(before[key], after[key])) return false;
  return status === 'rejected' || (after.acceptedBy === operation.actor && typeof after.acceptedAt === 'number' && Number.isFinite(after.acceptedAt));
}

export interface MetadataAccess {
  requiredPermission: CollaborationPermission;
  resourceOwner: string | null;
}

/** What a metadata operation needs: its permission, and whose item it touches. */
export function metadataAccess(item: MetadataItem | undefined, operation: MetaOperation): MetadataAccess {
  const storedAuthor = item?.data?.author;
  const owner = typeof storedAuthor === 'string' ? storedAuthor : operation.action === 'upsert' ? String(operation.data?.author ?? '') || null : null;
  if (operation.entity === 'suggestion' && operation.action === 'upsert') {
    if (isSuggestionDecision(item, operation)) return { requiredPermission: 'edit', resourceOwner: null };
    if (operation.data?.status === 'accepted') return { requiredPermission: 'moderate', resourceOwner: owner };
  }
  return { requiredPermission: operation.entity === 'comment' ? 'comment' : 'suggest', resourceOwner: owner };
}
