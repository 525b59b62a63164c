// The desktop window's application menu, rebuilt whenever what it shows may
// have changed. Builds never overlap: requests during a build collapse into
// one follow-up build, which reads the state current at its start.
import { INTERFACE_LOCALES, currentInterfaceLocale, lookupMessage, onLanguageChange, setInterfaceLanguage } from '../../i18n';
import { logFailure } from '../../core/report';
import type { ActionId } from './action-table';
import type { ActionRequest } from './actions';
import { buildMenuTree, type MenuCommand, type MenuEntry, type MenuState } from './menu-tree';
import { detectPlatform } from '../../core/platform';

/** The shell's menu interface as this module calls it (the page's internals object). */
export interface MenuShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (data: never) => void): number;
  unregisterCallback(id: number): void;
}

export interface NativeMenuOptions {
  runAction(request: ActionRequest): unknown;
  /** Whether an action can run now; read at every build. */
  available(action: ActionId): boolean;
  readState(): MenuState;
  /** The shell's menu interface; null in the browser edition. */
  shell: MenuShell | null;
  platform?: string;
  /** Shows the alert of a failed language switch. */
  alert?(text: string): void;
}

export interface NativeMenu {
  /** Starts a build and answers when it has finished; during a build, marks one follow-up and answers at once. */
  rebuild(): Promise<void>;
}

/** An item as the shell's "plugin:menu|new" takes it. */
type ShellItem = Record<string, unknown>;

function toShellItems(entries: MenuEntry[], commands: Map<string, MenuCommand>): ShellItem[] {
  return entries.map((entry) => {
    switch (entry.kind) {
      case 'predefined':
        return { kind: 'Predefined', item: entry.item, text: entry.text ?? null };
      case 'submenu':
        return { kind: 'Submenu', text: entry.text, items: toShellItems(entry.items, commands) };
      case 'item':
      case 'check': {
        const id = String(commands.size + 1);
        commands.set(id, entry.command);
        return entry.kind === 'item'
          ? { kind: 'MenuItem', id, text: entry.text, accelerator: entry.accelerator ?? null, enabled: entry.enabled ?? true }
          : { kind: 'Check', id, text: entry.text, accelerator: entry.accelerator ?? null, checked: entry.checked, enabled: entry.enabled ?? true };
      }
    }
  });
}

/**
 * Builds the native menu once and waits for that build (desktop), then
 * rebuilds on every `brindlemar:menu-state` event and language change. In
 * the browser edition it builds nothing and `rebuild` does nothing.
 */
export async function createNativeMenu(options: NativeMenuOptions): Promise<NativeMenu> {
  const shell = options.shell;
  if (!shell) return { rebuild: async () => undefined };
  const menus: MenuShell = shell;
  const platform = options.platform ?? detectPlatform();
  const alert = options.alert ?? ((text: string) => window.alert(text));
  let current: { rid: number; handler: number } | null = null;
  let running = false;
  let followUp = false;

  function pick(command: MenuCommand | undefined): void {
    if (!command) return;
    if ('locale' in command) {
      setInterfaceLanguage(command.locale).catch(() => alert(lookupMessage('language.error')));
      return;
    }
    void Promise.resolve()
      .then(() => options.runAction(command))
      .catch(logFailure('The menu action'));
  }

  async function buildOnce(): Promise<void> {
    const state = options.readState();
    const tree = buildMenuTree(state, {
      platform,
      message: (key) => lookupMessage(key),
      locales: INTERFACE_LOCALES,
      currentLocale: currentInterfaceLocale(),
      available: options.available,
    });
    const commands = new Map<string, MenuCommand>();
    const items = toShellItems(tree, commands);
    const handler = menus.transformCallback(((id: unknown) => pick(commands.get(String(id)))) as (data: never) => void);
    let rid: number | null = null;
    try {
      rid = (await menus.invoke('plugin:menu|new', { kind: 'Menu', options: { handler, items } })) as number;
      const previous = await menus.invoke('plugin:menu|set_as_app_menu', { rid });
      const replaced = current;
      current = { rid, handler };
      if (replaced) menus.unregisterCallback(replaced.handler);
      if (typeof previous === 'number') await menus.invoke('plugin:resources|close', { rid: previous }).catch(logFailure('Releasing the replaced menu'));
    } catch (error) {
      console.error('menu build failed', error);
      if (current?.handler !== handler) {
        menus.unregisterCallback(handler);
        if (rid !== null) void menus.invoke('plugin:resources|close', { rid }).catch(logFailure('Releasing the unused menu'));
      }
    }
  }

  async function rebuild(): Promise<void> {
    if (running) {
      followUp = true;
      return;
    }
    running = true;
    try {
      await buildOnce();
    } finally {
      running = false;
    }
    if (followUp) {
      followUp = false;
      void rebuild();
    }
  }

  await rebuild();
  window.addEventListener('brindlemar:menu-state', () => void rebuild());
  onLanguageChange(() => void rebuild());
  return { rebuild };
}
