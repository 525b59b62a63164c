// The shell's own exports of the open document: portable HTML, print and
// PDF, and the document record the publishing panel works from.
import { createHtmlExport } from './html-export';
import { createPdfExport } from './pdf-export';
import type { ExportDependencies } from './ports';
import { createPublishingDocumentReader } from './publishing-document';

export { exportThemeVars, lineHeightRatio } from './theme-vars';
export { decodeDataUrl } from './data-url';
export { saveTextAs, type SaveTextOutcome } from './save-text';
export type { ExportDependencies, ExportedDocument, ExportHost, ExportProfile } from './ports';
export type { HtmlExportOptions, HtmlExportResult } from './html-export';
export type { PdfExportOptions, PdfExportResult } from './pdf-export';
export type { PublishingDocument, PublishingAsset } from './publishing-document';

/** `exportHtml`, `exportPdf` and `getPublishingDocument` over the given shell parts. */
export function createDocumentExports(deps: ExportDependencies) {
  return {
    exportHtml: createHtmlExport(deps),
    exportPdf: createPdfExport(deps),
    getPublishingDocument: createPublishingDocumentReader(deps),
  };
}

export type DocumentExports = ReturnType<typeof createDocumentExports>;
