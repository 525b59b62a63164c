// Clicks on links inside the document: web addresses leave the program,
// script addresses do nothing, links to Markdown documents beside the open
// one are opened in the window, and wiki links are handed to the opener of
// the notes they name.
import { isWebPath, joinPath, normalizeWebPath } from '../../../core/paths';
import { logFailure } from '../../../core/report';
import { decodeLocalReference, isAbsoluteLocalPath } from './local-reference';

export const OPEN_RELATIVE_PATH_EVENT = 'brindlemar:open-relative-path';
/** Carries the target of a clicked wiki link, as written ("Note#Heading"). */
export const OPEN_WIKI_LINK_EVENT = 'brindlemar:open-wiki-link';

const MARKDOWN_LINK = /\.(md|markdown|mdown|mkd)([?#].*)?$/is;

export interface DocumentLinkOptions {
  currentFolder(): string | null;
  openExternal(url: string): unknown;
  baseUrl?: string;
}

/** Handles one click; answers whether it was taken over. */
export function handleDocumentLinkClick(event: MouseEvent, options: DocumentLinkOptions): boolean {
  const stop = () => {
    event.preventDefault();
    event.stopPropagation();
  };
  // A wiki link's address is for exported pages; in the program it opens the note it names.
  // In the text being edited a plain click puts the caret in the link, and Ctrl+click
  // (Cmd+click on macOS) opens it.
  const wiki = (event.target as Element | null)?.closest?.('.wikilink[data-wikilink-target]');
  if (wiki?.closest('[contenteditable="true"]') && !(event.ctrlKey || event.metaKey)) return false;
  if (wiki) {
    stop();
    window.dispatchEvent(new CustomEvent(OPEN_WIKI_LINK_EVENT, { detail: wiki.getAttribute('data-wikilink-target') ?? '' }));
    return true;
  }
  const link = (event.target as Element | null)?.closest?.('a[href]');
  if (!link) return false;
  const href = link.getAttribute('href') ?? '';
  if (/^(\/\/|https?:\/\/)/i.test(href)) {
    stop();
    let url: URL;
    try {
      url = new URL(href, options.baseUrl ?? location.href);
    } catch {
      // Not an address: the click is taken and goes nowhere.
      return true;
    }
    if (url.protocol === 'http:' || url.protocol === 'https:') void Promise.resolve(options.openExternal(url.href)).catch(logFailure('Opening the web link'));
    return true;
  }
  if (/^\s*(javascript|data|vbscript):/i.test(href)) {
    stop();
    return true;
  }
  const folder = options.currentFolder();
  if (!folder || !MARKDOWN_LINK.test(href)) return false;
  stop();
  let path = decodeLocalReference(href);
  if (path === null) return true;
  if (!isAbsoluteLocalPath(path)) path = joinPath(folder, path);
  if (isWebPath(path)) path = normalizeWebPath(path);
  window.dispatchEvent(new CustomEvent(OPEN_RELATIVE_PATH_EVENT, { detail: path }));
  return true;
}

/** Installs the page-wide link handler in the capture phase. */
export function installDocumentLinkHandler(options: DocumentLinkOptions): void {
  document.addEventListener('click', (event) => void handleDocumentLinkClick(event, options), true);
}
