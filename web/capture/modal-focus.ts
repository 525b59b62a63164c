// What makes a dialog modal: the rest of the page inert while it is open,
// Tab and Shift+Tab kept inside it, and the focus given back on closing.
import { cycleFocus, rememberFocus } from '../core/panel-overlay';

export interface ModalFocus {
  /** Undoes the inert marks this call set (never those set by others) and gives the focus back. */
  release(): void;
}

/** The dialog's controls that Tab can reach: visible, enabled, not taken out of the order. */
function tabbable(dialog: HTMLElement): HTMLElement[] {
  const candidates = dialog.querySelectorAll<HTMLElement>('button, input, textarea, select, a[href], [tabindex]');
  return [...candidates].filter(
    (control) => !(control as HTMLButtonElement).disabled && control.tabIndex >= 0 && !control.closest('[hidden]') && !control.closest('[inert]'),
  );
}

/** Makes `overlay` (a child of the body holding `dialog`) modal until `release`. */
export function holdModalFocus(overlay: HTMLElement, dialog: HTMLElement): ModalFocus {
  const returnFocus = rememberFocus();
  const marked = [...document.body.children].filter((child) => child !== overlay && !child.hasAttribute('inert'));
  for (const child of marked) child.setAttribute('inert', '');

  const trap = (event: KeyboardEvent) => {
    if (event.key !== 'Tab') return;
    cycleFocus(event, tabbable(dialog));
  };
  dialog.addEventListener('keydown', trap);

  return {
    release() {
      dialog.removeEventListener('keydown', trap);
      for (const child of marked) child.removeAttribute('inert');
      returnFocus();
    },
  };
}
