// Showing and hiding the sidebar. Docked, it is shown or hidden beside the
// editor; in overlay mode (browser edition on narrow or touch screens) it
// opens as a modal panel over the page with the rest of the page inert.
import { cycleFocus, rememberFocus } from '../core/panel-overlay';
import { bindAttribute } from '../i18n';
import { OVERLAY_INERT_IDS } from './sidebar-elements';

/** Screens on which the browser edition shows the sidebar as an overlay. */
export const OVERLAY_MEDIA_QUERY = '(max-width: 720px), (max-width: 960px) and (pointer: coarse)';

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]';

export interface VisibilityElements {
  sidebar: HTMLElement;
  toggle: HTMLElement;
  close: HTMLElement;
  backdrop: HTMLElement;
}

export interface SidebarVisibility {
  readonly isOverlay: boolean;
  readonly isShown: boolean;
  setVisible(visible: boolean, options?: { initial?: boolean; focusPanel?: boolean }): boolean;
  /** Closes an open overlay; with `focusEditor` the focus goes to the document instead of back where it was. */
  closeOverlay(options?: { focusEditor?: boolean }): void;
}

/** The sidebar's controls that Tab can reach now: shown, enabled and in the tab order. */
function reachableControls(sidebar: HTMLElement): HTMLElement[] {
  const shown = (element: HTMLElement) => {
    for (let node: HTMLElement | null = element; node && node !== sidebar.parentElement; node = node.parentElement) {
      if (node.hidden || getComputedStyle(node).display === 'none' || getComputedStyle(node).visibility === 'hidden') return false;
    }
    return true;
  };
  return [...sidebar.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !(element as HTMLButtonElement).disabled && shown(element),
  );
}

function focusEditor(): void {
  const editable = document.querySelector<HTMLElement>('#editor-wrap [contenteditable="true"]');
  (editable ?? document.getElementById('editor-wrap'))?.focus();
}

export function createSidebarVisibility(elements: VisibilityElements, options: { overlayQuery: MediaQueryList | null }): SidebarVisibility {
  const { sidebar, toggle, backdrop } = elements;
  const body = document.body;
  const query = options.overlayQuery;
  let visible = true;
  let overlayOpen = false;
  let returnFocus: (() => void) | null = null;
  let madeInert: HTMLElement[] = [];

  const isOverlay = () => query?.matches === true;
  const isShown = () => (isOverlay() ? overlayOpen : visible);

  function renderToggle(): void {
    const shown = isShown();
    toggle.setAttribute('aria-expanded', String(shown));
    bindAttribute(toggle, 'aria-label', shown ? 'sidebar.close' : 'sidebar.open');
  }

  function setInert(element: HTMLElement, on: boolean): void {
    element.toggleAttribute('inert', on);
  }

  function applyDocked(): void {
    body.classList.toggle('sidebar-hidden', !visible);
    setInert(sidebar, !visible);
    renderToggle();
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeOverlay();
    } else if (event.key === 'Tab') {
      cycleFocus(event, reachableControls(sidebar));
    }
  }

  function openOverlay(focusPanel: boolean): void {
    if (overlayOpen) return;
    overlayOpen = true;
    returnFocus = rememberFocus();
    body.classList.add('mobile-sidebar-open');
    backdrop.hidden = false;
    sidebar.setAttribute('role', 'dialog');
    sidebar.setAttribute('aria-modal', 'true');
    setInert(sidebar, false);
    // Only what this overlay made inert is released later; another dialog may hold the rest.
    madeInert = OVERLAY_INERT_IDS.map((id) => document.getElementById(id)).filter(
      (element): element is HTMLElement => element !== null && !element.hasAttribute('inert'),
    );
    for (const element of madeInert) setInert(element, true);
    document.addEventListener('keydown', onKeyDown);
    renderToggle();
    if (focusPanel) elements.close.focus();
  }

  function closeOverlay({ focusEditor: toEditor = false } = {}): void {
    if (!overlayOpen) return;
    overlayOpen = false;
    body.classList.remove('mobile-sidebar-open');
    backdrop.hidden = true;
    sidebar.removeAttribute('role');
    sidebar.removeAttribute('aria-modal');
    setInert(sidebar, true);
    for (const element of madeInert) setInert(element, false);
    madeInert = [];
    document.removeEventListener('keydown', onKeyDown);
    renderToggle();
    const previous = returnFocus;
    returnFocus = null;
    if (toEditor) focusEditor();
    else previous?.();
  }

  function applyMode(): void {
    body.classList.toggle('sidebar-overlay-mode', isOverlay());
    if (isOverlay()) {
      body.classList.remove('sidebar-hidden');
      setInert(sidebar, !overlayOpen);
      renderToggle();
    } else {
      closeOverlay();
      applyDocked();
    }
  }

  function setVisible(next: boolean, { initial = false, focusPanel = false } = {}): boolean {
    if (!isOverlay() || initial) visible = next;
    if (!isOverlay()) {
      applyDocked();
      if (next && focusPanel) sidebar.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')?.focus();
    } else if (!next) closeOverlay();
    else if (!initial) openOverlay(focusPanel);
    return isShown();
  }

  elements.close.addEventListener('click', () => closeOverlay());
  backdrop.addEventListener('click', () => closeOverlay());
  query?.addEventListener('change', applyMode);
  applyMode();

  return {
    get isOverlay() {
      return isOverlay();
    },
    get isShown() {
      return isShown();
    },
    setVisible,
    closeOverlay,
  };
}
