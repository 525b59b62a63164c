// Copies a folder picked through a plain file input (browsers without a
// folder picker) into the Browser Library's "Folder imports": its documents,
// text files and images, with the links between its documents following any
// name that had to change. Loaded on first use.
import { isDocumentName } from '../../../core/paths';
import { rewriteSitePageLinks } from '../../../publishing/site-links';
import { isNotFound, sanitizeEntryName, writeThroughWritable, type WebFolderHandle } from '../../host/browser/handles';
import { pickFilesWithInput } from './file-input';

export interface ImportPlanEntry {
  file: File;
  /** Its path inside the picked folder, "/"-separated. */
  originalPath: string;
  /** The new folder names and file name. */
  parts: string[];
}

const IMAGE_NAME = /\.(png|jpe?g|gif|webp|avif|svg|bmp|ico|apng)$/i;
const SKIPPED_SEGMENTS = new Set(['.', '..', 'node_modules', 'target']);
const MAX_CANDIDATES = 10_000;

/** Told how many of the files to copy are copied: once before the first, then after each. */
export type ImportProgress = (copied: number, total: number) => void;

/** The chosen files of a folder input; an empty list when cancelled. */
export async function pickBrowserDirectory(): Promise<File[]> {
  return (await pickFilesWithInput('', true, true)) ?? [];
}

/**
 * `name` made unique among `used` (compared case-insensitively): notes.md,
 * notes 2.md, notes 3.md … The chosen name joins `used`.
 */
export function uniqueImportName(used: Set<string>, name: string, keepExtension: boolean): string {
  const extension = keepExtension ? (/\.[^.]+$/.exec(name)?.[0] ?? '') : '';
  const base = name.slice(0, name.length - extension.length);
  for (let n = 1; n < MAX_CANDIDATES; n += 1) {
    const candidate = n === 1 ? name : `${base} ${n}${extension}`;
    if (used.has(candidate.toLowerCase())) continue;
    used.add(candidate.toLowerCase());
    return candidate;
  }
  throw new Error('Could not choose a unique imported file name');
}

function segmentsOf(file: File): string[] {
  return (file.webkitRelativePath || file.name).replace(/\\/g, '/').split('/').filter(Boolean);
}

/** Which files are copied, and under which names. */
export function planFolderImport(files: File[]): ImportPlanEntry[] {
  const usedNames = new Map<string, Set<string>>();
  const used = (folder: string) => usedNames.get(folder) ?? usedNames.set(folder, new Set()).get(folder)!;
  const folderNames = new Map<string, string>();
  const entries: ImportPlanEntry[] = [];
  for (const file of files) {
    const segments = segmentsOf(file);
    if (segments.length > 1) segments.shift();
    const last = segments[segments.length - 1];
    if (!last || (!isDocumentName(last) && !IMAGE_NAME.test(last))) continue;
    if (segments.some((segment) => segment.startsWith('.') || SKIPPED_SEGMENTS.has(segment))) continue;
    const parts: string[] = [];
    for (let depth = 0; depth < segments.length - 1; depth += 1) {
      const source = segments.slice(0, depth + 1).join('/');
      let name = folderNames.get(source);
      if (name === undefined) {
        name = uniqueImportName(used(parts.join('/')), sanitizeEntryName(segments[depth], 'Imported folder'), false);
        folderNames.set(source, name);
      }
      parts.push(name);
    }
    parts.push(uniqueImportName(used(parts.join('/')), sanitizeEntryName(last, 'Untitled.md'), true));
    entries.push({ file, originalPath: segments.join('/'), parts });
  }
  return entries;
}

/** Creates the first free "Name", "Name 2" … in the Library's "Folder imports". */
async function reserveImportFolder(libraryRoot: WebFolderHandle, folderName: string) {
  const imports = await libraryRoot.getDirectoryHandle('Folder imports', { create: true });
  const base = sanitizeEntryName(folderName, 'Imported folder');
  for (let n = 0; n < MAX_CANDIDATES; n += 1) {
    const name = n === 0 ? base : `${base} ${n + 1}`;
    try {
      await imports.getDirectoryHandle(name);
    } catch (error) {
      if (!isNotFound(error)) throw error;
      return { imports, name, handle: await imports.getDirectoryHandle(name, { create: true }) };
    }
  }
  throw new Error('Could not choose a private folder-import name');
}

async function copyEntry(folder: WebFolderHandle, entry: ImportPlanEntry, pageMap: Map<string, string>): Promise<void> {
  let parent = folder;
  for (const name of entry.parts.slice(0, -1)) parent = await parent.getDirectoryHandle(name, { create: true });
  const file = await parent.getFileHandle(entry.parts[entry.parts.length - 1], { create: true });
  const data = isDocumentName(entry.originalPath)
    ? rewriteSitePageLinks(await entry.file.text(), entry.originalPath, { pageMap })
    : await entry.file.arrayBuffer();
  await writeThroughWritable(file, data);
}

/** Copies a picked folder into the Library; null when nothing was chosen. */
export async function importBrowserDirectory(
  libraryRoot: WebFolderHandle,
  libraryPath: string,
  { pickDirectory = pickBrowserDirectory, onProgress }: { pickDirectory?: () => Promise<File[]>; onProgress?: ImportProgress } = {},
): Promise<{ handle: WebFolderHandle; path: string } | null> {
  const files = await pickDirectory();
  if (files.length === 0) return null;
  const first = segmentsOf(files[0]);
  const folderName = first.length > 1 ? first[0] : 'Imported folder';
  const entries = planFolderImport(files);
  if (!entries.some((entry) => isDocumentName(entry.originalPath))) throw new Error('That folder contains no supported Markdown or text files.');
  const pageMap = new Map(entries.map((entry) => [entry.originalPath, entry.parts.join('/')]));
  const target = await reserveImportFolder(libraryRoot, folderName);
  try {
    onProgress?.(0, entries.length);
    for (const [index, entry] of entries.entries()) {
      await copyEntry(target.handle, entry, pageMap);
      onProgress?.(index + 1, entries.length);
    }
  } catch (failure) {
    try {
      await target.imports.removeEntry(target.name, { recursive: true });
    } catch (removal) {
      const message = removal instanceof Error ? removal.message : String(removal);
      throw new Error(`Folder import failed and its incomplete copy could not be removed: ${message}`, { cause: failure });
    }
    throw failure;
  }
  return { handle: target.handle, path: `${libraryPath}/Folder imports/${target.name}` };
}
