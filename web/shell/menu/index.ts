// The native menu, the action switch, the page's keys and shortcut labels.

/** The typed table of every action: menu label, accelerator, editions, availability and what it runs. */
export {
  ACTIONS,
  ACTION_IDS,
  acceleratorFor,
  type ActionId,
  type ActionContext,
  type ActionLifecycle,
  type ActionHost,
  type ActionSidebar,
  type Edition,
  type ModeController,
  type PanelOpeners,
  type KnowledgeView,
  type SourceSafetyView,
} from './action-table';

/** `createActionSwitch` makes the switch every user command ends in: `run` and `available`. */
export { createActionSwitch, type ActionRequest, type ActionSwitch, type RunAction } from './actions';

/**
 * The desktop's application menu; it rebuilds on `brindlemar:menu-state` and
 * on language changes. In the browser edition (no shell) it does nothing.
 */
export { createNativeMenu, type NativeMenu, type NativeMenuOptions, type MenuShell } from './native-menu';

/** The menu as data, and the state it is built from (recent files straight from storage). */
export { buildMenuTree, readMenuState, storedRecentFiles, MAX_RECENT_FILES, type MenuState, type MenuEntry, type MenuCommand } from './menu-tree';

/** F1, Mod+K, Mod+F, and the browser edition's chord table, caught before the editors. */
export { installPageKeys, keyChord, pageKeyAction, BROWSER_SHORTCUTS, type PageKeyOptions } from './page-keys';

/** Shortcut labels ("⌘⇧L" on macOS, "Ctrl+Shift+L" elsewhere) and the platform they follow. */
export { detectPlatform, type Platform } from '../../core/platform';

/** The welcome document in the current language, with this platform's shortcut labels. */
export { buildWelcomeDocument } from './welcome';

/**
 * The action switch with the find bar, replace panel, command palette, native
 * menu and page keys around it, each started at its own start-up step.
 */
export { createCommandSurfaces, type CommandSurfaces, type CommandSurfaceOptions, type CommandController } from './command-surfaces';
