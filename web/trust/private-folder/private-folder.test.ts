// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  MANIFEST_PATH,
  PrivateSyncError,
  SyncConflictError,
  createMemoryFolderIO,
  initializePrivateFolder,
  openPrivateFolder,
  type MemoryFolderIO,
} from './index';
import fixture from './fixtures/folder-v1.json';

const PASSWORD = 'correct horse battery';
const ITERATIONS = 200_000;
const text = (bytes: Uint8Array | undefined) => new TextDecoder().decode(bytes);

async function newFolder(io: MemoryFolderIO = createMemoryFolderIO()) {
  const session = await initializePrivateFolder({ io, password: PASSWORD, iterations: ITERATIONS });
  return { io, session };
}

async function failure(promise: Promise<unknown>): Promise<PrivateSyncError> {
  const error = await promise.then(
    () => null,
    (caught: unknown) => caught,
  );
  expect(error).toBeInstanceOf(PrivateSyncError);
  return error as PrivateSyncError;
}

const objectPaths = (io: MemoryFolderIO) => [...io.snapshot().keys()].filter((path) => path.endsWith('.spx'));

describe('creating and opening a private folder', () => {
  it('needs 12 characters, refuses a second manifest and writes the manifest in its fixed key order', async () => {
    const io = createMemoryFolderIO();
    const weak = await failure(initializePrivateFolder({ io, password: 'elevenchars', iterations: ITERATIONS }));
    expect([weak.code, weak.message]).toEqual(['WEAK_PASSWORD', 'Use a private-folder password with at least 12 characters.']);
    expect(io.snapshot().size).toBe(0);

    await initializePrivateFolder({ io, password: 'twelve chars', iterations: ITERATIONS });
    const manifest = text(io.snapshot().get(MANIFEST_PATH));
    expect(manifest.endsWith('}\n')).toBe(true);
    const parsed = JSON.parse(manifest);
    expect(Object.keys(parsed)).toEqual(['format', 'version', 'kdf', 'cipher', 'keyCheck', 'storage']);
    expect(parsed.kdf).toEqual({ name: 'PBKDF2', hash: 'SHA-256', iterations: ITERATIONS, salt: expect.stringMatching(/^[A-Za-z0-9_-]{22}$/) });
    expect(parsed.storage.objects).toBe('.brindlemar-private/objects/<opaque-id>/<revision>.spx');

    const again = await failure(initializePrivateFolder({ io, password: 'twelve chars', iterations: ITERATIONS }));
    expect([again.code, again.message]).toEqual(['ALREADY_INITIALIZED', 'This folder already has a private-sync manifest.']);
  });

  it('refuses wrong passwords, unsafe work factors before deriving, and folders without a manifest', async () => {
    const { io } = await newFolder();
    const wrong = await failure(openPrivateFolder({ io, password: 'not the passphrase' }));
    expect(wrong.code).toBe('AUTHENTICATION_FAILED');

    const manifest = JSON.parse(text(io.snapshot().get(MANIFEST_PATH)));
    const weakened = createMemoryFolderIO({ [MANIFEST_PATH]: JSON.stringify({ ...manifest, kdf: { ...manifest.kdf, iterations: 100_000 } }) });
    const derive = vi.spyOn(globalThis.crypto.subtle, 'deriveBits');
    const bounds = await failure(openPrivateFolder({ io: weakened, password: PASSWORD }));
    expect([bounds.code, bounds.message]).toEqual(['INVALID_MANIFEST', 'The private-folder work factor is outside safe bounds.']);
    expect(derive).not.toHaveBeenCalled();
    derive.mockRestore();

    for (const [io, code] of [
      [createMemoryFolderIO(), 'NOT_INITIALIZED'],
      [createMemoryFolderIO({ [MANIFEST_PATH]: new Uint8Array([0xef, 0xbb, 0xbf, 0x7b, 0x7d]) }), 'INVALID_MANIFEST'],
      [createMemoryFolderIO({ [MANIFEST_PATH]: JSON.stringify({ ...manifest, kdf: { ...manifest.kdf, salt: 'AAAA' } }) }), 'INVALID_MANIFEST'],
      [{ read: async () => null, write: async () => {}, list: async () => [] }, 'INVALID_ADAPTER'],
      [{ ...createMemoryFolderIO(), read: async () => 42 }, 'INVALID_STORAGE_VALUE'],
    ] as const) {
      expect((await failure(openPrivateFolder({ io, password: PASSWORD }))).code).toBe(code);
    }
  });

  it('takes a passphrase in normal form C, and still opens a folder made with a decomposed one', async () => {
    const composed = 'Café crème brûlée'.normalize('NFC');
    const decomposed = composed.normalize('NFD');
    expect(decomposed).not.toBe(composed);
    for (const [made, typed] of [
      [composed, decomposed],
      [decomposed, composed],
    ]) {
      const io = createMemoryFolderIO();
      await initializePrivateFolder({ io, password: made, iterations: ITERATIONS });
      await expect(openPrivateFolder({ io, password: typed })).resolves.toBeDefined();
    }
    // A folder made before passphrases were normalised took the decomposed text as it was typed.
    const io = createMemoryFolderIO();
    const asTyped = vi.spyOn(String.prototype, 'normalize').mockImplementation(function (this: string) {
      return String(this);
    });
    await initializePrivateFolder({ io, password: decomposed, iterations: ITERATIONS });
    asTyped.mockRestore();
    await expect(openPrivateFolder({ io, password: decomposed })).resolves.toBeDefined();
    expect((await failure(openPrivateFolder({ io, password: composed }))).code).toBe('AUTHENTICATION_FAILED');
  });

  // The folder was written once with this passphrase; opening it pins the
  // key-check texts and the object label, which must never change.
  it('opens a folder written by an earlier build', async () => {
    const io = createMemoryFolderIO(fixture.files);
    const session = await openPrivateFolder({ io, password: fixture.password });
    expect(await session.readDocument(fixture.document)).toMatchObject({ content: fixture.content, deviceId: 'fixture' });
    expect((await failure(openPrivateFolder({ io, password: `${fixture.password}!` }))).code).toBe('AUTHENTICATION_FAILED');
  });
});

