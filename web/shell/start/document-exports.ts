// The shell's exports of the open document, offered to the actions as panel openers.
import { currentInterfaceLocale, lookupMessage } from '../../i18n';
import { createDocumentExports, type DocumentExports } from '../export';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { ShellHost } from '../lifecycle/host-members';
import type { PanelOpeners } from '../menu';

export interface DocumentExportsWiring {
  host: ShellHost;
  lifecycle: Pick<DocumentLifecycle, 'state' | 'getDocumentSnapshot'>;
  /** Adds openers to the shell's registry of panel openers. */
  register(openers: Partial<PanelOpeners>): void;
  flash(text: string): void;
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Creates the exports and adds "export-html" (only where a save dialog
 * exists) and "export-pdf" to the panel openers. A failure the export does
 * not answer itself is flashed as "Export failed: …".
 */
export function installDocumentExports({ host, lifecycle, register, flash }: DocumentExportsWiring): DocumentExports {
  const exports = createDocumentExports({
    host,
    document: () => ({
      markdown: lifecycle.getDocumentSnapshot().markdown,
      path: lifecycle.state.path,
      bibliography: lifecycle.state.bibliography,
      bibliographyPath: lifecycle.state.bibliographyPath,
    }),
    flash,
    message: lookupMessage,
    locale: currentInterfaceLocale,
    loadRender: () => import('../../render'),
  });
  const reportFailure = (error: unknown) => flash(lookupMessage('workflow.exportFailed', { reason: reasonOf(error) }));
  register({
    ...(host.saveAsDialog ? { exportHtml: () => exports.exportHtml().catch(reportFailure) } : {}),
    exportPdf: () => exports.exportPdf(),
  });
  return exports;
}
