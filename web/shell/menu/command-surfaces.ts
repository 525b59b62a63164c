// Start-up of everything a user command passes through: the action switch,
// the find bar and replace panel, the command palette, the native menu and
// the page's keys. Each part is guarded: one that fails to start is reported
// once and the others still start.
import { lookupMessage } from '../../i18n';
import { createFindBar, createReplaceApply, createReplacePanel, type FindBar, type FindDirection, type ReplacePanel } from '../find';
import { commandsForEdition, createCommandPalette, installPaletteButton, paletteEntries, type CommandPalette } from '../palette';
import { stemName } from '../../core/paths';
import type { HostResult } from '../host/result';
import { safeStorage } from '../settings/settings-store';
import { createActionSwitch, type ActionHost, type ActionLifecycle, type ActionSidebar, type ModeController, type PanelOpeners, type RunAction } from './actions';
import { readMenuState } from './menu-tree';
import { createNativeMenu, type MenuShell, type NativeMenu } from './native-menu';
import { installPageKeys } from './page-keys';

/** The reading and editing controller as the commands use it. */
export interface CommandController extends ModeController {
  getMarkdown(): string;
  load(markdown: string): Promise<unknown>;
  searchSource(query: string, direction?: FindDirection): { current: number; total: number };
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
  panels: Partial<PanelOpeners>;
  /** The shell's menu interface (the page's internals object); null in the browser edition. */
  menuShell: MenuShell | null;
}

export interface CommandSurfaces {
  runAction: RunAction;
  findBar: FindBar | null;
  replacePanel: ReplacePanel | null;
  palette: CommandPalette | null;
  menu: NativeMenu | null;
}

/** Presents the current Markdown with the document's name, path and attached bibliography. */
async function presentDocument(options: CommandSurfaceOptions): Promise<void> {
  const { presentMarkdown } = await import('../../render');
  const { state } = options.lifecycle;
  const read = options.host.readAssetDataUrl;
  presentMarkdown(options.controller()?.getMarkdown() ?? state.markdown, {
    title: state.path ? stemName(state.path) : lookupMessage('document.untitled'),
    sourcePath: state.path,
    bibliography: state.bibliography || null,
    ...(read ? { readAssetDataUrl: (path: string, reference: string) => read(path, reference) } : {}),
  });
}

function attempt<T>(name: string, start: () => T): T | null {
  try {
    return start();
  } catch (error) {
    console.error(`Start-up step "${name}" failed:`, error);
    return null;
  }
}

/**
 * Creates the action switch and the command surfaces around it, waits for the
 * first native menu build, and installs the page's keys (F1, Mod+K, Mod+F and,
 * in the browser edition, the chord table). Call once, after the controller
 * slot exists and before the first document opens.
 */
export async function startCommandSurfaces(options: CommandSurfaceOptions): Promise<CommandSurfaces> {
  const { lifecycle } = options;
  const surfaces: CommandSurfaces = { runAction: async () => undefined, findBar: null, replacePanel: null, palette: null, menu: null };
  surfaces.runAction = createActionSwitch({
    lifecycle,
    host: options.host,
    controller: options.controller,
    sidebar: options.sidebar,
    findBar: () => surfaces.findBar,
    replacePanel: () => surfaces.replacePanel,
    palette: () => surfaces.palette,
    saveSidebarVisible: (visible) => options.host.setSettings({ sidebarVisible: visible }),
    panels: { present: () => presentDocument(options), ...options.panels },
  });

  surfaces.findBar = attempt('find bar', () =>
    createFindBar({
      isSourceMode: () => !!options.controller()?.isSourceMode,
      searchSource: (query, direction) => options.controller()?.searchSource(query, direction) ?? { current: 0, total: 0 },
    }),
  );
  surfaces.replacePanel = attempt('replace panel', () =>
    createReplacePanel({
      getMarkdown: () => options.controller()?.getMarkdown() ?? lifecycle.state.markdown,
      onApply: createReplaceApply({
        load: async (markdown) => options.controller()?.load(markdown),
        accept: (markdown) => lifecycle.acceptEditorMarkdown(markdown),
        scroller: () => document.getElementById('editor-wrap'),
      }),
    }),
  );
  surfaces.palette = attempt('command palette', () => {
    const palette = createCommandPalette(commandsForEdition(paletteEntries(surfaces.runAction, (key) => lookupMessage(key)), options.browser));
    installPaletteButton(document.getElementById('btn-commands'), palette);
    return palette;
  });
  surfaces.menu = await createNativeMenu({
    runAction: surfaces.runAction,
    readState: () => readMenuState(!!lifecycle.state.settings.autosave, options.controller(), safeStorage()),
    shell: options.menuShell,
  });
  installPageKeys({
    browser: options.browser,
    runAction: surfaces.runAction,
    openHelp: () => surfaces.runAction({ action: 'help', payload: 'welcome' }),
    openPalette: () => surfaces.palette?.open(),
    openFind: () => surfaces.findBar?.open(),
  });
  return surfaces;
}
