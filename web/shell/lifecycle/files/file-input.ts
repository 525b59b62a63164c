// A hidden file input, for browsers without file pickers.

/**
 * Opens a hidden file input with `accept`; answers the chosen files, or null
 * when none were chosen or the dialog was cancelled. The first answer removes
 * the input. `folder` asks for a whole folder.
 */
export function pickFilesWithInput(accept: string, multiple: boolean, folder = false): Promise<File[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.hidden = true;
    input.accept = accept;
    input.multiple = multiple || folder;
    if (folder) {
      input.setAttribute('webkitdirectory', '');
      input.setAttribute('directory', '');
    }
    const answer = (files: File[] | null) => {
      if (!input.isConnected) return;
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => answer(input.files?.length ? [...input.files] : null));
    input.addEventListener('cancel', () => answer(null));
    document.body.append(input);
    input.click();
  });
}
