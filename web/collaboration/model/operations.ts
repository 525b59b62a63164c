// The three operations a shared document is made of, and their checks.
import { assertActorId, codePointLength, isActorId, isCharacterId, isSequence } from './identifiers';
import { copyJson, isPlainObject, isWellFormedValue, utf8ByteLength, jsonText } from './json-copy';

export const COLLABORATION_PROTOCOL = 'brindlemar.collaboration/v1';
export const COLLABORATION_STATE_PROTOCOL = 'brindlemar.collaboration-state/v1';

export const METADATA_LIMIT_BYTES = 100_000;
export const PRESENCE_LIMIT_BYTES = 10_000;
export const STATE_LIMIT_BYTES = 3_000_000;

export type MetadataEntity = 'comment' | 'suggestion';

export interface InsertOperation {
  kind: 'insert';
  opId: string;
  actor: string;
  seq: number;
  id: string;
  after: string | null;
  value: string;
  authorship?: string;
}

export interface DeleteOperation {
  kind: 'delete';
  opId: string;
  actor: string;
  seq: number;
  target: string;
}

export interface MetaOperation {
  kind: 'meta';
  opId: string;
  actor: string;
  seq: number;
  entity: MetadataEntity;
  id: string;
  action: 'upsert' | 'delete';
  data?: Record<string, unknown>;
}

export type CollaborationOperation = InsertOperation | DeleteOperation | MetaOperation;

export interface CollaborationState {
  protocol: typeof COLLABORATION_STATE_PROTOCOL;
  documentId: string;
  initialMarkdown: string;
  operations: CollaborationOperation[];
}

export function insertOpId(actor: string, seq: number): string {
  return `insert:${actor}:${seq}`;
}

export function deleteOpId(actor: string, seq: number): string {
  return `delete:${actor}:${seq}`;
}

export function metaOpId(entity: string, id: string, actor: string, seq: number): string {
  return `meta:${entity}:${id}:${actor}:${seq}`;
}

/**
 * A comment's or suggestion's id: its author's actor id, "/" and a name. The
 * author is part of the id, so no operation can make an item someone else's.
 */
export function isMetadataId(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 150 && metadataAuthor(value) !== null && !value.endsWith('/');
}

/** The author an item id names, or null. */
export function metadataAuthor(id: string): string | null {
  const author = id.slice(0, id.indexOf('/'));
  return isActorId(author) ? author : null;
}

function fail(message: string): never {
  throw new Error(message);
}

/** Checks every field of an operation; throws the first fault's message. */
export function validateOperation(value: unknown): CollaborationOperation {
  if (!isPlainObject(value)) fail('Invalid collaboration operation');
  const operation = value as Record<string, unknown>;
  if (typeof operation.opId !== 'string' || operation.opId.length > 320) fail('Operation id is invalid');
  const actor = assertActorId(operation.actor);
  if (!isSequence(operation.seq)) fail('Operation sequence is invalid');
  const seq = operation.seq;
  let expectedOpId: string;
  switch (operation.kind) {
    case 'insert':
      if (operation.id !== `${actor}:${seq}`) fail('Character id must match its actor and sequence');
      if (operation.after !== null && !isCharacterId(operation.after)) fail('Insertion anchor is invalid');
      if (typeof operation.value !== 'string' || operation.value.length === 0 || operation.value.length > 2 || codePointLength(operation.value) !== 1) {
        fail('Insertions contain exactly one Unicode character');
      }
      // A lone surrogate counts as one code point but can never be saved as UTF-8.
      if (!operation.value.isWellFormed()) fail('Insertions must be well-formed text');
      if (operation.authorship !== undefined && (typeof operation.authorship !== 'string' || operation.authorship.length === 0 || operation.authorship.length > 64)) {
        fail('Invalid collaboration operation');
      }
      expectedOpId = insertOpId(actor, seq);
      break;
    case 'delete':
      if (!isCharacterId(operation.target)) fail('Deletion target is invalid');
      expectedOpId = deleteOpId(actor, seq);
      break;
    case 'meta':
      if (operation.entity !== 'comment' && operation.entity !== 'suggestion') fail('Metadata entity is invalid');
      if (!isMetadataId(operation.id)) fail('Metadata id is invalid');
      if (operation.action !== 'upsert' && operation.action !== 'delete') fail('Metadata action is invalid');
      if (operation.action === 'upsert' && !isValidMetadataData(operation.data)) fail('Metadata data is invalid');
      if (operation.action === 'upsert' && (operation.data as Record<string, unknown>).author !== metadataAuthor(operation.id)) fail('Metadata author must be the one its id names');
      expectedOpId = metaOpId(operation.entity, operation.id, actor, seq);
      break;
    default:
      fail('Unknown collaboration operation');
  }
  if (operation.opId !== expectedOpId) fail('Operation id must match its actor and sequence');
  return operation as unknown as CollaborationOperation;
}

/** Metadata data: an object naming its author, within the size limit, every text in it well-formed. */
function isValidMetadataData(data: unknown): data is Record<string, unknown> {
  if (!isPlainObject(data) || !isActorId(data.author) || !isWellFormedValue(data)) return false;
  try {
    return utf8ByteLength(jsonText(data)) <= METADATA_LIMIT_BYTES;
  } catch {
    return false;
  }
}

/** Checks an exported state and answers a copy of it. */
export function validateCollaborationState(value: unknown): CollaborationState {
  if (!isPlainObject(value) || value.protocol !== COLLABORATION_STATE_PROTOCOL) fail('Collaboration state is invalid');
  const state = copyJson(value, STATE_LIMIT_BYTES);
  if (typeof state.documentId !== 'string' || typeof state.initialMarkdown !== 'string' || !state.initialMarkdown.isWellFormed() || !Array.isArray(state.operations)) {
    fail('Collaboration state is invalid');
  }
  for (const operation of state.operations as unknown[]) validateOperation(operation);
  return state as unknown as CollaborationState;
}
