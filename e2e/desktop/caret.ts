// What the editor holds and where its caret is, as the user sees them: tests
// that type with real keys wait for the caret before typing, and name what
// the editor held when a wait runs out.
import { waitFor, type DesktopSession } from './webdriver';

export interface EditorSnapshot {
  /** The text of each top-level block of the editor (or of the reader while it shows). */
  blocks: string[];
  /** The text of the block the caret is in; null when the selection is outside the document. */
  caretBlock: string | null;
  /** The caret's offset in that block's text. */
  caretOffset: number | null;
  /** The focused element, as tag and class. */
  focus: string;
}

export function editorSnapshot(page: DesktopSession): Promise<EditorSnapshot> {
  return page.execute<EditorSnapshot>(`const root = document.querySelector('#editor .ProseMirror');
    const selection = document.getSelection();
    const anchor = selection?.anchorNode ?? null;
    const block = anchor && root?.contains(anchor) ? (anchor.nodeType === 1 ? anchor : anchor.parentElement).closest('p, h1, h2, h3, h4, h5, h6, li, td, th, pre') : null;
    let caretOffset = null;
    if (block) {
      const range = document.createRange();
      range.setStart(block, 0);
      range.setEnd(anchor, selection.anchorOffset);
      caretOffset = range.toString().length;
    }
    const active = document.activeElement;
    return {
      blocks: [...(root?.children ?? [])].map((child) => child.textContent),
      caretBlock: block?.textContent ?? null,
      caretOffset,
      focus: active ? active.localName + (active.className ? '.' + String(active.className).split(' ').join('.') : '') : 'none',
    };`);
}

/**
 * Waits until the editor has the focus and its caret is in the block whose
 * text starts with `start`, as the user sees it before typing there; on a
 * time-out the error says what the editor held and where its caret was.
 */
export async function waitForCaretIn(page: DesktopSession, start: string, timeout = 90_000): Promise<void> {
  await waitFor(
    async () => {
      const seen = await editorSnapshot(page);
      return seen.focus.includes('ProseMirror') && seen.caretBlock?.startsWith(start) === true;
    },
    timeout,
    () => editorSnapshot(page),
  );
}
