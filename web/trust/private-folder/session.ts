// An unlocked folder: the revision graph of each document, read with every
// object authenticated first, and writes checked against the head the
// caller last saw, read back, and followed by a fresh look at the heads.
import { CONFLICT_MESSAGES, PrivateSyncError, SyncConflictError, compareCodeUnits, sortRevisions } from './errors';
import { NAME_PATTERN, fromBase64Url, isRevisionName, parseJsonObject, sameBytes, storedBytes, toBase64Url, utf8 } from './encoding';
import { documentId, seal, sha256Name, unseal, type FolderKeys, type SealedRecord } from './keys';
import type { FolderIO } from './folder-io';
import { MAX_PARENTS, MAX_PAYLOAD_BYTES, PRIVATE_SYNC_LIMITS } from './limits';
import { OBJECTS_PREFIX } from './manifest';
import { normaliseDocumentName } from './names';

// Fixed for every folder of this format, like the key-check texts.
const OBJECT_LABEL = 'brindlemar-private-object:v1';

interface Payload {
  documentId: string;
  path: string;
  parents: string[];
  deleted: boolean;
  content?: string;
  createdAt: string;
  deviceId: string;
}

interface Revision {
  revision: string;
  payload: Payload;
}

interface DocumentGraph {
  path: string;
  id: string;
  heads: Revision[];
}

export interface WriteResult {
  path: string;
  revision: string;
  deleted: boolean;
  createdAt: string;
}

export interface DocumentRecord {
  path: string;
  content: string;
  revision: string;
  createdAt: string;
  deviceId: string;
}

export interface ConflictEntry {
  path: string;
  content: string | null;
  deleted: boolean;
  revision: string;
  parents: string[];
  createdAt: string;
  deviceId: string;
}

export interface ListedDocument {
  path: string;
  revision: string | null;
  deleted: boolean;
  conflict: boolean;
  revisions: string[];
}

export interface PrivateFolderSession {
  readDocument(name: string): Promise<DocumentRecord | null>;
  writeDocument(name: string, text: string, options?: { baseRevision?: string | null; deviceId?: string }): Promise<WriteResult>;
  deleteDocument(name: string, options?: { baseRevision?: string | null; deviceId?: string }): Promise<WriteResult>;
  inspectConflicts(name: string): Promise<ConflictEntry[]>;
  resolveConflict(name: string, text: string, options: { parentRevisions: string[]; deviceId?: string }): Promise<WriteResult>;
  listDocuments(): Promise<ListedDocument[]>;
}

const objectPattern = new RegExp(`^${OBJECTS_PREFIX.replace(/\./g, '\\.')}(${NAME_PATTERN})/(${NAME_PATTERN})\\.spx$`);
const objectPath = (id: string, revision: string) => `${OBJECTS_PREFIX}${id}/${revision}.spx`;
const objectData = (id: string) => utf8(`${OBJECT_LABEL}:${id}`);
const cutDeviceId = (deviceId: unknown) => (typeof deviceId === 'string' ? Array.from(deviceId).slice(0, 128).join('') : '');

async function listObjects(io: FolderIO, prefix: string): Promise<string[]> {
  const listed: unknown = await io.list(prefix);
  if (!Array.isArray(listed) || listed.length > PRIVATE_SYNC_LIMITS.maxObjects) {
    throw new PrivateSyncError('STORAGE_LIMIT', 'The private folder contains too many revision objects.');
  }
  return listed.filter((path): path is string => typeof path === 'string');
}

/** The one byte form of an object's envelope: fixed key order, no blanks, base64url without fill. */
function envelopeBytes(sealed: SealedRecord): Uint8Array<ArrayBuffer> {
  return utf8(JSON.stringify({ format: 'brindlemar-private-object', version: 1, iv: sealed.iv, ciphertext: sealed.ciphertext }));
}

/**
 * Refuses an envelope whose bytes are not the canonical form of its fields.
 * Another form of the same fields would hash to another valid name and show
 * as a second, concurrent revision that nobody wrote.
 */
function checkCanonical(bytes: Uint8Array, envelope: Record<string, unknown>): void {
  const canonical = envelopeBytes({ iv: toBase64Url(fromBase64Url(envelope.iv)), ciphertext: toBase64Url(fromBase64Url(envelope.ciphertext)) });
  if (!sameBytes(bytes, canonical)) throw new PrivateSyncError('INVALID_ENVELOPE', 'An encrypted revision is not in its canonical form.');
}

