// Print and PDF: the document rendered for paper and handed to a print window.
import { joinPath, parentPath, stemName } from '../../core/paths';
import { sanitizeEntryName } from '../host/browser/handles';
import { assetUrl } from '../lifecycle/files/local-images';
import { localAssetPath } from '../lifecycle/files/assets';
import { printPageRule, resolveArticleImages, type PrintPayload } from '../print/print-payload';
import { decodeDataUrl } from './data-url';
import type { ExportDependencies, ExportProfile } from './ports';
import { documentTitle } from './publishing-document';
import { exportThemeVars } from './theme-vars';

/** The part of a publishing document that printing reads. */
export interface PrintableDocument {
  markdown: string;
  title: string;
  bibliography?: string;
  sourcePath?: string | null;
}

export interface PdfExportOptions {
  signal?: AbortSignal;
  document?: PrintableDocument;
  profile?: ExportProfile | null;
  includeCitations?: boolean;
  renderDiagrams?: boolean;
}

export interface PdfExportResult {
  ok: boolean;
  message: string;
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createPdfExport(deps: ExportDependencies) {
  const { host, message } = deps;

  /**
   * The address a print window shows a local image through: on the desktop
   * the asset scheme; in the browser edition an object URL of the image's
   * bytes, kept while this page lives. Null keeps the source as written.
   */
  function imageResolver(sourcePath: string | null | undefined) {
    const read = host.readAssetDataUrl;
    return async (source: string): Promise<string | null> => {
      if (!sourcePath) return null;
      if (host.isNative) {
        const path = localAssetPath(sourcePath, source);
        return path === null ? null : assetUrl(path);
      }
      if (!read) return null;
      const answer = await read(sourcePath, source);
      const decoded = answer.ok ? decodeDataUrl(answer.dataUrl) : null;
      return decoded ? URL.createObjectURL(new Blob([decoded.bytes], { type: decoded.mime })) : null;
    };
  }

  /**
   * The desktop's print dialog suggests saving beside the document, else in
   * the folder last saved to; a bare name lands in the home folder. A browser
   * names the file itself.
   */
  async function suggestedPdf(source: { title: string; sourcePath?: string | null }): Promise<string | undefined> {
    if (!host.isNative) return undefined;
    if (source.sourcePath) return joinPath(parentPath(source.sourcePath), `${stemName(source.sourcePath)}.pdf`);
    return joinPath((await host.saveStartFolder?.()) ?? '', `${sanitizeEntryName(source.title, 'Untitled')}.pdf`);
  }

  async function printPayload(options: PdfExportOptions): Promise<PrintPayload> {
    const open = deps.document();
    const source = options.document ?? {
      markdown: open.markdown,
      title: documentTitle(open.path, message),
      bibliography: open.bibliography,
      sourcePath: open.path,
    };
    const includeCitations = options.includeCitations !== false;
    const pdf = options.profile?.pdf ?? null;
    const render = await deps.loadRender();
    await render.loadFenceLanguages(source.markdown);
    const parts = render.buildPrintParts(source.markdown, {
      title: source.title,
      themeVars: exportThemeVars(),
      bibliography: includeCitations ? (source.bibliography ?? '') : '',
      appendBibliography: includeCitations,
      printBackground: pdf?.printBackground !== false,
    });
    const sourcePath = source.sourcePath;
    const read = host.readAssetDataUrl;
    // An embedded picture that cannot be read is printed as its name, not as an empty frame.
    const readable = async (reference: string) => !!sourcePath && !!read && (await read(sourcePath, reference)).ok;
    const named = await render.withMissingEmbedsNamed(parts.article, readable);
    const article = await resolveArticleImages(named, imageResolver(sourcePath));
    const css = [parts.css, ...(article.includes('class="katex') ? [await render.inlineKatexCss()] : []), ...(pdf ? [printPageRule(pdf)] : [])];
    const outputPath = await suggestedPdf(source);
    return {
      ...parts,
      article,
      css: css.join('\n'),
      renderDiagrams: options.renderDiagrams !== false,
      locale: deps.locale(),
      ...(outputPath ? { outputPath } : {}),
    };
  }

  /**
   * Opens a print window for the document (the open one unless a publishing
   * document is given). A window that cannot open, or a signal aborted before
   * it opens, is flashed and answered with `ok` false.
   */
  return async function exportPdf(options: PdfExportOptions = {}): Promise<PdfExportResult> {
    try {
      const payload = await printPayload(options);
      options.signal?.throwIfAborted();
      await host.openPrintWindow(message('print.title', { name: payload.title }), payload);
      return { ok: true, message: message('workflow.printOpened') };
    } catch (error) {
      const text = message('workflow.printFailed', { reason: reasonOf(error) });
      deps.flash(text);
      return { ok: false, message: text };
    }
  };
}
