// Portable HTML: the document as one self-contained page, written where the user chooses.
import { baseName } from '../../core/paths';
import { PENDING_DIAGRAM_MARK } from '../print/print-payload';
import { documentTitle } from './publishing-document';
import type { ExportDependencies, ExportProfile } from './ports';
import { saveTextAs } from './save-text';
import { exportThemeVars } from './theme-vars';

export interface HtmlExportOptions {
  markdown?: string;
  title?: string;
  bibliography?: string;
  includeCitations?: boolean;
  renderDiagrams?: boolean;
  sourcePath?: string | null;
  signal?: AbortSignal;
  profile?: ExportProfile | null;
}

export type HtmlExportResult =
  | { cancelled: true }
  | { ok: true; outputPath: string; message: string }
  | { ok: false; error: string };

// A line end is "\n" or "\r\n": a file written on Windows keeps its carriage returns.
const TOC_LINE = /^\[toc\][ \t]*\r?$/im;

/** The text with "[toc]" in front, unless a line already is "[toc]" alone (any case, trailing blanks allowed, any line end). */
export function withTableOfContents(markdown: string): string {
  return TOC_LINE.test(markdown) ? markdown : `[toc]\n\n${markdown}`;
}

export function createHtmlExport(deps: ExportDependencies) {
  const { host, flash, message } = deps;

  /**
   * Builds the page (diagrams rendered, KaTeX styles and, when the profile allows
   * and the document has a path, local images inlined), asks where to save it and
   * writes it. A closed dialog answers `cancelled`; a failed write is flashed and
   * answered; an aborted signal rejects with its abort error.
   */
  return async function exportHtml(options: HtmlExportOptions = {}): Promise<HtmlExportResult> {
    const open = deps.document();
    const markdown = options.markdown ?? open.markdown;
    const title = options.title ?? documentTitle(open.path, message);
    const sourcePath = options.sourcePath !== undefined ? options.sourcePath : open.path;
    const includeCitations = options.includeCitations !== false;
    const profile = options.profile ?? null;
    if (!host.saveAsDialog) throw new Error('Saving a copy is not available here');

    const render = await deps.loadRender();
    await render.loadFenceLanguages(markdown);
    let html = render.buildExportHTML(profile?.html?.includeToc ? withTableOfContents(markdown) : markdown, {
      title,
      theme: profile?.html?.theme ?? null,
      themeVars: exportThemeVars(),
      bibliography: includeCitations ? (options.bibliography ?? open.bibliography) : '',
      appendBibliography: includeCitations,
      // The page travels alone: links to other notes would lead nowhere.
      singleFile: { documentPath: sourcePath ?? null },
    });
    if (options.renderDiagrams !== false && html.includes(PENDING_DIAGRAM_MARK)) {
      flash(message('workflow.renderingDiagrams'));
      html = await render.renderMermaidInHtml(html);
    }
    flash(message('workflow.preparingHtml'));
    const read = host.readAssetDataUrl;
    const embedImage =
      render.shouldEmbedLocalImages(profile) && sourcePath && read
        ? async (reference: string) => {
            const answer = await read(sourcePath, reference);
            return answer.ok ? answer.dataUrl : null;
          }
        : null;
    const portable = await render.makePortableExport(html, { embedImage });

    options.signal?.throwIfAborted();
    const saved = await saveTextAs(host, `${title}.html`, portable.html, options.signal);
    if ('cancelled' in saved) return saved;
    if (!saved.ok) {
      flash(message('workflow.exportFailed', { reason: saved.error }));
      return saved;
    }
    const images =
      (portable.embeddedImages > 0 ? message('workflow.imagesEmbedded', { count: portable.embeddedImages }) : '') +
      (portable.skippedImages > 0 ? message('workflow.picturesLeftOut', { count: portable.skippedImages }) : '');
    flash(message('workflow.htmlExported', { name: baseName(saved.outputPath), images }));
    return { ok: true, outputPath: saved.outputPath, message: message('workflow.htmlSaved', { images }) };
  };
}
