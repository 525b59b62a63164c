// The editor library's style sheet goes into the page with the first editor,
// not with the editor module. Put in while the reader shows a long document,
// its rules restyle every block of the reader in one long task; put in as the
// editor replaces the reader, they style only the editor's own elements.
import libraryStyle from '@milkdown/crepe/theme/common/style.css?inline';

let applied = false;

/** Puts the editor library's style sheet into the page, once. */
export function applyEditorStyle(): void {
  if (applied) return;
  applied = true;
  const style = document.createElement('style');
  style.dataset.brinEditorStyle = '';
  style.textContent = libraryStyle;
  document.head.append(style);
}
