// The modal frame's behaviour: the rest of the page inert while it is open
// (releasing only what it marked), Tab and Shift+Tab kept inside, Escape and
// a press on the backdrop closing it unless an overlay above covers it, the
// focus given back on release.
import { rememberFocus, wrapFocus } from '../core/panel-overlay';

export interface FocusTrap {
  release(): void;
}

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** The dialog's controls that Tab can reach now: shown and enabled. */
export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !(element as HTMLButtonElement).disabled && !element.closest('[hidden]') && element.getClientRects().length > 0,
  );
}

export interface FocusTrapOptions {
  close: () => void;
  /** Whether an overlay above this one is open: its keys and presses are then not for this one. */
  covered: () => boolean;
}

export function createFocusTrap(backdrop: HTMLElement, dialog: HTMLElement, { close: onClose, covered }: FocusTrapOptions): FocusTrap {
  const returnFocus = rememberFocus();
  const marked = [...document.body.children].filter((child) => child !== backdrop && !child.hasAttribute('inert'));
  for (const child of marked) child.toggleAttribute('inert', true);

  const onKey = (event: KeyboardEvent) => {
    if (covered()) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key === 'Tab') wrapFocus(event, focusableIn(dialog));
  };
  const onPress = (event: MouseEvent) => {
    if (event.target === backdrop && !covered()) onClose();
  };
  backdrop.addEventListener('keydown', onKey);
  backdrop.addEventListener('mousedown', onPress);

  return {
    release() {
      backdrop.removeEventListener('keydown', onKey);
      backdrop.removeEventListener('mousedown', onPress);
      for (const child of marked) if (child.isConnected) child.removeAttribute('inert');
      returnFocus();
    },
  };
}
