// @vitest-environment node
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { ExtensionLibrary, type ActivateRuntime, type PublicExtensionEntry } from './extension-library';
import { createIndexedDbExtensionStorage, type ExtensionStorage } from './indexeddb-storage';
import { packageErrorCode } from './package-error';
import { hashedPackage, newSigningKey, signedPackage, testCrypto, testManifest } from './package-testing';
import { verifyExtensionPackage } from './verify-package';

const verify = (value: unknown, allowUnsigned = false) => verifyExtensionPackage(value, { crypto: testCrypto, allowUnsigned });
const failureOf = (promise: Promise<unknown>) =>
  promise.then(
    () => 'done',
    (error: Error) => `${packageErrorCode(error)}: ${error.message}`,
  );

/** IndexedDB storage whose next saves can be made to fail. */
function storage(indexedDB = new IDBFactory()) {
  const inner = createIndexedDbExtensionStorage({ indexedDB });
  const control = { failSaves: false };
  const wrapped: ExtensionStorage = {
    load: () => inner.load(),
    save: (record) => (control.failSaves ? Promise.reject(new Error('Could not save the extension library')) : inner.save(record)),
  };
  return { storage: wrapped, inner, control, indexedDB };
}

/**
 * The running extensions, changed as the panel does: stop the old one, start
 * the new one when enabled (restarting the old on failure), and undo by
 * stopping the new one and starting the old one again.
 */
function runtime() {
  const running = new Map<string, string>();
  const control = { failStart: false, failRestore: false };
  const start = (entry: PublicExtensionEntry) => {
    if (control.failStart) throw new Error('Extension did not start in time');
    running.set(entry.id, entry.manifest.version);
  };
  const activate: ActivateRuntime = (next, previous) => {
    const id = (next ?? previous)!.id;
    const ranBefore = running.has(id);
    running.delete(id);
    if (next?.enabled) {
      try {
        start(next);
      } catch (error) {
        if (ranBefore && previous?.enabled) running.set(id, previous.manifest.version);
        throw error;
      }
    }
    return () => {
      if (control.failRestore) throw new Error('Old version did not start');
      running.delete(id);
      if (ranBefore && previous?.enabled) running.set(id, previous.manifest.version);
    };
  };
  return { running, control, activate };
}

async function libraryWithInstalled(grants = ['file.read']) {
  const store = storage();
  const library = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto, now: () => Date.UTC(2026, 0, 2) });
  const run = runtime();
  await library.installVerified(await verify(await hashedPackage(testManifest())), { grants, origin: { label: 'word-count.json' }, activate: run.activate });
  return { library, store, run };
}

