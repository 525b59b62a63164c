// Everything a user command passes through: the action switch, the find bar
// and replace panel, the command palette, the native menu and the page's
// keys. Start-up creates the switch first and starts each surface at its own
// step; a surface that fails to start leaves the others working.
import { lookupMessage } from '../../i18n';
import { createFindBar, createReplaceApply, createReplacePanel, type FindBar, type FindDirection, type ReplacePanel } from '../find';
import { commandsForEdition, createCommandPalette, installPaletteButton, paletteEntries, type CommandPalette } from '../palette';
import { stemName } from '../../core/paths';
import type { HostResult } from '../host/result';
import { safeStorage } from '../settings/settings-store';
import { actionDefinition, isActionId, type ActionHost, type ActionLifecycle, type ActionSidebar, type ModeController, type PanelOpeners } from './action-table';
import { createActionSwitch, type ActionSwitch } from './actions';
import { readMenuState } from './menu-tree';
import { createNativeMenu, type MenuShell, type NativeMenu } from './native-menu';
import { installPageKeys } from './page-keys';
import { watchWindowPresses, type PendingPresses } from './pending-presses';

/** The reading and editing controller as the commands use it. */
export interface CommandController extends ModeController {
  getMarkdown(): string;
  load(markdown: string): Promise<unknown>;
  /** Puts the text in place of the document as one step of the editor's undo history. */
  applyReplacement(markdown: string): Promise<unknown>;
  searchSource(query: string, direction?: FindDirection): { current: number; total: number };
  /** Whether what the user did in the reader is still on its way to the editor. */
  readonly isHandingOver: boolean;
  /** Settles once what the user typed in the reader has reached the editor. */
  whenHandedOver(): Promise<void>;
}

export interface CommandSurfaceOptions {
  browser: boolean;
  host: ActionHost & { readAssetDataUrl?(documentPath: string | null, reference: string): Promise<HostResult<{ dataUrl: string }>> };
  lifecycle: ActionLifecycle & {
    readonly state: { markdown: string; bibliography: string };
    acceptEditorMarkdown(markdown: string): void;
  };
  controller(): CommandController | null;
  sidebar(): ActionSidebar | null;
  /** The shell's registry of panel openers, read at every use. */
  panels: Readonly<Partial<PanelOpeners>>;
  /** The shell's menu interface (the page's internals object); null in the browser edition. */
  menuShell: MenuShell | null;
  /** The presses the desktop window announced that have not reached the page yet; by default the window's own (none in the browser edition). */
  presses?: PendingPresses | null;
  /**
   * Settles once start-up has finished. Commands given before then (a key
   * pressed as the first document shows, before the panels have started)
   * wait for it and then run in the order given.
   */
  started?: Promise<void>;
}

/** The action switch and the surfaces around it, each started by its own call. */
export interface CommandSurfaces {
  readonly actions: ActionSwitch;
  readonly findBar: FindBar | null;
  readonly replacePanel: ReplacePanel | null;
  readonly palette: CommandPalette | null;
  readonly menu: NativeMenu | null;
  /** The presses the desktop window announced that have not reached the page yet; null in the browser edition. */
  readonly presses: PendingPresses | null;
  /** Creates the find bar. */
  startFindBar(): void;
  /** Creates the replace panel. */
  startReplacePanel(): void;
  /** Creates the command palette with this edition's entries and wires the title bar's Commands button. */
  startPalette(): void;
  /** Builds the native menu and waits for its first build (nothing in the browser edition). */
  startMenu(): Promise<void>;
  /** Installs the page's keys: F1, Mod+K, Mod+F and the accelerators of the edition's actions. */
  startKeys(): void;
}

/** Presents the current Markdown with the document's name, path and attached bibliography. */
async function presentDocument(options: CommandSurfaceOptions): Promise<void> {
  const { presentMarkdown, loadFenceLanguages } = await import('../../render');
  const { state } = options.lifecycle;
  const read = options.host.readAssetDataUrl;
  const markdown = options.controller()?.getMarkdown() ?? state.markdown;
  await loadFenceLanguages(markdown);
  presentMarkdown(markdown, {
    title: state.path ? stemName(state.path) : lookupMessage('document.untitled'),
    sourcePath: state.path,
    bibliography: state.bibliography || null,
    ...(read ? { readAssetDataUrl: (path: string, reference: string) => read(path, reference) } : {}),
  });
}

/**
 * Creates the action switch over the shell's live slots; the surfaces start
 * later, one call each. Until a surface has started, the actions that open it
 * are unavailable.
 */
export function createCommandSurfaces(options: CommandSurfaceOptions): CommandSurfaces {
  const { lifecycle } = options;
  let findBar: FindBar | null = null;
  let replacePanel: ReplacePanel | null = null;
  let palette: CommandPalette | null = null;
  let menu: NativeMenu | null = null;
  const switched = createActionSwitch({
    lifecycle,
    host: options.host,
    controller: options.controller,
    sidebar: options.sidebar,
    findBar: () => findBar,
    replacePanel: () => replacePanel,
    palette: () => palette,
    saveSidebarVisible: (visible) => options.host.setSettings({ sidebarVisible: visible }),
    present: () => presentDocument(options),
    panels: options.panels,
  });
  const presses = options.presses !== undefined ? options.presses : options.menuShell ? watchWindowPresses() : null;
  let starting: Promise<void> | null = options.started?.then(() => void (starting = null)) ?? null;
  // A command given while the reader hands typing over to the editor (Ctrl+S
  // right after a click and a few keys) acts once that typing is in the
  // document, even when the command reached the page before the click.
  const actions: ActionSwitch = {
    available: switched.available,
    run(request) {
      if (starting) return starting.then(() => actions.run(request));
      if (isActionId(request.action) && actionDefinition(request.action).immediate) return switched.run(request);
      if (presses?.pending) return presses.whenArrived().then(() => actions.run(request));
      const controller = options.controller();
      return controller?.isHandingOver ? controller.whenHandedOver().then(() => switched.run(request)) : switched.run(request);
    },
  };

  return {
    actions,
    get findBar() {
      return findBar;
    },
    get replacePanel() {
      return replacePanel;
    },
    get palette() {
      return palette;
    },
    get menu() {
      return menu;
    },
    presses,
    startFindBar() {
      findBar = createFindBar({
        isSourceMode: () => !!options.controller()?.isSourceMode,
        searchSource: (query, direction) => options.controller()?.searchSource(query, direction) ?? { current: 0, total: 0 },
      });
    },
    startReplacePanel() {
      replacePanel = createReplacePanel({
        getMarkdown: () => options.controller()?.getMarkdown() ?? lifecycle.state.markdown,
        onApply: createReplaceApply({
          apply: async (markdown) => options.controller()?.applyReplacement(markdown),
          accept: (markdown) => lifecycle.acceptEditorMarkdown(markdown),
          scroller: () => document.getElementById('editor-wrap'),
        }),
      });
    },
    startPalette() {
      palette = createCommandPalette(commandsForEdition(paletteEntries(actions, (key) => lookupMessage(key), options.browser), options.browser));
      installPaletteButton(document.getElementById('btn-commands'), palette);
    },
    async startMenu() {
      menu = await createNativeMenu({
        runAction: actions.run,
        available: actions.available,
        readState: () => readMenuState(!!lifecycle.state.settings.autosave, options.controller(), safeStorage()),
        shell: options.menuShell,
      });
    },
    startKeys() {
      installPageKeys({ browser: options.browser, runAction: actions.run });
    },
  };
}
