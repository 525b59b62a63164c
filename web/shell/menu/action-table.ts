// Every action a user can start, in one typed table: its menu label, its
// accelerator, the editions that offer it, whether it can run right now and
// what it does. The native menu, the command palette and the page's keys are
// built from this table, so an action that cannot run is disabled on every
// surface at once instead of doing nothing when picked.

/** The view modes the controller switches (false while no controller exists). */
export interface ModeController {
  readonly isSourceMode: boolean;
  readonly focusMode: boolean;
  readonly typewriterMode: boolean;
  readonly readingMode: boolean;
  setSourceMode(on: boolean): Promise<unknown>;
  setFocusMode(on: boolean): Promise<unknown>;
  setTypewriterMode(on: boolean): Promise<unknown>;
  setReadingMode(on: boolean): Promise<unknown>;
  /** Puts the focus in the editor, so that keys typed next edit the document. */
  requestEditing(intent: null): Promise<unknown>;
  /** Runs `make`, holding the keys typed meanwhile for the new document it answers true for. */
  holdKeysWhile(make: () => Promise<boolean>): Promise<boolean>;
}

/** The document lifecycle's operations that actions start. */
export interface ActionLifecycle {
  readonly state: { path: string | null; settings: { autosave: boolean } };
  /** True once the new, empty document is the open one. */
  newDocument(): Promise<boolean>;
  openDocument(path: string): Promise<unknown>;
  saveDocument(options?: { saveAs?: boolean }): Promise<unknown>;
  openFolder(): Promise<unknown>;
  attachBibliography(): Promise<unknown>;
  reviewSourceChanges(): Promise<unknown>;
  renderModeBadges(): void;
  requestMenuRefresh(): void;
}

export interface ActionHost {
  openFileDialog?(): Promise<string | null>;
  openFolderDialog?(): Promise<string | null>;
  setSettings(partial: { autosave?: boolean; sidebarVisible?: boolean }): Promise<unknown>;
  reveal(path: string): Promise<unknown>;
  requestQuit(): Promise<unknown>;
}

export interface ActionSidebar {
  readonly isOverlay: boolean;
  toggle(): boolean;
  setVisible(visible: boolean): boolean;
  selectTab(tab: 'files' | 'outline' | 'search'): void;
}

export type KnowledgeView = 'notes' | 'links' | 'graph' | 'board' | 'tools';
export type SourceSafetyView = 'history' | 'git' | 'private';

/**
 * Openers of the panels owned by other areas. Each loads its panel on first
 * use. An action whose opener is missing is disabled until the opener is added.
 */
export interface PanelOpeners {
  exportHtml(): unknown;
  exportPdf(): unknown;
  openWritingReview(): unknown;
  openAssistant(): unknown;
  showAuthorship(): unknown;
  openKnowledge(view: KnowledgeView): unknown;
  openSourceSafety(view: SourceSafetyView): unknown;
  openPublishing(): unknown;
  openCollaboration(): unknown;
  openExtensions(): unknown;
  openCapture(): unknown;
  openThemeStudio(): unknown;
  selectBuiltInTheme(id: string): unknown;
  openTypography(): unknown;
  openHelpPanel(article: string): unknown;
}

/** What the actions act on. Every member is read when an action is checked or run, never copied. */
export interface ActionContext {
  lifecycle: ActionLifecycle;
  host: ActionHost;
  /** The reading and editing controller, once start-up created it. */
  controller(): ModeController | null;
  sidebar(): ActionSidebar | null;
  /** The find bar, the replace panel and the command palette, once created. */
  findBar(): { open(): unknown } | null;
  replacePanel(): { open(): unknown } | null;
  palette(): { open(): unknown } | null;
  /** Saves the sidebar's visibility as `sidebarVisible`. */
  saveSidebarVisible(visible: boolean): Promise<unknown>;
  /** Presents the current document as slides. */
  present(): Promise<unknown>;
  /** The shell's registry of panel openers itself; panels add their openers to it when they start. */
  readonly panels: Readonly<Partial<PanelOpeners>>;
}

