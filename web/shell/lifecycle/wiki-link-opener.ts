// Opening the note a clicked wiki link names, found as the workspace index
// finds it: the file of that name beside the open document, else the one
// note of that name (or path) in the Library or the open folder. At a
// heading when the link names one; a link that names no note says so.
import { joinPath, parentPath } from '../../core/paths';
import { createTaskQueue } from '../../core/task-queue';
import { logFailure } from '../../core/report';
import { findWikiNote, type WikiNoteEntry } from '../../render/wiki-target';
import type { DocumentTarget } from './document-target';
import { OPEN_WIKI_LINK_EVENT } from './files/document-links';

export interface WikiLinkOpenerDependencies {
  /** The open document's path; null when untitled. */
  currentPath(): string | null;
  /** The folders whose notes a link may name: the Library's, else the one the sidebar shows. */
  roots(): string[];
  /** True when a file is at `path`. */
  exists(path: string): Promise<boolean>;
  /** The index's documents whose title or path holds `text`, and whether that list was cut short. */
  queryNotes(roots: string[], text: string): Promise<{ documents: WikiNoteEntry[]; truncated: boolean }>;
  /** Every document of the index of `roots`. */
  scanNotes(roots: string[]): Promise<WikiNoteEntry[]>;
  open(path: string, target?: DocumentTarget): Promise<unknown>;
  /** Says that no note has the name. */
  notFound(name: string): void;
}

const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;

/** The path of the note `linkPath` names from the open document; null when none or several do. */
export async function findLinkedNote(linkPath: string, deps: WikiLinkOpenerDependencies): Promise<string | null> {
  const current = deps.currentPath();
  const name = linkPath.trim().replace(/\\/g, '/');
  const folder = current ? parentPath(current) : null;
  if (folder) {
    const beside = joinPath(folder, MARKDOWN_EXTENSION.test(name) ? name : `${name}.md`);
    if (await deps.exists(beside)) return beside;
  }
  const roots = deps.roots();
  if (roots.length === 0) return null;
  // The notes answering to the name all hold its last segment in their path.
  const stem = name.slice(name.lastIndexOf('/') + 1).replace(MARKDOWN_EXTENSION, '');
  const queried = await deps.queryNotes(roots, stem);
  const notes = queried.truncated ? await deps.scanNotes(roots) : queried.documents;
  return findWikiNote(name, current ?? '', notes)?.path ?? null;
}

/** Opens the note of one wiki-link target ("Note", "Note#Heading", "#Heading"). */
export async function openWikiLink(target: string, deps: WikiLinkOpenerDependencies): Promise<void> {
  const hash = target.indexOf('#');
  const linkPath = (hash < 0 ? target : target.slice(0, hash)).trim();
  const heading = hash < 0 ? '' : target.slice(hash + 1).trim();
  const location = heading ? { heading } : undefined;
  const current = deps.currentPath();
  if (!linkPath) {
    if (current && heading) await deps.open(current, location);
    return;
  }
  const found = await findLinkedNote(linkPath, deps);
  if (found) await deps.open(found, location);
  else deps.notFound(linkPath);
}

/** Opens the notes of clicked wiki links one at a time, in the order of the clicks. */
export function installWikiLinkOpener(deps: WikiLinkOpenerDependencies): void {
  const opens = createTaskQueue((target: string) => openWikiLink(target, deps).catch(logFailure(`Opening the wiki link [[${target}]]`)));
  window.addEventListener(OPEN_WIKI_LINK_EVENT, (event) => {
    const target = (event as CustomEvent<unknown>).detail;
    if (typeof target === 'string' && target.trim()) void opens.enqueue(target);
  });
}
