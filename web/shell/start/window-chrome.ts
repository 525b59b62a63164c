// The lifecycle's view of the window: the title bar's name and unsaved mark,
// the notice above the document, and the status bar once start-up has created it.
import { createDocumentNotice, type DocumentNotice } from '../chrome/document-notice';
import type { StatusBar } from '../chrome/status-bar';
import type { LifecycleChrome } from '../lifecycle/ports';

export function createWindowChrome(statusBar: () => StatusBar | null, notice: DocumentNotice = createDocumentNotice()): LifecycleChrome {
  return {
    // Before the status bar exists, flashes are dropped.
    flash: (text) => statusBar()?.flash(text),
    showTitle(name, label, tooltip) {
      const title = document.getElementById('title-name');
      if (!title) return;
      title.textContent = name;
      title.setAttribute('aria-label', label);
      title.title = tooltip;
    },
    showDirty(dirty) {
      const mark = document.getElementById('title-dirty');
      if (mark) mark.hidden = !dirty;
      statusBar()?.setFidelity({ visible: dirty });
    },
    showDocumentStart() {
      const area = document.getElementById('editor-wrap');
      if (area) area.scrollTop = 0;
    },
    updateStatistics: (markdown) => statusBar()?.update(markdown),
    setBadges: (badges) => statusBar()?.setBadges(badges),
    showReopenButton(shown) {
      const button = document.getElementById('browser-reopen-document');
      if (button) button.hidden = !shown;
    },
    showNotice: (key, values) => notice.show(key, values),
    clearNotice: () => notice.clear(),
  };
}