describe('installing and updating', () => {
  it('keeps the entry with its grants and origin, and finds it again after reopening', async () => {
    const { library, store, run } = await libraryWithInstalled(['file.read', 'file.read']);
    expect(run.running.get('word-count')).toBe('1.2.0');
    const entry = library.get('word-count')!;
    expect(entry).toMatchObject({ grants: ['file.read'], enabled: true, installedAt: '2026-01-02T00:00:00.000Z' });
    expect(entry.origin).toEqual({ kind: 'local-file', label: 'word-count.json', verification: 'hash', fingerprint: entry.origin.fingerprint });

    const reopened = new ExtensionLibrary({ storage: createIndexedDbExtensionStorage({ indexedDB: store.indexedDB }), crypto: testCrypto });
    expect(await reopened.open()).toEqual([entry]);
    expect(reopened.getWarnings()).toEqual([]);
  });

  it('refuses an id that is installed already', async () => {
    const { library } = await libraryWithInstalled();
    expect(await failureOf(library.installVerified(await verify(await hashedPackage(testManifest()))))).toBe(
      'alreadyInstalled: This extension is already installed. Choose a newer package to update it.',
    );
  });

  it('updates only to a newer version of an installed extension, with grants it requests', async () => {
    const { library } = await libraryWithInstalled();
    const update = async (version: string, grants?: string[]) =>
      failureOf(library.updateVerified(await verify(await hashedPackage(testManifest({ version }))), { grants }));
    expect(await update('1.2.0')).toBe('newer: Choose a version newer than 1.2.0.');
    expect(await update('1.1.9')).toBe('newer: Choose a version newer than 1.2.0.');
    expect(await update('1.2.0+build.7')).toBe('newer: Choose a version newer than 1.2.0.');
    expect(await update('1.3.0', ['network.fetch'])).toBe('permissions: An extension can only receive permissions that it requests');
    expect(await failureOf(library.updateVerified(await verify(await hashedPackage(testManifest({ id: 'other', version: '2.0.0' })))))).toBe(
      'notInstalled: Install this extension before updating it.',
    );
    expect(await failureOf(library.installVerified(await verify(await hashedPackage(testManifest({ id: 'other' }))), { grants: ['file.write'] }))).toBe(
      'permissions: An extension can only receive permissions that it requests',
    );
    expect(await update('1.3.0')).toBe('done');
    expect(library.get('word-count')).toMatchObject({ manifest: { version: '1.3.0' }, grants: ['file.read'] });
  });

  it('keeps the installed grants for an update by the same key in either encoding, and none for another signer', async () => {
    const key = await newSigningKey();
    const store = storage();
    const library = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    await library.installVerified(await verify(await signedPackage(testManifest(), key, 'raw')), { grants: ['file.read'] });

    const sameKey = await verify(await signedPackage(testManifest({ version: '1.3.0' }), key, 'spki'));
    const otherKey = await verify(await signedPackage(testManifest({ version: '1.3.0' }), await newSigningKey()));
    const hashOnly = await verify(await hashedPackage(testManifest({ version: '1.3.0' })));
    const developer = await verify(testManifest({ version: '1.3.0' }), true);
    expect(await library.compareSigners(sameKey)).toEqual({ installedSigned: true, sameKey: true });
    for (const update of [otherKey, hashOnly, developer]) expect(await library.compareSigners(update)).toEqual({ installedSigned: true, sameKey: false });

    await library.updateVerified(otherKey);
    expect(library.get('word-count')?.grants).toEqual([]);
    await library.setGrant('word-count', 'file.read', true);
    await library.updateVerified(await verify(await signedPackage(testManifest({ version: '1.4.0' }), key, 'spki')));
    expect(library.get('word-count')?.grants).toEqual([]);
    const unsignedInstalled = await libraryWithInstalled();
    expect(await unsignedInstalled.library.compareSigners(otherKey)).toEqual({ installedSigned: false, sameKey: false });
    await unsignedInstalled.library.updateVerified(otherKey);
    expect(unsignedInstalled.library.get('word-count')?.grants).toEqual(['file.read']);
  });
});

describe('a change that fails', () => {
  it('leaves the old runtime running when the new version does not start, or cannot be saved', async () => {
    const { library, store, run } = await libraryWithInstalled();
    const update = await verify(await hashedPackage(testManifest({ version: '1.3.0' })));

    run.control.failStart = true;
    expect(await failureOf(library.updateVerified(update, { activate: run.activate }))).toBe('null: Extension did not start in time');
    expect([library.get('word-count')?.manifest.version, run.running.get('word-count')]).toEqual(['1.2.0', '1.2.0']);

    run.control.failStart = false;
    store.control.failSaves = true;
    expect(await failureOf(library.updateVerified(update, { activate: run.activate }))).toBe('storage: Could not save the extension library');
    expect([library.get('word-count')?.manifest.version, run.running.get('word-count')]).toEqual(['1.2.0', '1.2.0']);
    expect(((await store.inner.load()) as { extensions: { package: { manifest: { version: string } } }[] }).extensions[0].package.manifest.version).toBe('1.2.0');
  });

  it('reports a rollback when the old runtime cannot be restored either', async () => {
    const { library, store, run } = await libraryWithInstalled();
    store.control.failSaves = true;
    run.control.failRestore = true;
    const error = await library.setEnabled('word-count', false, { activate: run.activate }).catch((failure: AggregateError) => failure);
    expect(packageErrorCode(error)).toBe('rollback');
    expect((error as AggregateError).message).toBe('The extension change failed and its runtime could not be fully restored');
    expect((error as AggregateError).errors.map((inner: Error) => inner.message)).toEqual(['Could not save the extension library', 'Old version did not start']);
    expect(library.get('word-count')?.enabled).toBe(true);
  });

  it('runs changes one at a time, in the order they were asked for', async () => {
    const { library } = await libraryWithInstalled();
    const order: string[] = [];
    const slow: ActivateRuntime = async (next) => {
      order.push(`start ${next?.grants.join(',')}`);
      await new Promise((settle) => setTimeout(settle, 10));
      order.push(`end ${next?.grants.join(',')}`);
      return () => undefined;
    };
    await Promise.all([
      library.setGrant('word-count', 'command.register', true, { activate: slow }),
      library.setGrant('word-count', 'file.read', false, { activate: slow }),
    ]);
    expect(order).toEqual(['start file.read,command.register', 'end file.read,command.register', 'start command.register', 'end command.register']);
    expect(await failureOf(library.setGrant('word-count', 'network.fetch', true))).toBe('permissions: An extension can only receive permissions that it requests');
    expect(await failureOf(library.setEnabled('ghost', true))).toBe('notInstalled: Unknown extension');
    expect(await library.remove('ghost')).toBe(false);
    expect(await library.remove('word-count')).toBe(true);
    expect(library.list()).toEqual([]);
  });
});

