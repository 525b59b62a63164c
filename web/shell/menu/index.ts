// The native menu, the action switch, the page's keys and shortcut labels.

/** `createActionSwitch` makes `runAction`, the one place every user command ends. */
export {
  createActionSwitch,
  type ActionRequest,
  type RunAction,
  type ActionDependencies,
  type ActionLifecycle,
  type ActionHost,
  type ActionSidebar,
  type ModeController,
  type PanelOpeners,
  type KnowledgeView,
  type SourceSafetyView,
} from './actions';

/**
 * The desktop's application menu; it rebuilds on `brindlemar:menu-state` and
 * on language changes. In the browser edition (no shell) it does nothing.
 */
export { createNativeMenu, type NativeMenu, type NativeMenuOptions, type MenuShell } from './native-menu';

/** The menu as data, and the state it is built from (recent files straight from storage). */
export { buildMenuTree, readMenuState, storedRecentFiles, MAX_RECENT_FILES, type MenuState, type MenuEntry, type MenuCommand } from './menu-tree';

/** F1, Mod+K, Mod+F, and the browser edition's chord table. */
export { installPageKeys, keyChord, BROWSER_SHORTCUTS, type PageKeyOptions } from './page-keys';

/** Shortcut labels ("⌘⇧L" on macOS, "Ctrl+Shift+L" elsewhere) and the platform they follow. */
export { formatShortcut, detectPlatform, type Platform } from './platform';

/** The welcome document in the current language, with this platform's shortcut labels. */
export { buildWelcomeDocument } from './welcome';

/**
 * Start-up of the action switch, find bar, replace panel, command palette,
 * native menu and page keys in one guarded call (start-up's steps 14, 16, 20, 25).
 */
export { startCommandSurfaces, type CommandSurfaces, type CommandSurfaceOptions, type CommandController } from './command-surfaces';