/** Which editions offer an action: both, or only the desktop application. */
export type Edition = 'both' | 'desktop';

interface ActionDefinition {
  /** The menu's label key; null for actions without a menu item of their own. */
  readonly label: string | null;
  /** The accelerator in the shell's syntax ("CmdOrCtrl+Shift+L"), for the request with the default payload. */
  readonly accelerator?: string;
  /**
   * Set when browsers keep the accelerator's keys for themselves (Ctrl+N opens
   * a browser window and never reaches the page): the browser edition does not
   * show it. The page still binds it, for an installed app's window, where the
   * browser keeps no keys.
   */
  readonly keptByBrowsers?: true;
  readonly editions: Edition;
  /** The payload used when the request carries none. */
  readonly defaultPayload?: string;
  /**
   * Runs at once, even while typing is still on its way to the editor: the
   * action leaves the document alone, and the browser shows its folder picker
   * only while the key press or click that asked is fresh.
   */
  readonly immediate?: boolean;
  available(context: ActionContext): boolean;
  run(context: ActionContext, payload: string | undefined): unknown;
}

const always = (): boolean => true;
const hasOpener = (name: keyof PanelOpeners) => (context: ActionContext) => typeof context.panels[name] === 'function';
const hasController = (context: ActionContext) => context.controller() !== null;
const hasSidebar = (context: ActionContext) => context.sidebar() !== null;

async function afterModeChange(context: ActionContext): Promise<void> {
  context.lifecycle.renderModeBadges();
  context.lifecycle.requestMenuRefresh();
}

async function switchMode(context: ActionContext, toggle: (controller: ModeController) => Promise<unknown>): Promise<void> {
  const controller = context.controller();
  if (!controller) return;
  await toggle(controller);
  await afterModeChange(context);
}

async function showSidebarTab(context: ActionContext, tab: 'files' | 'outline' | 'search'): Promise<void> {
  const sidebar = context.sidebar();
  if (!sidebar) return;
  sidebar.setVisible(true);
  if (!sidebar.isOverlay) await context.saveSidebarVisible(true);
  sidebar.selectTab(tab);
}

const panel = (label: string | null, editions: Edition, name: keyof PanelOpeners, open: (openers: Partial<PanelOpeners>) => unknown): ActionDefinition => ({
  label,
  editions,
  available: hasOpener(name),
  run: (context) => open(context.panels),
});

/** A view mode the controller switches to its opposite. */
const mode = (label: string, accelerator: string, toggle: (controller: ModeController) => Promise<unknown>): ActionDefinition => ({
  label,
  accelerator,
  editions: 'both',
  available: hasController,
  run: (context) => switchMode(context, toggle),
});

const knowledge = (label: string | null, view: KnowledgeView) => panel(label, 'desktop', 'openKnowledge', (openers) => openers.openKnowledge?.(view));
const sourceSafety = (label: string, view: SourceSafetyView) => panel(label, 'desktop', 'openSourceSafety', (openers) => openers.openSourceSafety?.(view));

