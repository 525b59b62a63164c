// A wiki link opened in a new tab starts the app on the note it names, but
// start-up finds and reads that note only after the rest of the window is
// ready. Until then the window shows the note's name and that it is opening,
// never an empty untitled document.
import { bindText, lookupMessage } from '../../i18n';
import { readWikiAppAddress } from '../../render/wiki-app-address';

const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;

/** The name of the note a wiki-link target names ("Folder/Note#Part" → "Note"); null for a link to a heading alone. */
export function linkedNoteName(target: string): string | null {
  const hash = target.indexOf('#');
  const path = (hash < 0 ? target : target.slice(0, hash)).trim().replace(/\\/g, '/');
  const name = path.slice(path.lastIndexOf('/') + 1).replace(MARKDOWN_EXTENSION, '').trim();
  return name || null;
}

/**
 * Shows the name of the note the page's address (`search`) names in the
 * title bar and the page's title, says in the status bar that it is opening,
 * and marks the document area busy. Answers how to end the busy mark once
 * start-up has shown a document; null when the address names no note.
 */
export function showLinkedNoteOpening(search: string, product: string, page: Document = document): (() => void) | null {
  const link = readWikiAppAddress(search);
  const name = link && linkedNoteName(link.target);
  if (!name) return null;
  const title = page.getElementById('title-name');
  if (title) title.textContent = name;
  page.title = lookupMessage('document.window', { name, product });
  const stats = page.getElementById('status-stats');
  if (stats) bindText(stats, 'stats.opening', { name });
  const editor = page.getElementById('editor');
  editor?.setAttribute('aria-busy', 'true');
  return () => editor?.removeAttribute('aria-busy');
}