function validPayload(value: Record<string, unknown>, id: string): Payload {
  const { parents, deleted, content } = value;
  const valid =
    value.documentId === id &&
    typeof value.path === 'string' &&
    Array.isArray(parents) &&
    parents.length <= MAX_PARENTS &&
    parents.every(isRevisionName) &&
    typeof deleted === 'boolean' &&
    (deleted || typeof content === 'string') &&
    typeof value.createdAt === 'string' &&
    typeof value.deviceId === 'string';
  if (!valid) throw new PrivateSyncError('INVALID_PAYLOAD', 'An encrypted revision payload failed validation.');
  return value as unknown as Payload;
}

export function createSession(io: FolderIO, keys: FolderKeys, now: () => Date): PrivateFolderSession {
  async function loadRevision(id: string, revision: string): Promise<Revision | null> {
    const bytes = storedBytes(await io.read(objectPath(id, revision)));
    if (bytes === null) return null;
    if (bytes.length > PRIVATE_SYNC_LIMITS.maxObjectBytes) {
      throw new PrivateSyncError('STORAGE_LIMIT', 'An encrypted revision exceeds the size limit.');
    }
    if ((await sha256Name(bytes)) !== revision) {
      throw new PrivateSyncError('INTEGRITY_FAILED', 'An encrypted revision does not match its filename.');
    }
    const envelope = parseJsonObject(bytes, 'INVALID_ENVELOPE', 'An encrypted revision envelope is invalid.');
    if (envelope.format !== 'brindlemar-private-object' || envelope.version !== 1) {
      throw new PrivateSyncError('INVALID_ENVELOPE', 'An encrypted revision format is unsupported.');
    }
    checkCanonical(bytes, envelope);
    const plaintext = await unseal(keys, { iv: envelope.iv, ciphertext: envelope.ciphertext }, objectData(id));
    const payload = validPayload(parseJsonObject(plaintext, 'INVALID_PAYLOAD', 'An encrypted revision payload is invalid.'), id);
    const path = normaliseDocumentName(payload.path);
    if ((await documentId(keys, path)) !== id) {
      throw new PrivateSyncError('INTEGRITY_FAILED', 'An encrypted revision is bound to another path.');
    }
    return { revision, payload: { ...payload, path } };
  }

  /** The heads of document `id` among `listed`; every object authenticated. */
  async function loadGraph(id: string, listed: string[]): Promise<Revision[]> {
    const names = new Set<string>();
    for (const path of listed) {
      const match = objectPattern.exec(path);
      if (match && match[1] === id) names.add(match[2]);
    }
    const loaded: Revision[] = [];
    for (const revision of sortRevisions(names)) {
      const found = await loadRevision(id, revision);
      if (found) loaded.push(found);
    }
    const named = new Set(loaded.flatMap(({ payload }) => payload.parents));
    return loaded.filter(({ revision }) => !named.has(revision)).sort((a, b) => compareCodeUnits(a.revision, b.revision));
  }

  async function load(name: string): Promise<DocumentGraph> {
    const path = normaliseDocumentName(name);
    const id = await documentId(keys, path);
    const heads = await loadGraph(id, await listObjects(io, `${OBJECTS_PREFIX}${id}/`));
    return { path, id, heads };
  }

  const conflict = (graph: DocumentGraph, message?: string) =>
    new SyncConflictError({ path: graph.path, revisions: graph.heads.map((head) => head.revision), message });

  function expectHead(graph: DocumentGraph, baseRevision: string | null | undefined): Revision | null {
    if (graph.heads.length > 1) throw conflict(graph);
    const head = graph.heads[0] ?? null;
    if ((head?.revision ?? null) !== (baseRevision ?? null)) throw conflict(graph, CONFLICT_MESSAGES.changed);
    return head;
  }

  async function store(graph: DocumentGraph, fields: Omit<Payload, 'documentId' | 'path' | 'createdAt'>): Promise<WriteResult> {
    const createdAt = now().toISOString();
    const { content, ...rest } = fields;
    const payload = {
      documentId: graph.id,
      path: graph.path,
      parents: rest.parents,
      deleted: rest.deleted,
      ...(rest.deleted ? {} : { content }),
      createdAt,
      deviceId: rest.deviceId,
    };
    const plaintext = utf8(JSON.stringify(payload));
    if (plaintext.length > MAX_PAYLOAD_BYTES) throw tooLarge();
    const sealed = await seal(keys, plaintext, objectData(graph.id));
    const envelope = envelopeBytes(sealed);
    if (envelope.length > PRIVATE_SYNC_LIMITS.maxObjectBytes) throw tooLarge();
    const revision = await sha256Name(envelope);
    const path = objectPath(graph.id, revision);
    const existing = storedBytes(await io.read(path));
    if (existing !== null && !sameBytes(existing, envelope)) {
      throw new PrivateSyncError('REVISION_COLLISION', 'An encrypted revision path already contains different data.');
    }
    if (existing === null) await io.write(path, envelope);
    const stored = storedBytes(await io.read(path));
    if (stored === null || !sameBytes(stored, envelope)) {
      throw new PrivateSyncError('STORAGE_WRITE_FAILED', 'The encrypted revision was not stored exactly.');
    }
    const after = await load(graph.path);
    if (after.heads.length !== 1 || after.heads[0].revision !== revision) throw conflict(after);
    return { path: graph.path, revision, deleted: rest.deleted, createdAt };
  }

  const entry = ({ revision, payload }: Revision): ConflictEntry => ({
    path: payload.path,
    content: payload.deleted ? null : (payload.content ?? null),
    deleted: payload.deleted,
    revision,
    parents: [...payload.parents],
    createdAt: payload.createdAt,
    deviceId: payload.deviceId,
  });

  return Object.freeze({
    async readDocument(name: string): Promise<DocumentRecord | null> {
      const graph = await load(name);
      if (graph.heads.length > 1) throw conflict(graph);
      const head = graph.heads[0];
      if (!head || head.payload.deleted) return null;
      const { payload } = head;
      return { path: payload.path, content: payload.content ?? '', revision: head.revision, createdAt: payload.createdAt, deviceId: payload.deviceId };
    },

    async writeDocument(name: string, text: string, { baseRevision = null, deviceId = '' }: { baseRevision?: string | null; deviceId?: string } = {}) {
      if (typeof text !== 'string') throw new PrivateSyncError('INVALID_CONTENT', 'Private-folder documents must be text.');
      const graph = await load(name);
      const head = expectHead(graph, baseRevision);
      return store(graph, { parents: head ? [head.revision] : [], deleted: false, content: text, deviceId: cutDeviceId(deviceId) });
    },

    async deleteDocument(name: string, { baseRevision = null, deviceId = '' }: { baseRevision?: string | null; deviceId?: string } = {}) {
      const graph = await load(name);
      const head = expectHead(graph, baseRevision);
      if (!head) throw new PrivateSyncError('NOT_FOUND', 'The private-folder document does not exist.');
      return store(graph, { parents: [head.revision], deleted: true, deviceId: cutDeviceId(deviceId) });
    },

    async inspectConflicts(name: string) {
      return (await load(name)).heads.map(entry);
    },

    async resolveConflict(name: string, text: string, options: { parentRevisions: string[]; deviceId?: string }) {
      const given = options?.parentRevisions;
      if (typeof text !== 'string' || !Array.isArray(given) || !given.every((revision) => typeof revision === 'string')) {
        throw new PrivateSyncError('INVALID_RESOLUTION', 'Conflict resolution needs text and all parent revisions.');
      }
      const graph = await load(name);
      const heads = graph.heads.map((head) => head.revision);
      const parents = sortRevisions(new Set(given));
      if (heads.length < 2 || heads.length !== parents.length || heads.some((head, i) => head !== parents[i])) {
        throw conflict(graph, CONFLICT_MESSAGES.resolutionChanged);
      }
      return store(graph, { parents, deleted: false, content: text, deviceId: cutDeviceId(options.deviceId) });
    },

    async listDocuments() {
      const listed = await listObjects(io, OBJECTS_PREFIX);
      const ids = new Set<string>();
      for (const path of listed) {
        const match = objectPattern.exec(path);
        if (match) ids.add(match[1]);
      }
      const documents: ListedDocument[] = [];
      for (const id of sortRevisions(ids)) {
        const heads = await loadGraph(id, listed);
        if (heads.length === 0) continue;
        const single = heads.length === 1 ? heads[0] : null;
        documents.push({
          path: heads[0].payload.path,
          revision: single?.revision ?? null,
          deleted: single?.payload.deleted ?? false,
          conflict: !single,
          revisions: heads.map((head) => head.revision),
        });
      }
      return documents.sort((a, b) => compareCodeUnits(a.path, b.path));
    },
  });
}

function tooLarge() {
  return new PrivateSyncError('DOCUMENT_TOO_LARGE', 'The document exceeds the encrypted-object limit.');
}
