// The browser edition's own buttons: save now, and download a Markdown copy.
import { logFailure } from '../../core/report';
import { lookupMessage } from '../../i18n';
import { temporaryDocuments } from '../document/temporary-documents';
import { documentTitle } from '../export/publishing-document';
import type { ShellHost } from '../lifecycle/host-members';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';

export function installBrowserChrome(host: ShellHost, lifecycle: DocumentLifecycle, flash: (text: string) => void): void {
  const saveNow = async () => {
    // Lasting storage is a request the browser may refuse; the save goes ahead either way.
    await host.requestBrowserPersistence().catch(logFailure('Asking for lasting storage'));
    await lifecycle.saveBrowserDocument({ explicit: true });
  };
  document.getElementById('browser-save-state')?.addEventListener('click', () => void saveNow());
  document.getElementById('status-save')?.addEventListener('click', () => void saveNow());
  document.getElementById('browser-reopen-document')?.addEventListener('click', () => void lifecycle.reopenPreviousDocument());
  document.getElementById('browser-download-markdown')?.addEventListener('click', async () => {
    // The title bar shows the file name; the copy is named after the title, without its extension.
    const title = documentTitle(lifecycle.state.path, lookupMessage);
    try {
      const answer = await host.downloadMarkdownCopy(`${title}.md`, lifecycle.getDocumentSnapshot().markdown);
      if (!answer.ok) throw new Error(answer.error);
      temporaryDocuments.protect(lifecycle.state.path);
      flash(lookupMessage('workflow.markdownDownloaded'));
    } catch (error) {
      flash((error instanceof Error && error.message) || lookupMessage('workflow.markdownDownloadFailed'));
    }
  });
}
