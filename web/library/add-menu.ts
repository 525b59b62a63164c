// The sidebar's "add or open" menu button with keyboard navigation.

export interface AddMenuOptions {
  button: HTMLElement;
  menu: HTMLElement;
  /** An item was chosen; the menu is already closed and the focus back on its button. */
  onAction(action: string): void;
}

export interface AddMenu {
  close(options?: { returnFocus?: boolean }): void;
  readonly isOpen: boolean;
}

export function createAddMenu({ button, menu, onAction }: AddMenuOptions): AddMenu {
  const items = () =>
    [...menu.querySelectorAll<HTMLButtonElement>('[data-sidebar-action]')].filter((item) => !item.hidden && !item.disabled);

  function onPointerDown(event: PointerEvent): void {
    const target = event.target as Node | null;
    if (target && (menu.contains(target) || button.contains(target))) return;
    close();
  }

  function open(): void {
    menu.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    document.addEventListener('pointerdown', onPointerDown, true);
    items()[0]?.focus();
  }

  function close({ returnFocus = false } = {}): void {
    if (menu.hidden) return;
    menu.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    document.removeEventListener('pointerdown', onPointerDown, true);
    if (returnFocus) button.focus();
  }

  button.addEventListener('click', () => (menu.hidden ? open() : close()));
  button.addEventListener('keydown', (event) => {
    if (!menu.hidden || !['ArrowDown', 'Enter', ' '].includes(event.key)) return;
    event.preventDefault();
    open();
  });

  menu.addEventListener('keydown', (event) => {
    const list = items();
    const index = list.indexOf(document.activeElement as HTMLButtonElement);
    const moves: Record<string, number> = {
      ArrowDown: (index + 1) % list.length,
      ArrowUp: index < 0 ? list.length - 1 : (index - 1 + list.length) % list.length,
      Home: 0,
      End: list.length - 1,
    };
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close({ returnFocus: true });
    } else if (event.key in moves && list.length > 0) {
      event.preventDefault();
      list[moves[event.key]].focus();
    }
  });

  menu.addEventListener('click', (event) => {
    const item = (event.target as Element | null)?.closest<HTMLButtonElement>('[data-sidebar-action]');
    if (!item || item.disabled) return;
    close({ returnFocus: true });
    onAction(item.dataset.sidebarAction ?? '');
  });

  return {
    close,
    get isOpen() {
      return !menu.hidden;
    },
  };
}
