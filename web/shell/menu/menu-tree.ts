// The application menu as plain data: which submenus, items, accelerators and
// check marks the native menu shows for a given state. The native builder
// turns this tree into shell menu calls.
import { baseName } from '../../core/paths';
import { acceleratorFor, actionDefinition, type ActionId } from './action-table';
import type { ActionRequest } from './actions';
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
export type MenuCommand = ActionRequest | { locale: string };

export type PredefinedKind =
  | 'Separator' | 'About' | 'Services' | 'Hide' | 'HideOthers' | 'ShowAll'
  | 'Undo' | 'Redo' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll'
  | 'Fullscreen' | 'Minimize' | 'Maximize' | 'CloseWindow';

export type MenuEntry =
  | { kind: 'item'; text: string; command: MenuCommand; accelerator?: string; enabled?: boolean }
  | { kind: 'check'; text: string; command: MenuCommand; checked: boolean; accelerator?: string; enabled?: boolean }
  | { kind: 'predefined'; item: PredefinedKind; text?: string }
  | { kind: 'submenu'; text: string; items: MenuEntry[] };

export interface MenuTreeOptions {
  platform: string;
  /** The text of a message key in the current language. */
  message(key: string): string;
  locales: readonly { id: string; name: string }[];
  currentLocale: string;
  /** Whether an action can run now; items of the others are greyed. */
  available(action: ActionId): boolean;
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
    // Unreadable: the menu lists no recent files, and the settings store says why when it reads.
    return [];
  }
}

const SEP: MenuEntry = { kind: 'predefined', item: 'Separator' };

/** The application menu for `state`: the macOS variant when `platform` is "macos". */
export function buildMenuTree(state: MenuState, options: MenuTreeOptions): MenuEntry[] {
  const { message: t } = options;
  const mac = options.platform === 'macos';
  // An item shows the table's label and accelerator unless it names its own.
  type ItemOptions = { label?: string; payload?: string; accelerator?: string };
  const labelOf = (action: ActionId, label?: string) => t(label ?? actionDefinition(action).label ?? action);
  const item = (action: ActionId, { label, payload, accelerator }: ItemOptions = {}): MenuEntry => {
    const keys = accelerator ?? acceleratorFor(action, payload);
    return {
      kind: 'item',
      text: labelOf(action, label),
      command: payload === undefined ? { action } : { action, payload },
      ...(keys ? { accelerator: keys } : {}),
      enabled: options.available(action),
    };
  };
  const check = (action: ActionId, checked: boolean): MenuEntry => {
    const keys = acceleratorFor(action);
    return { kind: 'check', text: labelOf(action), command: { action }, checked, ...(keys ? { accelerator: keys } : {}), enabled: options.available(action) };
  };
  const predefined = (key: string, kind: PredefinedKind): MenuEntry => ({ kind: 'predefined', item: kind, text: t(key) });
  const submenu = (key: string, items: MenuEntry[]): MenuEntry => ({ kind: 'submenu', text: t(key), items });

  const recent: MenuEntry[] = state.recentFiles.length
    ? state.recentFiles.map((path) => ({ kind: 'item', text: baseName(path), command: { action: 'open-path', payload: path } }))
    : [{ kind: 'item', text: t('menu.no-recent-files'), command: { action: 'open-path' }, enabled: false }];

  const file = submenu('menu.file', [
    item('new'),
    SEP,
    item('open-file'),
    item('open-folder'),
    submenu('menu.open-recent', recent),
    SEP,
    item('save'),
    item('save-as'),
    item('review-changes'),
    check('toggle-autosave', state.autosave),
    SEP,
    item('export-html'),
    item('export-pdf'),
    SEP,
    item('reveal', mac ? { label: 'menu.reveal-in-finder' } : {}),
    ...(mac ? [] : [SEP, item('quit')]),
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
    item('find'),
    item('replace'),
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
    item('command-palette'),
    SEP,
    item('toggle-sidebar'),
    item('sidebar-tab-files'),
    item('sidebar-tab-outline'),
    item('sidebar-tab-search'),
    SEP,
    check('source-mode', state.sourceMode),
    check('focus-mode', state.focusMode),
    check('typewriter-mode', state.typewriterMode),
    check('reading-mode', state.readingMode),
    SEP,
    item('themes'),
    item('typography'),
    languages,
    SEP,
    item('presentation'),
    predefined('menu.enter-full-screen', 'Fullscreen'),
  ]);

  const tools = submenu('menu.tools', [
    item('writing-assistant'),
    item('authorship'),
    SEP,
    item('knowledge-notes'),
    item('mobile-capture'),
    SEP,
    item('version-history'),
    item('git-awareness'),
    item('private-sync'),
    SEP,
    item('publish'),
    item('collaboration'),
    item('extensions'),
  ]);

  const help = submenu('menu.help', [
    item('help', { payload: 'welcome' }),
    item('help', { label: 'menu.getting-started', payload: 'desktop-quick-start' }),
    item('help', { label: 'menu.what-s-new', payload: 'whats-new' }),
    SEP,
    item('help', { label: 'menu.keyboard-shortcuts', payload: 'keyboard-shortcuts' }),
    item('help', { label: 'menu.troubleshooting', payload: 'troubleshooting' }),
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
      item('quit', { label: 'menu.quit-brindlemar', accelerator: 'Cmd+Q' }),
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
