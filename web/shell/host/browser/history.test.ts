import { describe, expect, it, vi } from 'vitest';
import { FAMILIES, browserTwins, libraryText, listing, seedLibrary } from './browser-fixture';
import { sha256Hex } from './content-hash';
import { collectBrowserIndexDocuments } from './index-documents';
import { createTreeReader } from './tree';

const DOC = 'web:/Browser Library/doc.md';

async function documentWithHistory(family: (typeof FAMILIES)[number] = 'memory', text = 'v0') {
  const twins = browserTwins(family);
  await seedLibrary(twins.storage, { 'doc.md': text });
  return twins;
}

async function historyFolder(twins: ReturnType<typeof browserTwins>) {
  const root = await twins.storage.openLibraryRoot();
  return (await root.getDirectoryHandle('.version-history')).getDirectoryHandle(await sha256Hex(DOC));
}

type Summary = { id: string; bytes: number; sha256: string };

describe('version history of browser documents', () => {
  it.each(FAMILIES)('keeps the replaced text of each write in %s storage, once per distinct text', async (family) => {
    const twins = await documentWithHistory(family, '');
    await twins.writeFile(DOC, 'first');
    expect(await twins.listDocumentVersions(DOC, 50)).toEqual([]);
    await twins.writeFile(DOC, 'first');
    await twins.writeFile(DOC, 'second');
    await twins.writeFile(DOC, 'third');
    const versions = (await twins.listDocumentVersions(DOC, 50)) as Summary[];
    expect(await Promise.all(versions.map(async (v) => ((await twins.readDocumentVersion(DOC, v.id)) as { contents: string }).contents))).toEqual([
      'second',
      'first',
    ]);
    expect(versions[0]).toMatchObject({ bytes: 6, sha256: await sha256Hex('second') });
  });

  it('keeps 50 versions, lists at most 50, and prunes the oldest file', async () => {
    const twins = await documentWithHistory();
    for (let n = 1; n <= 51; n += 1) await twins.writeFile(DOC, `v${n}`);
    const versions = (await twins.listDocumentVersions(DOC, 0)) as Summary[];
    expect(versions).toHaveLength(50);
    expect(await twins.listDocumentVersions(DOC, 500)).toHaveLength(50);
    expect(await twins.listDocumentVersions(DOC, 3)).toHaveLength(3);
    // 50 versions and the manifest: the file of the oldest (v0) is gone.
    expect(await listing(await historyFolder(twins))).toHaveLength(51);
    expect((await twins.readDocumentVersion(DOC, versions.at(-1)!.id)) as { contents: string }).toMatchObject({ contents: 'v1' });
  });

  it.each(FAMILIES)('prunes the oldest versions beyond 64 MiB, after the manifest is written, in %s storage', async (family) => {
    const twins = await documentWithHistory(family);
    await twins.writeFile(DOC, 'v1');
    await twins.writeFile(DOC, 'v2');
    const folder = await historyFolder(twins);
    const manifest = JSON.parse((await libraryText(twins.storage, `.version-history/${folder.name}/manifest.json`))!);
    const [newer, older] = manifest.entries as Summary[];
    // Stand-ins for two large versions: their sizes say 40 MiB each.
    manifest.entries = [{ ...newer, bytes: 40 * 2 ** 20 }, { ...older, bytes: 40 * 2 ** 20 }];
    await seedLibrary(twins.storage, { [`.version-history/${folder.name}/manifest.json`]: JSON.stringify(manifest) });

    const write = twins.storage.writeWithPermission;
    const failing = vi.spyOn(twins.storage, 'writeWithPermission').mockImplementation(async (handle, data) => {
      if (handle.name === 'manifest.json') throw new Error('disk full');
      return write(handle, data);
    });
    expect(await twins.writeFile(DOC, 'v3')).toEqual({ ok: false, error: 'Error: disk full' });
    expect(await libraryText(twins.storage, 'doc.md')).toBe('v2');
    expect(await listing(folder)).toContain(`${older.id}.md`);
    failing.mockRestore();

    await twins.writeFile(DOC, 'v3');
    const kept = (await twins.listDocumentVersions(DOC, 50)) as Summary[];
    expect(kept.map((v) => v.id).slice(1)).toEqual([newer.id]);
    expect(await listing(folder)).not.toContain(`${older.id}.md`);
  });

  it('writes a document over 16 MiB without a snapshot', async () => {
    const twins = await documentWithHistory('memory', 'x'.repeat(16 * 2 ** 20 + 1));
    expect(await twins.writeFile(DOC, 'small')).toMatchObject({ ok: true });
    expect(await twins.listDocumentVersions(DOC, 50)).toEqual([]);
  });

  it('checks version ids before reading anything and verifies stored texts', async () => {
    const twins = await documentWithHistory();
    const open = vi.spyOn(twins.storage, 'openLibraryRoot');
    for (const id of ['../x', 'a.b', '']) await expect(twins.readDocumentVersion(DOC, id)).rejects.toThrow('Version identifier is invalid');
    expect(open).not.toHaveBeenCalled();
    await expect(twins.readDocumentVersion(DOC, 'missing')).rejects.toThrow('Version was not found');
    await twins.writeFile(DOC, 'v1');
    const [version] = (await twins.listDocumentVersions(DOC, 1)) as Summary[];
    const folder = await historyFolder(twins);
    await seedLibrary(twins.storage, { [`.version-history/${folder.name}/${version.id}.md`]: 'edited by hand' });
    await expect(twins.readDocumentVersion(DOC, version.id)).rejects.toThrow('Stored version failed its integrity check');
  });

  it('restores a version only over the text that was previewed, keeping the replaced text', async () => {
    const twins = await documentWithHistory();
    await twins.writeFile(DOC, 'v1');
    const [version] = (await twins.listDocumentVersions(DOC, 1)) as Summary[];
    await expect(twins.restoreDocumentVersion(DOC, version.id, await sha256Hex('stale'))).rejects.toThrow(
      'Document changed after the restore preview; nothing was overwritten',
    );
    expect(await libraryText(twins.storage, 'doc.md')).toBe('v1');
    const restored = await twins.restoreDocumentVersion(DOC, version.id, await sha256Hex('v1'));
    expect(restored).toEqual({ restoredVersion: version, currentSha256: await sha256Hex('v0') });
    expect(await libraryText(twins.storage, 'doc.md')).toBe('v0');
    const [newest] = (await twins.listDocumentVersions(DOC, 1)) as Summary[];
    expect(newest.sha256).toBe(await sha256Hex('v1'));
  });

  it('hashes a document\'s text', async () => {
    const twins = await documentWithHistory('memory', 'abc');
    expect(await twins.documentContentHash(DOC)).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
  });
});

describe('documents for the knowledge index', () => {
  it('reads the first eight distinct roots', async () => {
    const twins = browserTwins('memory');
    const names = Array.from({ length: 9 }, (_, n) => `f${n}`);
    await seedLibrary(twins.storage, Object.fromEntries(names.map((name) => [`${name}/${name}.md`, name])));
    const roots = ['f0', 'f0/', ...names.slice(1)].map((name) => `web:/Browser Library/${name}`);
    const collected = await collectBrowserIndexDocuments(roots, createTreeReader(twins.storage));
    expect(collected.roots).toEqual(names.slice(0, 8).map((name) => `web:/Browser Library/${name}`));
    expect(collected.documents.map((doc) => doc.content)).toEqual(names.slice(0, 8));
    expect(collected.documents[0]).toMatchObject({ relativePath: 'f0.md', name: 'f0.md', bytes: 2 });
    await expect(twins.scanWorkspaceIndex(roots)).rejects.toThrow('The knowledge index of browser folders is not available yet');
  });
});
