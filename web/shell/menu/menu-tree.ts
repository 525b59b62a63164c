// The application menu as plain data: which submenus, items, accelerators and
// check marks the native menu shows for a given state. The native builder
// turns this tree into shell menu calls.
import { baseName } from '../../core/paths';
import { SETTINGS_KEY, LEGACY_SETTINGS_KEY } from '../settings/settings-store';

export const MAX_RECENT_FILES = 12;

/** Everything the menu shows that can change; read afresh for every build. */
export interface MenuState {
  autosave: boolean;
  sourceMode: boolean;
  focusMode: boolean;
  typewriterMode: boolean;
  readingMode: boolean;
  recentFiles: string[];
}

/** What a menu item does when picked: an action request, or a switch of the interface language. */
export type MenuCommand = { action: string; payload?: string } | { locale: string };

export type PredefinedKind =
  | 'Separator' | 'About' | 'Services' | 'Hide' | 'HideOthers' | 'ShowAll'
  | 'Undo' | 'Redo' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll'
  | 'Fullscreen' | 'Minimize' | 'Maximize' | 'CloseWindow';

export type MenuEntry =
  | { kind: 'item'; text: string; command: MenuCommand; accelerator?: string; enabled?: boolean }
  | { kind: 'check'; text: string; command: MenuCommand; checked: boolean; accelerator?: string }
  | { kind: 'predefined'; item: PredefinedKind; text?: string }
  | { kind: 'submenu'; text: string; items: MenuEntry[] };

export interface MenuTreeOptions {
  platform: string;
  /** The text of a message key in the current language. */
  message(key: string): string;
  locales: readonly { id: string; name: string }[];
  currentLocale: string;
}

type StorageLike = Pick<Storage, 'getItem'>;

/**
 * The recent files straight from the stored settings record (the legacy
 * record when the current one is absent); an unreadable record or a
 * missing list counts as empty.
 */
export function storedRecentFiles(storage: StorageLike | null): string[] {
  try {
    const text = storage?.getItem(SETTINGS_KEY) || storage?.getItem(LEGACY_SETTINGS_KEY);
    const record: unknown = text ? JSON.parse(text) : null;
    const list = record && typeof record === 'object' ? (record as { recentFiles?: unknown }).recentFiles : null;
    return Array.isArray(list) ? list.filter((entry): entry is string => typeof entry === 'string').slice(0, MAX_RECENT_FILES) : [];
  } catch {
    return [];
  }
}

const SEP: MenuEntry = { kind: 'predefined', item: 'Separator' };

