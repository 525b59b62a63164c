// Comments and suggestions. Each item is the author's content (last writer
// wins by operation version) and, for a suggestion, a decision kept apart
// from it, so an edit of the note and an acceptance made at the same time both
// hold. Whether a remote operation may apply is read from the operation alone
// (its actor, its kind and the item's author, which the id names), never from
// the item as this replica holds it: every replica decides alike, whatever
// arrived first.
import { NO_VERSION, isNewerVersion, type Version } from './identifiers';
import { metadataAuthor, type MetaOperation, type MetadataEntity } from './operations';
import type { CollaborationPermission } from './roles';

export interface SuggestionDecision {
  fields: Record<string, unknown>;
  version: Version;
}

export interface MetadataItem {
  id: string;
  deleted: boolean;
  /** The author's content; null until an upsert of it arrived. */
  data: Record<string, unknown> | null;
  version: Version;
  /** The oldest version of its content: when it was made, the same on every replica. */
  made: Version;
  decision: SuggestionDecision | null;
}

export type MetadataStore = Record<MetadataEntity, Map<string, MetadataItem>>;

export function createMetadataStore(): MetadataStore {
  return { comment: new Map(), suggestion: new Map() };
}

/** Whether `operation` accepts or rejects a suggestion, rather than changing its content. */
export function isSuggestionDecision(operation: MetaOperation): boolean {
  const status = operation.data?.status;
  return operation.entity === 'suggestion' && operation.action === 'upsert' && (status === 'accepted' || status === 'rejected');
}

/** The fields a decision sets: its status, and who accepted it when. */
function decisionFields(operation: MetaOperation): Record<string, unknown> {
  const data = operation.data!;
  return data.status === 'accepted' ? { status: 'accepted', acceptedAt: data.acceptedAt, acceptedBy: data.acceptedBy } : { status: 'rejected' };
}

/**
 * Whether decision `a` wins over `b`: an acceptance over a rejection, since
 * its replacement is in the text either way; else the newer.
 */
function decisionWins(a: SuggestionDecision, b: SuggestionDecision): boolean {
  const accepted = (decision: SuggestionDecision) => decision.fields.status === 'accepted';
  if (accepted(a) !== accepted(b)) return accepted(a);
  return isNewerVersion(a.version, b.version);
}

/** Applies `operation` to the store. */
export function applyMetadata(store: MetadataStore, operation: MetaOperation): void {
  const items = store[operation.entity];
  const item: MetadataItem = items.get(operation.id) ?? { id: operation.id, deleted: false, data: null, version: NO_VERSION, made: NO_VERSION, decision: null };
  const version = { actor: operation.actor, seq: operation.seq };
  if (isSuggestionDecision(operation)) {
    const decision = { fields: decisionFields(operation), version };
    if (!item.decision || decisionWins(decision, item.decision)) items.set(operation.id, { ...item, decision });
    return;
  }
  const made = operation.action === 'upsert' && (item.made === NO_VERSION || isNewerVersion(item.made, version)) ? version : item.made;
  if (!isNewerVersion(version, item.version)) items.set(operation.id, { ...item, made });
  else if (operation.action === 'upsert') items.set(operation.id, { ...item, deleted: false, data: operation.data ?? null, version, made });
  else items.set(operation.id, { ...item, deleted: true, version, made });
}

/** An item as listed: its content with its decision over it; null when it is not live. */
export function itemFields(item: MetadataItem | undefined): Record<string, unknown> | null {
  if (!item || item.deleted || !item.data) return null;
  return item.decision ? { ...item.data, ...item.decision.fields } : item.data;
}

export interface MetadataAccess {
  requiredPermission: CollaborationPermission;
  resourceOwner: string | null;
}

/**
 * What a metadata operation needs: a decision on a suggestion needs edit (an
 * acceptance names its actor and a finite time); anything else needs comment
 * or suggest, and moderate as well when the item is someone else's. Null for
 * an operation no one may make.
 */
export function metadataAccess(operation: MetaOperation): MetadataAccess | null {
  if (isSuggestionDecision(operation)) {
    const data = operation.data!;
    if (data.status === 'accepted' && (data.acceptedBy !== operation.actor || typeof data.acceptedAt !== 'number' || !Number.isFinite(data.acceptedAt))) return null;
    return { requiredPermission: 'edit', resourceOwner: null };
  }
  return { requiredPermission: operation.entity === 'comment' ? 'comment' : 'suggest', resourceOwner: metadataAuthor(operation.id) };
}
