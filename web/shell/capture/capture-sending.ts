// Sending one capture from the inbox into the user's files: a queued search
// becomes a saved search of the knowledge tools, a note or a reading item a
// new Markdown document in a folder. A document is only ever created new, so
// an item sent twice can never overwrite what the first sending made.
import type { MobileCaptureItem, QuickNoteItem, ReadLaterItem, SearchItem } from '../../capture';
import { lookupMessage } from '../../i18n';
import { splitFrontMatter } from '../../render/front-matter';
import type { AppSettings } from '../settings/settings-store';
import { withLibraryRoot } from '../settings/settings-store';

/** A saved search as the knowledge tools store it. */
export interface CaptureSavedSearch {
  name: string;
  query: {
    text: string;
    root: string;
    tags: string[];
    properties: Array<{ key: string; value: string }>;
    matchAll: boolean;
  };
}

export interface CaptureSendingDeps {
  createWorkspaceFile(root: string, relativePath: string, contents: string, apply: boolean): Promise<unknown>;
  openFolderDialog?: () => Promise<string | null>;
  /** The folder the sidebar shows, with its reload; null before the sidebar exists. */
  sidebar(): { readonly folder: string | null; loadFolder(folder: string): Promise<unknown> } | null;
  settings(): AppSettings;
  saveSettings(change: Partial<AppSettings>): Promise<unknown>;
  /** Stores a saved search in the one knowledge panel, creating it unopened when needed. */
  saveSearch(search: CaptureSavedSearch): Promise<unknown>;
}

const NAME_LIMIT = 80;
const TAG_LIMIT = 30;
const SLUG_LIMIT = 60;
const MARKDOWN_NAME = /\.(md|markdown|mdown|mkd)$/i;

/**
 * The path of a capture inside its folder: backslashes become slashes and
 * leading slashes go; an empty path, a NUL, an empty, "." or ".." segment or
 * a drive prefix is refused; ".md" is added unless the name has a Markdown
 * extension.
 */
export function captureTargetPath(path: string): string {
  const relative = path.replace(/\\/g, '/').replace(/^\/+/, '');
  const segments = relative.split('/');
  if (!relative || relative.includes('\0') || /^[A-Za-z]:/.test(relative) || segments.some((part) => part === '' || part === '.' || part === '..')) {
    throw new Error(lookupMessage('capture.simplePath'));
  }
  return MARKDOWN_NAME.test(relative) ? relative : `${relative}.md`;
}

/**
 * A file-name slug: compatibility-decomposed, every run of characters other
 * than ASCII letters and digits one "-", lower-cased, at most 60 characters;
 * `fallback` when nothing is left.
 */
export function captureSlug(text: string, fallback = 'capture'): string {
  const slug = text
    .normalize('NFKD')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .toLowerCase()
    .slice(0, SLUG_LIMIT);
  return slug || fallback;
}

/**
 * The folder captures go to: the sidebar's, else the first library folder,
 * else one the user picks, which then joins the library folders.
 */
export async function captureRoot(deps: CaptureSendingDeps): Promise<string> {
  const shown = deps.sidebar()?.folder;
  if (shown) return shown;
  const first = deps.settings().libraryRoots?.[0];
  if (first) return first;
  const chosen = await deps.openFolderDialog?.();
  if (!chosen) throw new Error(lookupMessage('capture.chooseFolder'));
  await deps.saveSettings(withLibraryRoot(deps.settings(), chosen));
  return chosen;
}

function textList(value: unknown): string[] {
  const list = Array.isArray(value) ? value : typeof value === 'string' ? value.split(',') : [];
  return list.filter((entry): entry is string => typeof entry === 'string').map((entry) => entry.trim()).filter(Boolean);
}

function searchProperties(filters: Record<string, unknown>): CaptureSavedSearch['query']['properties'] {
  const { property, propertyKey, propertyValue } = filters;
  if (typeof property === 'string' && property) {
    const colon = property.indexOf(':');
    return [colon < 0 ? { key: property, value: '' } : { key: property.slice(0, colon), value: property.slice(colon + 1) }];
  }
  if (typeof propertyKey === 'string' && propertyKey) return [{ key: propertyKey, value: typeof propertyValue === 'string' ? propertyValue : '' }];
  return [];
}

export function captureSavedSearch(item: SearchItem): CaptureSavedSearch {
  const filters = item.filters ?? {};
  const name = typeof filters.name === 'string' && filters.name ? filters.name : item.query;
  return {
    name: name.slice(0, NAME_LIMIT),
    query: {
      text: item.query,
      root: item.root ?? '',
      tags: textList(filters.tags ?? filters.tag),
      properties: searchProperties(filters),
      matchAll: filters.matchAll !== false,
    },
  };
}

/** The UTC calendar date of the item's creation, and the last six letters and digits of its id. */
function stamp(item: MobileCaptureItem): { date: string; id: string } {
  const created = Number.isFinite(item.createdAt) ? item.createdAt : Date.now();
  return { date: new Date(created).toISOString().slice(0, 10), id: String(item.id).replace(/[^A-Za-z0-9]/g, '').slice(-6) };
}

export function quickNoteDocument(item: QuickNoteItem): { path: string; text: string } {
  const { date, id } = stamp(item);
  const path = captureTargetPath(item.targetPath || `Inbox/${date}-${captureSlug(item.title || 'note')}-${id}`);
  const tags = (item.tags ?? [])
    .map((tag) => tag.trim().replace(/^#/, '').trim())
    .filter(Boolean)
    .slice(0, TAG_LIMIT);
  const ownFrontMatter = splitFrontMatter(item.markdown).frontMatter !== '';
  const text = tags.length && !ownFrontMatter ? `---\ntags: ${JSON.stringify(tags)}\n---\n\n${item.markdown}` : item.markdown;
  return { path, text };
}

const LINK_ESCAPES: Record<string, string> = { '<': '%3C', '>': '%3E', '\\': '%5C', '\n': '%0A', '\r': '%0D' };

export function readLaterDocument(item: ReadLaterItem): { path: string; text: string } {
  const { date, id } = stamp(item);
  const path = captureTargetPath(`Read Later/${date}-${captureSlug(item.title || item.path || 'reading')}-${id}`);
  if (item.markdown) return { path, text: item.markdown };
  const heading = (item.title || '').replace(/[\r\n#]/g, ' ').trim() || 'Read later';
  const blocks = [`# ${heading}`];
  if (item.path) blocks.push(`[Open original](<${item.path.replace(/[<>\\\n\r]/g, (character) => LINK_ESCAPES[character])}>)`);
  if (item.excerpt) blocks.push(item.excerpt);
  return { path, text: blocks.join('\n\n') };
}

/**
 * The inbox's send handler for one item: answers true once the item is
 * filed, or throws with a message the inbox shows and keeps the item.
 */
export async function sendCapture(deps: CaptureSendingDeps, item: MobileCaptureItem): Promise<true> {
  if (item.kind === 'search') {
    await deps.saveSearch(captureSavedSearch(item));
    return true;
  }
  const { path, text } = item.kind === 'quick-note' ? quickNoteDocument(item) : readLaterDocument(item);
  const root = await captureRoot(deps);
  await deps.createWorkspaceFile(root, path, text, false);
  await deps.createWorkspaceFile(root, path, text, true);
  const sidebar = deps.sidebar();
  if (sidebar?.folder === root) await sidebar.loadFolder(root);
  return true;
}