/** The application menu for `state`: the macOS variant when `platform` is "macos". */
export function buildMenuTree(state: MenuState, options: MenuTreeOptions): MenuEntry[] {
  const { message: t } = options;
  const mac = options.platform === 'macos';
  const item = (key: string, action: string, accelerator?: string, payload?: string): MenuEntry => ({
    kind: 'item',
    text: t(key),
    command: payload === undefined ? { action } : { action, payload },
    ...(accelerator ? { accelerator } : {}),
  });
  const check = (key: string, action: string, checked: boolean, accelerator?: string): MenuEntry => ({
    kind: 'check',
    text: t(key),
    command: { action },
    checked,
    ...(accelerator ? { accelerator } : {}),
  });
  const predefined = (key: string, kind: PredefinedKind): MenuEntry => ({ kind: 'predefined', item: kind, text: t(key) });
  const submenu = (key: string, items: MenuEntry[]): MenuEntry => ({ kind: 'submenu', text: t(key), items });

  const recent: MenuEntry[] = state.recentFiles.length
    ? state.recentFiles.map((path) => ({ kind: 'item', text: baseName(path), command: { action: 'open-path', payload: path } }))
    : [{ kind: 'item', text: t('menu.no-recent-files'), command: { action: 'open-path' }, enabled: false }];

  const file = submenu('menu.file', [
    item('menu.new', 'new', 'CmdOrCtrl+N'),
    SEP,
    item('menu.open', 'open-file', 'CmdOrCtrl+O'),
    item('menu.open-folder', 'open-folder', 'CmdOrCtrl+Shift+O'),
    submenu('menu.open-recent', recent),
    SEP,
    item('menu.save', 'save', 'CmdOrCtrl+S'),
    item('menu.save-as', 'save-as', 'CmdOrCtrl+Shift+S'),
    item('menu.review-source-changes', 'review-changes', 'CmdOrCtrl+Shift+D'),
    check('menu.autosave', 'toggle-autosave', state.autosave),
    SEP,
    item('menu.export-html', 'export-html', 'CmdOrCtrl+E'),
    item('menu.export-pdf-print', 'export-pdf', 'CmdOrCtrl+P'),
    SEP,
    item(mac ? 'menu.reveal-in-finder' : 'menu.reveal-in-file-manager', 'reveal'),
    ...(mac ? [] : [SEP, item('menu.quit', 'quit', 'Ctrl+Q')]),
  ]);

  const edit = submenu('menu.edit', [
    predefined('menu.undo', 'Undo'),
    predefined('menu.redo', 'Redo'),
    SEP,
    predefined('menu.cut', 'Cut'),
    predefined('menu.copy', 'Copy'),
    predefined('menu.paste', 'Paste'),
    predefined('menu.select-all', 'SelectAll'),
    SEP,
    item('menu.find', 'find', 'CmdOrCtrl+F'),
    item('menu.find-and-replace', 'replace', 'CmdOrCtrl+Shift+H'),
  ]);

  const languages: MenuEntry = {
    kind: 'submenu',
    text: t('language.label'),
    items: options.locales.map((locale) => ({
      kind: 'check',
      text: locale.name,
      command: { locale: locale.id },
      checked: locale.id === options.currentLocale,
    })),
  };

  const view = submenu('menu.view', [
    item('menu.command-search', 'command-palette', 'CmdOrCtrl+K'),
    SEP,
    item('menu.toggle-sidebar', 'toggle-sidebar', 'CmdOrCtrl+Shift+L'),
    item('menu.files', 'sidebar-tab-files', 'CmdOrCtrl+Shift+E'),
    item('menu.outline', 'sidebar-tab-outline', 'CmdOrCtrl+Shift+1'),
    item('menu.search-folder', 'sidebar-tab-search', 'CmdOrCtrl+Shift+F'),
    SEP,
    check('menu.source-code-mode', 'source-mode', state.sourceMode, 'CmdOrCtrl+/'),
    check('menu.focus-mode', 'focus-mode', state.focusMode, 'CmdOrCtrl+Alt+F'),
    check('menu.typewriter-mode', 'typewriter-mode', state.typewriterMode, 'CmdOrCtrl+Alt+T'),
    check('menu.reading-view', 'reading-mode', state.readingMode, 'CmdOrCtrl+Alt+R'),
    SEP,
    item('menu.themes', 'themes'),
    item('menu.typography', 'typography'),
    languages,
    SEP,
    item('menu.present-document', 'presentation', 'CmdOrCtrl+Alt+P'),
    predefined('menu.enter-full-screen', 'Fullscreen'),
  ]);

  const tools = submenu('menu.tools', [
    item('menu.brindlemar-assistant', 'writing-assistant'),
    item('menu.authorship-record', 'authorship'),
    SEP,
    item('menu.note-library', 'knowledge-notes'),
    item('menu.capture-inbox', 'mobile-capture'),
    SEP,
    item('menu.version-history', 'version-history'),
    item('menu.git-status-and-history', 'git-awareness'),
    item('menu.private-encrypted-sync', 'private-sync'),
    SEP,
    item('menu.publish-and-export', 'publish'),
    item('menu.collaborate', 'collaboration'),
    item('menu.extensions', 'extensions'),
  ]);

  const help = submenu('menu.help', [
    item('menu.brindlemar-help', 'help', 'F1', 'welcome'),
    item('menu.getting-started', 'help', undefined, 'desktop-quick-start'),
    item('menu.what-s-new', 'help', undefined, 'whats-new'),
    SEP,
    item('menu.keyboard-shortcuts', 'help', undefined, 'keyboard-shortcuts'),
    item('menu.troubleshooting', 'help', undefined, 'troubleshooting'),
  ]);

  if (!mac) return [file, edit, view, tools, help];

  const app: MenuEntry = {
    kind: 'submenu',
    text: 'Brindlemar',
    items: [
      predefined('menu.about', 'About'),
      SEP,
      predefined('menu.services', 'Services'),
      SEP,
      predefined('menu.hide-brindlemar', 'Hide'),
      predefined('menu.hide-others', 'HideOthers'),
      predefined('menu.show-all', 'ShowAll'),
      SEP,
      item('menu.quit-brindlemar', 'quit', 'Cmd+Q'),
    ],
  };
  const windowMenu = submenu('menu.window', [
    predefined('menu.minimize', 'Minimize'),
    predefined('menu.zoom', 'Maximize'),
    SEP,
    predefined('menu.close-window', 'CloseWindow'),
  ]);
  return [app, file, edit, view, tools, windowMenu, help];
}

/** The menu state from the autosave setting, the controller's modes (false without one) and the stored recent files. */
export function readMenuState(
  autosave: boolean,
  controller: { isSourceMode: boolean; focusMode: boolean; typewriterMode: boolean; readingMode: boolean } | null,
  storage: StorageLike | null,
): MenuState {
  return {
    autosave,
    sourceMode: !!controller?.isSourceMode,
    focusMode: !!controller?.focusMode,
    typewriterMode: !!controller?.typewriterMode,
    readingMode: !!controller?.readingMode,
    recentFiles: storedRecentFiles(storage),
  };
}
