// Renaming the open document from its name in the title bar.
import { lookupMessage } from '../../i18n';

export interface TitleRenameOptions {
  /** The name shown while editing starts (the file's name, or "Untitled.md"). */
  currentName(): string;
  /** Renames; answers whether it is done, or throws an error to show at the field. */
  rename(name: string): Promise<boolean>;
  flash(text: string): void;
}

export interface TitleRenameControl {
  begin(): void;
}

/** Wires `#title-name` and `#title-name-input`: idle, editing, committing. */
export function createTitleRenameControl(options: TitleRenameOptions): TitleRenameControl {
  const name = document.getElementById('title-name') as HTMLButtonElement;
  const input = document.getElementById('title-name-input') as HTMLInputElement;
  let renaming = false;
  let committing = false;
  let remembered = '';

  function begin(): void {
    if (renaming) return;
    renaming = true;
    document.body.classList.add('title-renaming');
    name.hidden = true;
    input.hidden = false;
    input.value = remembered = options.currentName();
    input.select();
    input.focus();
  }

  function end(): void {
    renaming = false;
    input.hidden = true;
    input.value = '';
    input.disabled = false;
    input.setCustomValidity('');
    input.removeAttribute('aria-invalid');
    name.hidden = false;
    document.body.classList.remove('title-renaming');
  }

  async function commit(fromBlur: boolean): Promise<void> {
    if (!renaming || committing) return;
    if (fromBlur && input.value === remembered) {
      end();
      return;
    }
    committing = true;
    input.disabled = true;
    try {
      const done = await options.rename(input.value);
      end();
      if (!done && !fromBlur) name.focus();
    } catch (error) {
      const text = (error instanceof Error && error.message) || lookupMessage('workflow.renameFailed');
      input.disabled = false;
      input.setCustomValidity(text);
      input.setAttribute('aria-invalid', 'true');
      options.flash(text);
      if (fromBlur) end();
      else {
        input.focus();
        input.reportValidity();
      }
    } finally {
      committing = false;
    }
  }

  name.addEventListener('click', begin);
  input.addEventListener('input', () => {
    input.setCustomValidity('');
    input.removeAttribute('aria-invalid');
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      end();
      name.focus();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      void commit(false);
    }
  });
  input.addEventListener('blur', () => void commit(true));
  return { begin };
}