describe('documents in a private folder', () => {
  it('keeps names and texts encrypted and maps equivalent names to one document', async () => {
    const { io, session } = await newFolder();
    const written = await session.writeDocument('a\\b.md', 'secret text', { deviceId: 'laptop' });
    expect((await session.readDocument('./a/b.md'))?.content).toBe('secret text');
    expect(await session.readDocument('a/b.md')).toMatchObject({ path: 'a/b.md', revision: written.revision, deviceId: 'laptop' });
    for (const [path, bytes] of io.snapshot()) {
      expect(path).not.toContain('b.md');
      expect(text(bytes)).not.toMatch(/secret text|b\.md|laptop/);
    }
    const envelope = JSON.parse(text(io.snapshot().get(objectPaths(io)[0])));
    expect(Object.keys(envelope)).toEqual(['format', 'version', 'iv', 'ciphertext']);

    for (const [name, message] of [
      ['', 'Document path is empty or too long.'],
      ['/a', 'Private-folder paths must be relative.'],
      ['C:/a', 'Private-folder paths must be relative.'],
      ['a/../b', 'Private-folder paths cannot escape their folder.'],
      ['a//b', 'Private-folder paths cannot escape their folder.'],
    ]) {
      const refused = await failure(session.writeDocument(name, 'x'));
      expect([refused.code, refused.message]).toEqual(['INVALID_PATH', message]);
    }
  });

  it('records edits from two devices as a conflict until one resolution names both', async () => {
    const { io, session } = await newFolder();
    const first = await session.writeDocument('note.md', 'base');
    const other = createMemoryFolderIO(Object.fromEntries(io.snapshot()));
    const elsewhere = await openPrivateFolder({ io: other, password: PASSWORD });
    const here = await session.writeDocument('note.md', 'edited here', { baseRevision: first.revision });
    const there = await elsewhere.writeDocument('note.md', 'edited there', { baseRevision: first.revision, deviceId: 'phone' });
    // The synchronising service brings the other device's object over.
    const path = objectPaths(other).find((name) => name.includes(there.revision))!;
    await io.write(path, other.snapshot().get(path)!);

    const heads = [here.revision, there.revision].sort((a, b) => (a < b ? -1 : 1));
    const conflict = await failure(session.readDocument('note.md'));
    expect(conflict).toBeInstanceOf(SyncConflictError);
    expect(conflict).toMatchObject({ code: 'SYNC_CONFLICT', path: 'note.md', revisions: heads, message: 'The encrypted folder contains concurrent edits.' });
    const branches = await session.inspectConflicts('note.md');
    expect(branches.map((branch) => [branch.revision, branch.content])).toEqual(
      heads.map((revision) => [revision, revision === here.revision ? 'edited here' : 'edited there']),
    );
    expect(await session.listDocuments()).toEqual([{ path: 'note.md', revision: null, deleted: false, conflict: true, revisions: heads }]);

    const stale = await failure(session.resolveConflict('note.md', 'x', { parentRevisions: [here.revision] }));
    expect(stale.message).toBe('The conflict changed before it was resolved.');
    const resolved = await session.resolveConflict('note.md', 'merged', { parentRevisions: [...heads].reverse() });
    const [head] = await session.inspectConflicts('note.md');
    expect(head).toMatchObject({ revision: resolved.revision, content: 'merged', parents: heads });
  });

  it('stores nothing on a stale base, reads deletions as null and refuses oversized texts', async () => {
    const { io, session } = await newFolder();
    const first = await session.writeDocument('note.md', 'one');
    await session.writeDocument('note.md', 'two', { baseRevision: first.revision });
    const before = objectPaths(io);
    const stale = await failure(session.writeDocument('note.md', 'three', { baseRevision: first.revision }));
    expect(stale.message).toBe('The document changed in the encrypted folder. Review both versions before saving.');
    expect(objectPaths(io)).toEqual(before);

    const current = await session.readDocument('note.md');
    await session.deleteDocument('note.md', { baseRevision: current!.revision });
    expect(await session.readDocument('note.md')).toBeNull();
    expect(await session.listDocuments()).toEqual([expect.objectContaining({ path: 'note.md', deleted: true, conflict: false })]);
    expect((await failure(session.deleteDocument('other.md'))).code).toBe('NOT_FOUND');

    const tooLarge = await failure(session.writeDocument('big.md', 'x'.repeat(16_773_120)));
    expect([tooLarge.code, tooLarge.message]).toEqual(['DOCUMENT_TOO_LARGE', 'The document exceeds the encrypted-object limit.']);
    expect((await failure(session.writeDocument('big.md', 42 as unknown as string))).code).toBe('INVALID_CONTENT');
  });

  it('refuses an object written again in another form of the same fields', async () => {
    const { io, session } = await newFolder();
    await session.writeDocument('a.md', 'text a');
    const [original] = objectPaths(io);
    const envelope = JSON.parse(text(io.snapshot().get(original)));
    // The ciphertext's last character carries unused bits: setting one decodes to the same bytes.
    const last = envelope.ciphertext.at(-1);
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
    const looseBits = `${envelope.ciphertext.slice(0, -1)}${alphabet[alphabet.indexOf(last) + 1]}`;
    expect(envelope.ciphertext.length % 4).not.toBe(0);
    for (const rewritten of [
      `${JSON.stringify(envelope, null, 1)}`,
      JSON.stringify({ ...envelope, ciphertext: looseBits }),
    ]) {
      const bytes = new TextEncoder().encode(rewritten);
      const name = Buffer.from(await crypto.subtle.digest('SHA-256', bytes)).toString('base64url');
      const copy = original.replace(/[^/]+\.spx$/, `${name}.spx`);
      const folder = createMemoryFolderIO({ ...Object.fromEntries(io.snapshot()), [copy]: bytes });
      const reopened = await openPrivateFolder({ io: folder, password: PASSWORD });
      const refused = await failure(reopened.readDocument('a.md'));
      expect([refused.code, refused.message]).toEqual(['INVALID_ENVELOPE', 'An encrypted revision is not in its canonical form.']);
    }
  });

  it('fails every read of a document with a damaged or misplaced object', async () => {
    const { io, session } = await newFolder();
    await session.writeDocument('a.md', 'text a');
    await session.writeDocument('b.md', 'text b');
    const [objectA, objectB] = await Promise.all(['a.md', 'b.md'].map(async (name) => {
      const { revision } = (await session.readDocument(name))!;
      return objectPaths(io).find((path) => path.includes(revision))!;
    }));

    const flipped = io.snapshot().get(objectA)!;
    flipped[flipped.length - 5] ^= 1;
    const damaged = createMemoryFolderIO({ ...Object.fromEntries(io.snapshot()), [objectA]: flipped });
    const copied = objectA.replace(/objects\/[^/]+\//, objectB.replace(/[^/]+\.spx$/, '').replace(/^.*objects\//, 'objects/'));
    const misplaced = createMemoryFolderIO({ ...Object.fromEntries(io.snapshot()), [copied]: io.snapshot().get(objectA)! });
    for (const [folder, name, message] of [
      [damaged, 'a.md', 'An encrypted revision does not match its filename.'],
      [misplaced, 'b.md', 'Encrypted data could not be authenticated.'],
    ] as const) {
      const reopened = await openPrivateFolder({ io: folder, password: PASSWORD });
      const refused = await failure(reopened.readDocument(name));
      expect([refused.code, refused.message]).toEqual(['INTEGRITY_FAILED', message]);
      expect((await failure(reopened.listDocuments())).code).toBe('INTEGRITY_FAILED');
    }
  });
});
