// Dragging the sidebar's edge sets its width, kept within fixed bounds.

export const SIDEBAR_MIN_WIDTH = 180;
export const SIDEBAR_MAX_WIDTH = 480;

export function clampSidebarWidth(width: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(width)));
}

/** Lets `handle` resize `sidebar` by writing `--sidebar-width` on the root element. */
export function attachSidebarResize(handle: HTMLElement, sidebar: HTMLElement): void {
  handle.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = sidebar.getBoundingClientRect().width;
    const move = (moved: PointerEvent) => {
      const width = clampSidebarWidth(startWidth + moved.clientX - startX);
      document.documentElement.style.setProperty('--sidebar-width', `${width}px`);
    };
    const end = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
      document.body.classList.remove('sidebar-resizing');
    };
    handle.setPointerCapture?.(event.pointerId);
    document.body.classList.add('sidebar-resizing');
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
  });
}