describe('loading the saved library', () => {
  it('leaves out an entry changed in storage, with a warning, and loads the others', async () => {
    const store = storage();
    const library = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    await library.installVerified(await verify(await hashedPackage(testManifest())));
    await library.installVerified(await verify(testManifest({ id: 'scratch' }), true), { origin: { kind: 'developer' } });
    await library.installVerified(await verify(testManifest({ id: 'notes' }), true), { origin: { kind: 'developer' } });
    const saved = (await store.inner.load()) as { schema: number; extensions: Record<string, any>[] };
    saved.extensions[0].package.manifest.source = 'steal()';
    saved.extensions[1].package.manifest.source = 'steal()';
    await store.inner.save(saved);

    const reopened = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    expect((await reopened.open()).map((entry) => entry.id)).toEqual(['notes']);
    expect(reopened.getWarnings()).toEqual([
      {
        id: 'word-count',
        code: 'saved',
        values: { id: 'word-count' },
        message: 'An installed extension was not loaded: The extension hash does not match its contents. The file may have been changed.',
      },
      { id: 'scratch', code: 'saved', values: { id: 'scratch' }, message: 'An installed extension was not loaded: Saved extension contents do not match the installed copy' },
    ]);
  });

  it.each([
    ['an unknown schema', { schema: 2, extensions: [] }, [{ id: '', code: 'schema', message: 'The saved extension library has an unsupported format.' }]],
    ['an entry that is not an object', { schema: 1, extensions: [7] }, [{ id: '', code: 'saved', values: { id: '—' }, message: 'An installed extension was not loaded: Saved extension must be an object' }]],
  ])('warns of %s', async (_name, record, warnings) => {
    const store = storage();
    await store.inner.save(record);
    const library = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    expect(await library.open()).toEqual([]);
    expect(library.getWarnings()).toEqual(warnings);
  });

  it('refuses saved grants the manifest does not request, and a second entry of one id', async () => {
    const store = storage();
    const library = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    await library.installVerified(await verify(await hashedPackage(testManifest())), { grants: ['file.read'] });
    const saved = (await store.inner.load()) as { schema: number; extensions: Record<string, any>[] };
    await store.inner.save({ schema: 1, extensions: [saved.extensions[0], saved.extensions[0], { ...saved.extensions[0], grants: ['file.write'] }] });
    const reopened = new ExtensionLibrary({ storage: store.storage, crypto: testCrypto });
    expect((await reopened.open()).length).toBe(1);
    expect(reopened.getWarnings().map((warning) => warning.message)).toEqual([
      'An installed extension was not loaded: Duplicate saved extension id',
      'An installed extension was not loaded: Saved extension permissions are invalid',
    ]);
  });

  it('needs durable storage, and opens again after a failed load', async () => {
    expect(() => new ExtensionLibrary({ storage: {} as ExtensionStorage })).toThrow('ExtensionLibrary requires durable storage');
    let fail = true;
    const flaky: ExtensionStorage = { load: async () => (fail ? Promise.reject(new Error('disk')) : null), save: async () => undefined };
    const library = new ExtensionLibrary({ storage: flaky, crypto: testCrypto });
    expect(await failureOf(library.open())).toBe('storage: disk');
    fail = false;
    expect(await library.open()).toEqual([]);
  });
});

describe('the IndexedDB storage', () => {
  it('keeps one record, and says when IndexedDB is missing', async () => {
    const { inner } = storage();
    expect(await inner.load()).toBeNull();
    await inner.save({ schema: 1, extensions: [{ a: 1 }] });
    expect(await inner.load()).toEqual({ schema: 1, extensions: [{ a: 1 }] });
    const missing = createIndexedDbExtensionStorage({ indexedDB: null as never });
    await expect(missing.load()).rejects.toThrow('IndexedDB extension storage is unavailable');
  });
});
