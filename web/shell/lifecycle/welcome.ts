// The welcome document, shown untitled. While it stays open and untouched it
// is the interface's own text, so it follows a change of language.
import type { DocumentSnapshot } from '../document/document-state';

export function createWelcome(build: () => string) {
  let shown: string | null = null;
  return {
    /** The welcome document in the current language, remembered as the one shown. */
    text: () => (shown = build()),
    /** Whether the open document is the welcome document last built, untitled and unchanged. */
    isOpenUntouched: (open: DocumentSnapshot) => shown !== null && open.path === null && !open.dirty && open.markdown === shown,
  };
}
