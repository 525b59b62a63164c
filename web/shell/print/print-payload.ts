// What the main window hands a print window: the rendered article with its
// stylesheet, built from the open document or a publishing document.
import type { PrintParts } from '../../render';
import { isLocalImageSource } from '../../render/image-source';

/** The payload stored under a print window's key. */
export interface PrintPayload extends PrintParts {
  /** False when diagrams are to be left as source. */
  renderDiagrams: boolean;
  /** The interface locale of the window that prints. */
  locale: string;
  /** The file the print dialog suggests for saving as PDF: "{document name}.pdf" beside the document. */
  outputPath?: string;
}

/** The meta element that tells the shell's print dialog which file to suggest. */
export const PRINT_FILE_META = 'brindlemar-print-file';

/** The attribute the renderer leaves on a diagram still to be drawn. */
export const PENDING_DIAGRAM_MARK = 'data-brindlemar-mermaid="pending"';

/** The PDF section of a publishing profile, as far as printing reads it. */
export interface PdfPageSettings {
  pageSize?: string;
  landscape?: boolean;
  printBackground?: boolean;
  marginsMm?: { top?: number; right?: number; bottom?: number; left?: number };
}

const DEFAULT_MARGIN_MM = 16;

function millimetres(value: unknown): string {
  const number = typeof value === 'number' && Number.isFinite(value) ? value : DEFAULT_MARGIN_MM;
  return `${number}mm`;
}

/** The `@page` rule of a profile's PDF settings: size, orientation and the margins top, right, bottom, left. */
export function printPageRule(pdf: PdfPageSettings): string {
  const size = `${pdf.pageSize || 'A4'}${pdf.landscape ? ' landscape' : ''}`;
  const margins = pdf.marginsMm ?? {};
  const margin = [margins.top, margins.right, margins.bottom, margins.left].map(millimetres).join(' ');
  return `@page { size: ${size}; margin: ${margin} }`;
}

/**
 * The article with each local image pointed at the address `resolve` answers
 * for its source; an image without an answer keeps its source as written.
 */
export async function resolveArticleImages(
  article: string,
  resolve: (source: string) => Promise<string | null> | string | null,
): Promise<string> {
  const template = document.createElement('template');
  template.innerHTML = article;
  const images = Array.from(template.content.querySelectorAll('img'));
  let changed = false;
  for (const image of images) {
    const source = image.getAttribute('src') ?? '';
    if (!isLocalImageSource(source)) continue;
    let address: string | null = null;
    try {
      address = await resolve(source);
    } catch {
      // An image that cannot be resolved keeps its source as written.
      address = null;
    }
    if (!address) continue;
    image.setAttribute('src', address);
    changed = true;
  }
  return changed ? template.innerHTML : article;
}
