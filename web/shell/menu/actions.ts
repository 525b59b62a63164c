// The one action switch: every command given through the native menu, the
// command palette, the keyboard or the status bar ends here as an action id
// with an optional payload.

/** An action id and its optional payload (a path, a help article or a theme id). */
export interface ActionRequest {
  action: string;
  payload?: string;
}

export type RunAction = (request: ActionRequest) => Promise<unknown>;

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
}

/** The document lifecycle's operations that actions start. */
export interface ActionLifecycle {
  readonly state: { path: string | null; settings: { autosave: boolean } };
  newDocument(): Promise<unknown>;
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
 * use; an opener that is not wired yet makes its action do nothing.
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
  present(): unknown;
}

export interface ActionDependencies {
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
  panels: Partial<PanelOpeners>;
}

const KNOWLEDGE: Record<string, KnowledgeView> = {
  'knowledge-notes': 'notes',
  'knowledge-links': 'links',
  'knowledge-graph': 'graph',
  'knowledge-board': 'board',
  'knowledge-tools': 'tools',
};
const SOURCE_SAFETY: Record<string, SourceSafetyView> = { 'version-history': 'history', 'git-awareness': 'git', 'private-sync': 'private' };
const SIDEBAR_TABS: Record<string, 'files' | 'outline' | 'search'> = {
  'sidebar-tab-files': 'files',
  'sidebar-tab-outline': 'outline',
  'sidebar-tab-search': 'search',
};

type ModeName = 'source-mode' | 'focus-mode' | 'typewriter-mode' | 'reading-mode';

function switchMode(controller: ModeController, mode: ModeName): Promise<unknown> {
  switch (mode) {
    case 'source-mode':
      return controller.setSourceMode(!controller.isSourceMode);
    case 'focus-mode':
      return controller.setFocusMode(!controller.focusMode);
    case 'typewriter-mode':
      return controller.setTypewriterMode(!controller.typewriterMode);
    case 'reading-mode':
      return controller.setReadingMode(!controller.readingMode);
  }
}

/** Creates `runAction`; an unknown action id does nothing. */
export function createActionSwitch(deps: ActionDependencies): RunAction {
  const { lifecycle, host, panels } = deps;

  async function afterModeChange(): Promise<void> {
    lifecycle.renderModeBadges();
    lifecycle.requestMenuRefresh();
  }

  const simple: Record<string, () => unknown> = {
    new: () => lifecycle.newDocument(),
    'open-folder': () => lifecycle.openFolder(),
    save: () => lifecycle.saveDocument(),
    'save-as': () => lifecycle.saveDocument({ saveAs: true }),
    'export-html': () => panels.exportHtml?.(),
    'export-pdf': () => panels.exportPdf?.(),
    'attach-bibliography': () => lifecycle.attachBibliography(),
    'writing-review': () => panels.openWritingReview?.(),
    'writing-assistant': () => panels.openAssistant?.(),
    authorship: () => panels.showAuthorship?.(),
    publish: () => panels.openPublishing?.(),
    collaboration: () => panels.openCollaboration?.(),
    extensions: () => panels.openExtensions?.(),
    'mobile-capture': () => panels.openCapture?.(),
    themes: () => panels.openThemeStudio?.(),
    'theme-studio': () => panels.openThemeStudio?.(),
    typography: () => panels.openTypography?.(),
    quit: () => host.requestQuit(),
    find: () => deps.findBar()?.open(),
    replace: () => deps.replacePanel()?.open(),
    'command-palette': () => deps.palette()?.open(),
    'review-changes': () => lifecycle.reviewSourceChanges(),
    presentation: () => panels.present?.(),
  };

  return async function runAction({ action, payload }: ActionRequest): Promise<unknown> {
    const run = Object.hasOwn(simple, action) ? simple[action] : undefined;
    if (run) return run();
    if (Object.hasOwn(KNOWLEDGE, action)) return panels.openKnowledge?.(KNOWLEDGE[action]);
    if (Object.hasOwn(SOURCE_SAFETY, action)) return panels.openSourceSafety?.(SOURCE_SAFETY[action]);
    switch (action) {
      case 'open-file': {
        const path = await host.openFileDialog?.();
        return path ? lifecycle.openDocument(path) : undefined;
      }
      case 'open-path':
        return payload ? lifecycle.openDocument(payload) : undefined;
      case 'toggle-autosave': {
        const autosave = !lifecycle.state.settings.autosave;
        lifecycle.state.settings = { ...lifecycle.state.settings, autosave };
        await host.setSettings({ autosave });
        return afterModeChange();
      }
      case 'theme':
        return payload ? panels.selectBuiltInTheme?.(payload) : undefined;
      case 'help':
        return panels.openHelpPanel?.(payload || 'welcome');
      case 'reveal':
        return lifecycle.state.path ? host.reveal(lifecycle.state.path) : undefined;
      case 'toggle-sidebar': {
        const sidebar = deps.sidebar();
        if (!sidebar) return undefined;
        const visible = sidebar.toggle();
        if (!sidebar.isOverlay) await deps.saveSidebarVisible(visible);
        return visible;
      }
      case 'source-mode':
      case 'focus-mode':
      case 'typewriter-mode':
      case 'reading-mode': {
        const controller = deps.controller();
        if (!controller) return undefined;
        await switchMode(controller, action);
        return afterModeChange();
      }
    }
    if (Object.hasOwn(SIDEBAR_TABS, action)) {
      const sidebar = deps.sidebar();
      if (!sidebar) return undefined;
      sidebar.setVisible(true);
      if (!sidebar.isOverlay) await deps.saveSidebarVisible(true);
      sidebar.selectTab(SIDEBAR_TABS[action]);
    }
    return undefined;
  };
}