/** The action table. Its keys are the action ids that requests, menu items and palette entries name. */
export const ACTIONS = {
  // The load puts a new editor in place of the focused one: the focus goes into it, so typing begins the new document.
  // Keys typed before it has the focus are held for it.
  new: {
    label: 'menu.new',
    accelerator: 'CmdOrCtrl+N',
    keptByBrowsers: true,
    editions: 'both',
    available: always,
    run: (c) => {
      const make = async () => {
        if (!(await c.lifecycle.newDocument())) return false;
        await c.controller()?.requestEditing(null);
        return true;
      };
      return c.controller()?.holdKeysWhile(make) ?? make();
    },
  },
  'open-file': {
    label: 'menu.open',
    accelerator: 'CmdOrCtrl+O',
    editions: 'both',
    available: (c) => typeof c.host.openFileDialog === 'function',
    run: async (c) => {
      const path = await c.host.openFileDialog?.();
      return path ? c.lifecycle.openDocument(path) : undefined;
    },
  },
  'open-folder': {
    label: 'menu.open-folder',
    accelerator: 'CmdOrCtrl+Shift+O',
    editions: 'both',
    immediate: true,
    available: (c) => typeof c.host.openFolderDialog === 'function',
    run: (c) => c.lifecycle.openFolder(),
  },
  'open-path': { label: null, editions: 'both', available: always, run: (c, path) => (path ? c.lifecycle.openDocument(path) : undefined) },
  save: { label: 'menu.save', accelerator: 'CmdOrCtrl+S', editions: 'both', available: always, run: (c) => c.lifecycle.saveDocument() },
  'save-as': { label: 'menu.save-as', accelerator: 'CmdOrCtrl+Shift+S', editions: 'both', available: always, run: (c) => c.lifecycle.saveDocument({ saveAs: true }) },
  'review-changes': {
    label: 'menu.review-source-changes',
    accelerator: 'CmdOrCtrl+Shift+D',
    editions: 'both',
    available: always,
    run: (c) => c.lifecycle.reviewSourceChanges(),
  },
  'toggle-autosave': {
    label: 'menu.autosave',
    editions: 'both',
    available: always,
    run: async (c) => {
      const autosave = !c.lifecycle.state.settings.autosave;
      c.lifecycle.state.settings = { ...c.lifecycle.state.settings, autosave };
      await c.host.setSettings({ autosave });
      await afterModeChange(c);
    },
  },
  'export-html': { ...panel('menu.export-html', 'both', 'exportHtml', (o) => o.exportHtml?.()), accelerator: 'CmdOrCtrl+E' },
  'export-pdf': { ...panel('menu.export-pdf-print', 'both', 'exportPdf', (o) => o.exportPdf?.()), accelerator: 'CmdOrCtrl+P' },
  'attach-bibliography': { label: null, editions: 'desktop', available: always, run: (c) => c.lifecycle.attachBibliography() },
  'writing-review': panel(null, 'desktop', 'openWritingReview', (o) => o.openWritingReview?.()),
  'writing-assistant': panel('menu.brindlemar-assistant', 'desktop', 'openAssistant', (o) => o.openAssistant?.()),
  authorship: panel('menu.authorship-record', 'desktop', 'showAuthorship', (o) => o.showAuthorship?.()),
  'knowledge-notes': knowledge('menu.note-library', 'notes'),
  'knowledge-links': knowledge(null, 'links'),
  'knowledge-graph': knowledge(null, 'graph'),
  'knowledge-board': knowledge(null, 'board'),
  'knowledge-tools': knowledge(null, 'tools'),
  'version-history': sourceSafety('menu.version-history', 'history'),
  'git-awareness': sourceSafety('menu.git-status-and-history', 'git'),
  'private-sync': sourceSafety('menu.private-encrypted-sync', 'private'),
  publish: panel('menu.publish-and-export', 'desktop', 'openPublishing', (o) => o.openPublishing?.()),
  collaboration: panel('menu.collaborate', 'desktop', 'openCollaboration', (o) => o.openCollaboration?.()),
  extensions: panel('menu.extensions', 'desktop', 'openExtensions', (o) => o.openExtensions?.()),
  'mobile-capture': panel('menu.capture-inbox', 'desktop', 'openCapture', (o) => o.openCapture?.()),
  themes: panel('menu.themes', 'both', 'openThemeStudio', (o) => o.openThemeStudio?.()),
  'theme-studio': panel(null, 'both', 'openThemeStudio', (o) => o.openThemeStudio?.()),
  theme: {
    label: null,
    editions: 'both',
    available: hasOpener('selectBuiltInTheme'),
    run: (c, id) => (id ? c.panels.selectBuiltInTheme?.(id) : undefined),
  },
  typography: panel('menu.typography', 'both', 'openTypography', (o) => o.openTypography?.()),
  help: {
    label: 'menu.brindlemar-help',
    accelerator: 'F1',
    editions: 'both',
    defaultPayload: 'welcome',
    available: hasOpener('openHelpPanel'),
    run: (c, article) => c.panels.openHelpPanel?.(article ?? 'welcome'),
  },
  reveal: {
    label: 'menu.reveal-in-file-manager',
    editions: 'desktop',
    available: (c) => !!c.lifecycle.state.path,
    run: (c) => (c.lifecycle.state.path ? c.host.reveal(c.lifecycle.state.path) : undefined),
  },
  quit: { label: 'menu.quit', accelerator: 'Ctrl+Q', editions: 'desktop', available: always, run: (c) => c.host.requestQuit() },
  find: { label: 'menu.find', accelerator: 'CmdOrCtrl+F', editions: 'both', available: (c) => c.findBar() !== null, run: (c) => c.findBar()?.open() },
  replace: {
    label: 'menu.find-and-replace',
    accelerator: 'CmdOrCtrl+Shift+H',
    editions: 'both',
    available: (c) => c.replacePanel() !== null,
    run: (c) => c.replacePanel()?.open(),
  },
  'command-palette': {
    label: 'menu.command-search',
    accelerator: 'CmdOrCtrl+K',
    editions: 'both',
    available: (c) => c.palette() !== null,
    run: (c) => c.palette()?.open(),
  },
  'toggle-sidebar': {
    label: 'menu.toggle-sidebar',
    accelerator: 'CmdOrCtrl+Shift+L',
    editions: 'both',
    available: hasSidebar,
    run: async (c) => {
      const sidebar = c.sidebar();
      if (!sidebar) return undefined;
      const visible = sidebar.toggle();
      if (!sidebar.isOverlay) await c.saveSidebarVisible(visible);
      return visible;
    },
  },
  'sidebar-tab-files': { label: 'menu.files', accelerator: 'CmdOrCtrl+Shift+E', editions: 'both', available: hasSidebar, run: (c) => showSidebarTab(c, 'files') },
  'sidebar-tab-outline': { label: 'menu.outline', accelerator: 'CmdOrCtrl+Shift+1', editions: 'both', available: hasSidebar, run: (c) => showSidebarTab(c, 'outline') },
  'sidebar-tab-search': { label: 'menu.search-folder', accelerator: 'CmdOrCtrl+Shift+F', editions: 'both', available: hasSidebar, run: (c) => showSidebarTab(c, 'search') },
  'source-mode': mode('menu.source-code-mode', 'CmdOrCtrl+/', (view) => view.setSourceMode(!view.isSourceMode)),
  'focus-mode': mode('menu.focus-mode', 'CmdOrCtrl+Alt+F', (view) => view.setFocusMode(!view.focusMode)),
  'typewriter-mode': mode('menu.typewriter-mode', 'CmdOrCtrl+Alt+T', (view) => view.setTypewriterMode(!view.typewriterMode)),
  'reading-mode': mode('menu.reading-view', 'CmdOrCtrl+Alt+R', (view) => view.setReadingMode(!view.readingMode)),
  presentation: { label: 'menu.present-document', accelerator: 'CmdOrCtrl+Alt+P', editions: 'desktop', available: always, run: (c) => c.present() },
} as const satisfies Record<string, ActionDefinition>;

export type ActionId = keyof typeof ACTIONS;

export const ACTION_IDS = Object.keys(ACTIONS) as ActionId[];

/** Whether `action` names an entry of the table (and not, say, "constructor"). */
export function isActionId(action: string): action is ActionId {
  return Object.hasOwn(ACTIONS, action);
}

/** The definition of `id`, as the surfaces read it. */
export function actionDefinition(id: ActionId): ActionDefinition {
  return ACTIONS[id];
}

/**
 * The accelerator a surface shows for `id` with `payload`: the table's, when
 * the payload is absent or the action's default; none for other payloads.
 */
export function acceleratorFor(id: ActionId, payload?: string): string | undefined {
  const definition = actionDefinition(id);
  return payload === undefined || payload === definition.defaultPayload ? definition.accelerator : undefined;
}
