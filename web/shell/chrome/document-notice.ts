// The notice above the document: what the user must not miss about the
// document in front of them (a note that did not open, the view a note had
// to open in). Unlike a flashed message it stays until dismissed or until
// another document opens.
import { bindText, type MessageValues } from '../../i18n';

export interface DocumentNotice {
  show(key: string, values?: MessageValues): void;
  clear(): void;
}

/** The notice over the page's `#document-notice`; without that element it shows nothing. */
export function createDocumentNotice(): DocumentNotice {
  const notice = document.getElementById('document-notice');
  const text = document.getElementById('document-notice-text');
  const clear = () => {
    if (notice) notice.hidden = true;
  };
  document.getElementById('document-notice-close')?.addEventListener('click', clear);
  return {
    show(key, values) {
      if (!notice || !text) return;
      bindText(text, key, values);
      notice.hidden = false;
    },
    clear,
  };
}
