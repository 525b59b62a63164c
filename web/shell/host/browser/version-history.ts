// Versions of browser documents, kept in the Library folder ".version-history":
// one folder per document (named by the hash of its web path) holding
// "manifest.json" and one file per version.
import { sha256Hex } from './content-hash';
import { type WebFileHandle, type WebFolderHandle } from './handles';
import { randomId, type BrowserStorage } from './storage';

export interface HistoryVersionSummary {
  id: string;
  createdMs: number;
  bytes: number;
  sourceModifiedMs: number | null;
  sha256: string;
}

export const SNAPSHOT_SIZE_LIMIT = 16 * 1024 * 1024;
export const MAX_VERSIONS = 50;
export const HISTORY_BYTE_LIMIT = 64 * 1024 * 1024;
const VERSION_ID = /^[A-Za-z0-9-]+$/;

/** How many entries a listing answers: 0, absent or not a number is the most there is. */
function listLimit(limit: unknown): number {
  const number = Number(limit);
  if (!Number.isFinite(number) || number === 0) return MAX_VERSIONS;
  return Math.min(MAX_VERSIONS, Math.max(1, Math.floor(number)));
}

export function createVersionHistory(storage: BrowserStorage) {
  async function historyFolderFor(path: string, create: boolean): Promise<WebFolderHandle | null> {
    try {
      const root = await storage.openLibraryRoot();
      const history = await root.getDirectoryHandle('.version-history', { create });
      return await history.getDirectoryHandle(await sha256Hex(path), { create });
    } catch {
      return null;
    }
  }

  async function readHistoryManifest(folder: WebFolderHandle | null): Promise<HistoryVersionSummary[]> {
    if (!folder) return [];
    try {
      const parsed = JSON.parse(await (await (await folder.getFileHandle('manifest.json')).getFile()).text());
      return Array.isArray(parsed?.entries) ? parsed.entries : [];
    } catch {
      return [];
    }
  }

  async function writeHistoryManifest(folder: WebFolderHandle, entries: HistoryVersionSummary[]): Promise<void> {
    const handle = await folder.getFileHandle('manifest.json', { create: true });
    await storage.writeWithPermission(handle, JSON.stringify({ version: 1, entries }));
  }

  /** Keeps the document's current text as its newest version; none for an unchanged or oversized text. */
  async function snapshotBrowserVersion(path: string, handle: WebFileHandle): Promise<HistoryVersionSummary | null> {
    const file = await handle.getFile();
    if (file.size > SNAPSHOT_SIZE_LIMIT) return null;
    const text = await file.text();
    const sha256 = await sha256Hex(text);
    const folder = await historyFolderFor(path, true);
    if (!folder) throw new Error('The version history could not be opened');
    const entries = await readHistoryManifest(folder);
    if (entries[0]?.sha256 === sha256) return null;
    const id = `${Date.now()}-${randomId(storage.crypto)}`.replace(/[^A-Za-z0-9-]/g, '');
    await storage.writeWithPermission(await folder.getFileHandle(`${id}.md`, { create: true }), text);
    const entry: HistoryVersionSummary = { id, createdMs: Date.now(), bytes: file.size, sourceModifiedMs: file.lastModified || null, sha256 };
    const kept = [entry, ...entries];
    const pruned: HistoryVersionSummary[] = [];
    let total = kept.reduce((sum, version) => sum + (Number(version.bytes) || 0), 0);
    while (kept.length > MAX_VERSIONS || total > HISTORY_BYTE_LIMIT) {
      const oldest = kept.pop()!;
      total -= Number(oldest.bytes) || 0;
      pruned.push(oldest);
    }
    // The manifest goes first: a failed write then leaves every listed version in place.
    await writeHistoryManifest(folder, kept);
    for (const version of pruned) await folder.removeEntry(`${version.id}.md`).catch(() => undefined);
    return entry;
  }

  async function listBrowserVersions(path: string, limit: unknown): Promise<HistoryVersionSummary[]> {
    return (await readHistoryManifest(await historyFolderFor(path, false))).slice(0, listLimit(limit));
  }

  async function readBrowserVersion(path: string, versionId: string): Promise<{ summary: HistoryVersionSummary; contents: string }> {
    if (typeof versionId !== 'string' || !VERSION_ID.test(versionId)) throw new Error('Version identifier is invalid');
    const folder = await historyFolderFor(path, false);
    const summary = (await readHistoryManifest(folder)).find((entry) => entry.id === versionId);
    if (!folder || !summary) throw new Error('Version was not found');
    const contents = await (await (await folder.getFileHandle(`${versionId}.md`)).getFile()).text();
    if ((await sha256Hex(contents)) !== summary.sha256) throw new Error('Stored version failed its integrity check');
    return { summary, contents };
  }

  async function restoreBrowserVersion(path: string, versionId: string, expectedCurrentSha256: string) {
    const handle = await storage.resolveWebHandle(path, 'file');
    if (!handle) throw new Error('The browser file handle is no longer available');
    if ((await sha256Hex(await (await handle.getFile()).text())) !== expectedCurrentSha256) {
      throw new Error('Document changed after the restore preview; nothing was overwritten');
    }
    const version = await readBrowserVersion(path, versionId);
    await snapshotBrowserVersion(path, handle);
    await storage.writeWithPermission(handle, version.contents);
    return { restoredVersion: version.summary, currentSha256: version.summary.sha256 };
  }

  return { snapshotBrowserVersion, listBrowserVersions, readBrowserVersion, restoreBrowserVersion };
}
