// The built-in theme choice: a short menu of the sixteen built-in themes that
// opens above the status bar's theme label. Picking one makes it the shown
// theme; the full theme studio replaces this menu where it is available.

import { lookupMessage } from '../i18n';
import { BUILT_IN_THEMES } from './theme-tokens';
import './theme-choice.css';

export interface ThemeChoiceOptions {
  /** The control that opened the menu; the focus returns to it on closing. */
  anchor: HTMLElement | null;
  /** The id of the built-in theme shown now. */
  current(): string;
  /** Makes the built-in theme `id` the shown one. */
  choose(id: string): unknown;
}

export interface ThemeChoice {
  /** Shows the menu with the current theme checked and focused. */
  open(): void;
  close(): void;
  isOpen(): boolean;
}

/** Builds the menu (appended to the body once, hidden) and answers its operations. */
export function createThemeChoice(options: ThemeChoiceOptions): ThemeChoice {
  const menu = document.createElement('div');
  menu.id = 'theme-choice';
  menu.className = 'brin-theme-choice';
  menu.setAttribute('role', 'menu');
  menu.hidden = true;
  const items = BUILT_IN_THEMES.map((theme) => {
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'brin-theme-choice-item';
    item.setAttribute('role', 'menuitemradio');
    item.dataset.themeId = theme.id;
    item.tabIndex = -1;
    const swatch = document.createElement('span');
    swatch.className = 'brin-theme-choice-swatch';
    swatch.setAttribute('aria-hidden', 'true');
    swatch.style.background = `linear-gradient(135deg, ${theme.colors.page} 55%, ${theme.colors.accent} 55%)`;
    const name = document.createElement('span');
    item.append(swatch, name);
    item.addEventListener('click', () => pick(theme.id));
    menu.append(item);
    return { item, name, id: theme.id };
  });
  document.body.append(menu);

  const isOpen = () => !menu.hidden;

  function focusItem(index: number): void {
    const count = items.length;
    items[((index % count) + count) % count].item.focus();
  }

  function close(): void {
    if (!isOpen()) return;
    menu.hidden = true;
    document.removeEventListener('pointerdown', closeOutside, true);
    if (options.anchor?.isConnected) options.anchor.focus();
  }

  function pick(id: string): void {
    close();
    void Promise.resolve()
      .then(() => options.choose(id))
      .catch((error) => console.error('theme choice failed', error));
  }

  function closeOutside(event: Event): void {
    const target = event.target as Node | null;
    if (target && (menu.contains(target) || options.anchor?.contains(target))) return;
    close();
  }

  function open(): void {
    const current = options.current();
    menu.setAttribute('aria-label', lookupMessage('status.theme', { name: lookupMessage(`theme.${current}`) }));
    for (const { item, name, id } of items) {
      name.textContent = lookupMessage(`theme.${id}`);
      item.setAttribute('aria-checked', String(id === current));
    }
    if (!isOpen()) {
      menu.hidden = false;
      document.addEventListener('pointerdown', closeOutside, true);
    }
    focusItem(Math.max(0, items.findIndex(({ id }) => id === current)));
  }

  menu.addEventListener('keydown', (event) => {
    const index = items.findIndex(({ item }) => item === document.activeElement);
    const moves: Record<string, number> = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: items.length - 1 };
    if (event.key in moves) {
      event.preventDefault();
      focusItem(moves[event.key]);
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      close();
    }
  });

  return { open, close, isOpen };
}
