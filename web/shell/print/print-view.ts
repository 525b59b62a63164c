// The print view: the page a print window shows. It reads its payload once,
// shows the article with a print and a close button and a status line that
// says how each print went, renders the diagrams and then opens the print
// dialog by itself.
import { bindText, initInterfaceLanguage, lookupMessage } from '../../i18n';
import { safeStorage } from '../settings/settings-store';
import { printPayloadIdFromSearch, printPayloadKey } from './print-ids';
import { PRINT_MARKS_META, markPrintLinks } from './print-marks';
import { followPrintOutcomes } from './print-outcome';
import { PENDING_DIAGRAM_MARK, PRINT_FILE_META, type PrintPayload } from './print-payload';
import './print-view.css';

/** The wait between the article being ready and the print dialog. */
export const PRINT_DELAY_MS = 150;

export interface PrintViewHost {
  print(): Promise<unknown>;
  closeSelf(): Promise<unknown>;
}

export interface PrintViewOptions {
  /** The page's query string. */
  search?: string;
  storage?: Storage | null;
  /** Renders the diagrams waiting under `root`; default the diagram library's. */
  renderDiagrams?: (root: ParentNode) => Promise<unknown>;
}

/** The payload stored for this page, read at most once: the entry is removed whatever happened. */
function takePayload(search: string, storage: Storage | null): Partial<PrintPayload> | null {
  const key = printPayloadKey(printPayloadIdFromSearch(search));
  if (!key || !storage) return null;
  let payload: unknown = null;
  try {
    const text = storage.getItem(key);
    payload = text === null ? null : JSON.parse(text);
  } catch {
    // Unreadable storage or broken JSON: the view says there is nothing to print.
    payload = null;
  }
  try {
    storage.removeItem(key);
  } catch {
    // Nothing else can read the entry under this id.
  }
  return payload && typeof payload === 'object' ? (payload as Partial<PrintPayload>) : null;
}

async function renderPageDiagrams(root: ParentNode): Promise<void> {
  const { hydrateMermaid } = await import('../../render');
  await hydrateMermaid(root);
}

function button(id: string, key: string, onClick: () => void): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.id = id;
  bindText(element, key);
  element.addEventListener('click', onClick);
  return element;
}

/**
 * Starts the print view of this page. The interface language is the
 * payload's alone (English without one) and is not stored. The page's title
 * is the document's, and the file to suggest goes to the shell in a meta
 * element. Without a payload
 * the article says "Nothing to print."; the print dialog opens either way,
 * after the diagrams (rendered unless the payload says not to; failures leave
 * them as source). Resolves when the print dialog has been asked for.
 */
export async function startPrintView(host: PrintViewHost, options: PrintViewOptions = {}): Promise<void> {
  const payload = takePayload(options.search ?? location.search, options.storage !== undefined ? options.storage : safeStorage());
  await initInterfaceLanguage({ storedLocale: payload?.locale }).catch(() => undefined);
  // The page's title names the printed job, and so the PDF's title: the
  // document's own. The window keeps the title it was opened with.
  document.title = payload?.title || lookupMessage('print.title', { name: 'Brindlemar' });
  if (typeof payload?.outputPath === 'string' && payload.outputPath) {
    const file = document.createElement('meta');
    file.name = PRINT_FILE_META;
    file.content = payload.outputPath;
    document.head.append(file);
  }

  const toolbar = document.createElement('div');
  toolbar.id = 'print-toolbar';
  const printButton = button('print-go', 'print.action', () => void host.print());
  const status = document.createElement('span');
  status.id = 'print-status';
  status.setAttribute('role', 'status');
  toolbar.append(printButton, button('print-close', 'common.close', () => void host.closeSelf()), status);
  followPrintOutcomes(status, printButton);
  const article = document.createElement('article');
  if (typeof payload?.article === 'string' && payload.article) article.innerHTML = payload.article;
  else bindText(article, 'print.empty');
  document.body.className = 'print-doc';
  document.body.replaceChildren(toolbar, article);
  const style = document.createElement('style');
  style.textContent = typeof payload?.css === 'string' ? payload.css : '';
  document.head.append(style);

  if (payload?.renderDiagrams !== false && article.innerHTML.includes(PENDING_DIAGRAM_MARK)) {
    await (options.renderDiagrams ?? renderPageDiagrams)(article).catch(() => undefined);
  }
  const marks = document.createElement('meta');
  marks.name = PRINT_MARKS_META;
  marks.content = JSON.stringify(markPrintLinks(article));
  document.head.append(marks);
  await new Promise((resolve) => setTimeout(resolve, PRINT_DELAY_MS));
  await host.print();
}
