// The application's start-up: every part of the shell wired together in a
// fixed order. Each step is guarded, so one failing step (a module that does
// not load, unreadable settings, a catalog) does not take the close guard,
// the document opener or the keys with it.
import { applyI18nAttributes, bindAttribute, bindText, initInterfaceLanguage, lookupMessage, onLanguageChange, shortcutLabel } from '../../i18n';
import type { EditorController, ReaderEditorController } from '../../editor';
import type { Sidebar } from '../../library';
import { createTypographyPanel, restoreAppearance, selectBuiltInTheme, type AppearanceHost, type TypographyPanel } from '../../themes';
import { showChoiceModal } from '../choice-modal/choice-modal';
import { loadBrowserSaveCoordinator } from '../index';
import { temporaryDocuments } from '../document/temporary-documents';
import { isPrivateDocument } from '../lifecycle/browser-paths';
import { createDeviceId, DEFAULT_SETTINGS } from '../settings/settings-store';
import { createStatusBar, type StatusBar } from '../chrome/status-bar';
import { createTitleRenameControl } from '../chrome/title-rename';
import { buildWelcomeDocument, createCommandSurfaces, type ActionId, type CommandSurfaces, type PanelOpeners } from '../menu';
import { baseName } from '../../core/paths';
import { logFailure } from '../../core/report';
import { claimOverlay, overlayShown } from '../../core/overlay-layers';
import type { AppSettings } from '../settings/settings-store';
import type { ShellHost } from '../lifecycle/host-members';
import type { LifecycleHooks, LifecycleSidebar, ShowReview } from '../lifecycle/ports';
import { createDocumentLifecycle, type DocumentLifecycle } from '../lifecycle/lifecycle';
import type { OpenTarget } from '../lifecycle/loading';
import { saveTextAs } from '../export';
import { installBrandLinks, installLanguageChoice, rememberBrowserLocale } from './language-choice';
import { showHomeRefusal } from './home-refusal';
import { installBrowserChrome } from './browser-chrome';
import { createWindowChrome } from './window-chrome';
import { installDocumentExports } from './document-exports';
import { installWritingReview } from './writing-review';
import { installSourceSafety } from './source-safety';
import { themeStudioOpener } from './theme-studio-opener';
import { installAssistant } from './assistant';
import { installAuthorship } from './authorship';
import { installExtensions } from './extensions';
import { installPublishing } from './publishing';
import { closeDocumentPanels, createPanelSlot } from '../panels';
import { installCaptureInbox, type CaptureSavedSearch } from '../capture';
import type { PanelSlot } from '../panels';
import type { KnowledgePanel } from '../../knowledge';
import { createIndexWarmer, installKnowledgeTools, knowledgeRoots } from './knowledge-tools';
import { forgetWikiAddress, installWikiLinks, openAddressedWikiLink } from './wiki-links';
import { showLinkedNoteOpening } from './linked-note-opening';
import { cacheEveryPart } from '../offline/register-worker';
import { sayMissingParts } from '../offline/missing-parts';
import { loadBrowserStyleSheet } from '../chrome/browser-style';
import { installCollaboration } from './collaboration';
import '../chrome/shell.css';

/** The long-lived parts start-up creates, for the modules that act on them later. */
export interface ShellSlots {
  lifecycle: DocumentLifecycle | null;
  /** The file sidebar, once its module has loaded. */
  fileSidebar: Sidebar | null;
  statusBar: StatusBar | null;
  controller: ReaderEditorController<EditorController> | null;
  typography: TypographyPanel | null;
  /** The action switch with the find bar, replace panel, palette and native menu around it. */
  commands: CommandSurfaces | null;
  /** The knowledge tools panel's slot: the one panel for the page, also used unopened (saved searches). */
  knowledge: PanelSlot<KnowledgePanel> | null;
  /**
   * What the lifecycle asks of the sidebar and of the panels that follow the
   * open document. The lifecycle reads these members at each use, so the
   * modules that create those parts fill them in when they start.
   */
  readonly sidebar: LifecycleSidebar;
  readonly documentHooks: LifecycleHooks;
  /**
   * Openers of the panels that actions start, read at every use. Panels add
   * theirs with `registerPanelOpeners`; an action whose opener is missing is
   * disabled.
   */
  readonly panels: Readonly<Partial<PanelOpeners>>;
  /**
   * Stores a saved search in the one knowledge panel, creating it unopened
   * when needed; filled by the knowledge tools' start-up step. Queued
   * searches of the capture inbox are sent through it.
   */
  saveSearch: ((search: CaptureSavedSearch) => Promise<unknown>) | null;
}

const panelOpeners: Partial<PanelOpeners> = {};
/** Whether start-up is running. */
let startingUp = false;

export const shell: ShellSlots = {
  lifecycle: null,
  fileSidebar: null,
  statusBar: null,
  controller: null,
  typography: null,
  commands: null,
  knowledge: null,
  sidebar: {},
  documentHooks: { closeDocumentPanels },
  panels: panelOpeners,
  saveSearch: null,
};

/**
 * Adds panel openers to `shell.panels`. The menu is rebuilt, so their
 * actions are enabled on every surface from now on.
 */
export function registerPanelOpeners(openers: Partial<PanelOpeners>): void {
  Object.assign(panelOpeners, openers);
  // During start-up the menu is rebuilt once, when it has finished.
  if (!startingUp) window.dispatchEvent(new Event('brindlemar:menu-state'));
}

/**
 * Keeps `element` disabled while `action` cannot run: at once, on every menu
 * refresh, and whenever `refresh` is called. During start-up it stays enabled:
 * a click then waits for start-up, as keys do, and acts once its panel exists.
 */
function followAvailability(element: HTMLElement | null, action: ActionId, available: (action: ActionId) => boolean): () => void {
  const refresh = () => {
    if (element instanceof HTMLButtonElement) element.disabled = !startingUp && !available(action);
  };
  refresh();
  window.addEventListener('brindlemar:menu-state', refresh);
  return refresh;
}

/** Runs one step; a failure is reported once and start-up goes on. */
async function step(name: string, work: () => unknown): Promise<boolean> {
  try {
    await work();
    return true;
  } catch (error) {
    console.error(`Start-up step "${name}" failed:`, error);
    return false;
  }
}

/** An image pasted into a document: beside the document when it has a path, else inline. */
async function uploadImage(host: ShellHost, lifecycle: DocumentLifecycle, file: File, flash: (text: string) => void): Promise<string> {
  const path = lifecycle.state.path;
  if (!path || !host.saveAsset) {
    return new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result ?? ''));
      reader.onerror = () => resolve('');
      reader.readAsDataURL(file);
    });
  }
  const saved = await host.saveAsset(path, file.name, await file.arrayBuffer());
  if (saved.ok) return saved.relPath;
  flash(lookupMessage('document.pictureNotStored', { name: file.name, reason: saved.error }));
  return '';
}

export async function startApp(host: ShellHost): Promise<void> {
  let finish = () => {};
  const started = new Promise<void>((resolve) => (finish = resolve));
  startingUp = true;
  try {
    await startSteps(host, started);
  } finally {
    startingUp = false;
    finish();
    window.dispatchEvent(new Event('brindlemar:menu-state'));
  }
}

/**
 * The steps of start-up: first what the first document needs (settings,
 * language, the reader, the sidebar, the appearance, the keys and the close
 * guard), then the document, then the native menu, the panels and the rest.
 * `started` settles once they have all run.
 */
async function startSteps(host: ShellHost, started: Promise<void>): Promise<void> {
  // 1. Edition. The browser edition's style sheet applies before the page is marked as that edition.
  const browser = !host.isNative;
  if (browser) await step('browser style sheet', loadBrowserStyleSheet);
  document.body.classList.toggle('is-browser', browser);

  // The documents handed over at launch open after the close guard (step 22);
  // the opener listens for them at once, so that round trip is not waited for then.
  let openLaunched: (open: boolean) => void = () => undefined;
  let launched = false;
  const opener = host.onOpenPath(
    async (path) => {
      const opened = await lifecycle.openDocument(path);
      launched ||= Boolean(opened);
      return opened;
    },
    new Promise<boolean>((resolve) => (openLaunched = resolve)),
  );

  // The modules the first document needs load while settings and texts are read; the steps that use them report a failure.
  for (const load of [() => import('../../editor'), () => import('../../library')]) void load().catch(() => undefined);

  // 2. Settings. The lifecycle keeps them; defaults stand in when they cannot be read.
  let settings = { ...DEFAULT_SETTINGS };
  await step('settings', async () => {
    settings = await host.getSettings();
  });
  // The change review, recorded among the overlays while it is shown.
  const showReview: ShowReview = async (baseline, current, options) => {
    const review = await (await import('../../editor')).loadChangeReview();
    claimOverlay({ kind: 'changeReview' });
    const release = overlayShown({
      kind: 'changeReview',
      isShown: () => document.getElementById('change-review-overlay')?.hidden === false,
    });
    try {
      return await review.showMarkdownReview(baseline, current, options);
    } finally {
      release();
    }
  };
  const chrome = createWindowChrome(() => shell.statusBar);
  const lifecycle = createDocumentLifecycle({
    host,
    chrome,
    view: () => shell.controller,
    showReview,
    showChoice: showChoiceModal,
    message: (key, values) => lookupMessage(key, values),
    welcomeDocument: () => buildWelcomeDocument(),
    sidebar: shell.sidebar,
    hooks: shell.documentHooks,
    initialSettings: settings,
  });
  shell.lifecycle = lifecycle;
  const state = lifecycle.state;

  // 3. Interface language.
  await step('language', () =>
    initInterfaceLanguage({
      storedLocale: state.settings.locale,
      languages: navigator.languages,
      search: location.search,
      cookie: document.cookie,
      browser,
      persist: async (locale: string) => {
        await host.setSettings({ locale });
        state.settings = { ...state.settings, locale };
        if (browser) rememberBrowserLocale(locale);
      },
    }),
  );

  // 4. Static texts.
  await step('page texts', () => applyI18nAttributes(document.documentElement));

  // 5. Status bar.
  await step('status bar', async () => {
    shell.statusBar = await createStatusBar();
    // The stored custom theme's name until step 17 has checked and applied it.
    const custom = state.settings.customTheme as { name?: unknown } | null;
    shell.statusBar.setTheme(state.settings.theme, typeof custom?.name === 'string' ? custom.name : null);
  });

  // A wiki link opened in a new tab names its note at once, while the window gets ready to open it.
  const linkedNoteShown = browser ? showLinkedNoteOpening(window.location.search, 'Brindlemar Light') : null;

  // A part that cannot load offline says so.
  if (browser) sayMissingParts((text) => shell.statusBar?.flash(text));

  // 6. Title-bar texts.
  await step('title bar', () => {
    bindAttribute(document.getElementById('btn-sidebar'), 'title', 'shortcut.sidebar', () => ({ shortcut: shortcutLabel('CmdOrCtrl+Shift+L') }));
    bindText(document.querySelector('#browser-brand small'), 'chrome.browserEdition');
    bindText(document.querySelector('#browser-full-app .full-app-long'), 'chrome.fullApp');
    bindText(document.querySelector('#browser-full-app .full-app-short'), 'chrome.fullAppShort');
  });

  // The desktop says why it refused the home folder; start-up does not wait for the answer.
  const homeRefusal = host.homeRefusal;
  if (homeRefusal) void step('home folder notice', () => showHomeRefusal(homeRefusal, document.getElementById('home-refusal')));

  // 7, 8. Language choice and brand links.
  await step('language choice', installLanguageChoice);
  await step('brand links', installBrandLinks);

  // 9. Browser saving.
  if (browser) await step('browser saving', async () => lifecycle.enableBrowserSaving(await loadBrowserSaveCoordinator(), host));

  // 10. Browser-only chrome.
  for (const id of ['browser-brand', 'browser-full-app', 'browser-save-state', 'browser-download-markdown']) {
    const element = document.getElementById(id);
    if (element) element.hidden = !browser;
  }
  if (browser) installBrowserChrome(host, lifecycle, (text) => shell.statusBar?.flash(text));

  // Settings the user changes here are written at once; a write storage
  // refuses is said in the status bar (the change holds for this session).
  const persistSettings = (partial: Partial<AppSettings>): Promise<void> =>
    host.setSettings(partial).then(
      () => undefined,
      (error: unknown) => shell.statusBar?.flash(lookupMessage('workflow.settingsNotSaved', { reason: error instanceof Error ? error.message : String(error) })),
    );

  // The action switch. It reads the slots filled by the steps below at every
  // use; until a surface or panel exists, the actions that need it are
  // disabled. Commands given before start-up has finished wait for it.
  const commands = createCommandSurfaces({
    browser,
    host,
    lifecycle,
    controller: () => shell.controller,
    sidebar: () => shell.fileSidebar,
    panels: shell.panels,
    menuShell: browser ? null : (window.__BRINDLEMAR_INTERNALS__ ?? null),
    started,
  });
  shell.commands = commands;
  const { actions } = commands;
  const availabilityFollowers: Array<() => void> = [];

  // 12. Status bar actions.
  shell.statusBar?.onFidelityClick(() => void lifecycle.reviewSourceChanges());
  shell.statusBar?.onThemeClick(() => void actions.run({ action: 'themes' }));
  shell.statusBar?.onModeClick(() => void actions.run({ action: 'reading-mode' }));
  availabilityFollowers.push(
    followAvailability(document.getElementById('status-theme'), 'themes', actions.available),
    followAvailability(document.getElementById('status-mode'), 'reading-mode', actions.available),
  );

  // 13. The page's keys: they work from the first document on, holding their commands until start-up has finished.
  await step('global keys', commands.startKeys);

  // 14. Reading and editing.
  const viewReady = await step('reading and editing', async () => {
    const { composeUncomposedDeadKeys, createLightReader, createReaderEditorController, focusEditor, loadEditorModule } = await import('../../editor');
    const controller: ReaderEditorController<EditorController> = createReaderEditorController<EditorController>({
      reader: makeReader(),
      createReader: makeReader,
      currentMarkdown: () => state.markdown,
      focusEditor,
      loadEditor: async (wanted) => {
        const { createEditorController } = await loadEditorModule(wanted);
        return createEditorController({
          onChange: (text) => lifecycle.acceptEditorMarkdown(text),
          onPendingChange: () => lifecycle.notePendingChange(),
          onFidelityIssue: (text) => shell.statusBar?.flash(text),
          onVisualRefused: (key) => chrome.showNotice?.(key),
          onEditRefused: (key) => shell.statusBar?.flash(lookupMessage(key)),
          uploadImage: (file) => uploadImage(host, lifecycle, file, (text) => shell.statusBar?.flash(text)),
        });
      },
      onActivated: () => {
        lifecycle.renderModeBadges();
        lifecycle.requestMenuRefresh();
      },
      onDeactivated: () => {
        lifecycle.renderModeBadges();
        lifecycle.requestMenuRefresh();
      },
      // Typed text waiting for the editor is not saved yet: the title's mark and the save label must not say so.
      onHeldKeysChange: () => lifecycle.renderUnsaved(),
    });
    function makeReader() {
      return createLightReader({
        // The reader keeps taking typed keys until this attempt reached the editor.
        onEditIntent: (intent) =>
          controller.requestEditing(intent).then(
            () => true,
            (error) => {
              console.error('The editor could not start:', error);
              return false;
            },
          ),
        onHeldKeysChange: () => lifecycle.renderUnsaved(),
        documentPath: () => state.path,
      });
    }
    shell.controller = controller;
    // WebKitGTK may deliver keys typed right after a press before the press: they wait for it. The engine
    // may take a dead key typed then before a text field has the focus: the window names it.
    const presses = commands.presses;
    if (presses) composeUncomposedDeadKeys(() => presses.takeDeadKey());
    presses?.onPending(() => void controller.holdKeysUntil(presses.whenReleased(), presses));
  });

  // 15. Sidebar, and the lifecycle's view of it. Each folder it shows warms the index of the knowledge tools' folders.
  const warmIndex = createIndexWarmer(host, () => knowledgeRoots(lifecycle, () => shell.fileSidebar?.folder));
  await step('sidebar', async () => {
    const { createSidebar, selectedRelativePath } = await import('../../library');
    const sidebar = createSidebar({
      host,
      isBrowser: browser,
      // A creation's authorization is the snapshot `prepareNavigation` handed out.
      onOpenFile: (path, location) => lifecycle.openDocument(path, location as OpenTarget | undefined),
      onOpenFileDialog: async () => lifecycle.openDocument(await host.openFileDialog?.()),
      onOpenFolderDialog: () => lifecycle.openFolder(),
      onNewDocument: () => actions.run({ action: 'new' }),
      // Keys typed while the new document is made are for it.
      whileMakingDocument: (make) => (shell.controller ? shell.controller.holdKeysWhile(make) : make()),
      // A new file begins with its title: typing goes on at the end of its text, not in front of it.
      onEditDocument: async () => {
        const controller = shell.controller;
        if (controller && (await controller.requestEditing(null))) await controller.revealLocation(controller.getMarkdown().trimEnd().length);
      },
      onOpenBrowserLibrary: () => host.openBrowserLibrary(),
      onOutlineClick: (index) => shell.controller?.navigateToHeading(index),
      // A refused creation is said: the sidebar only learns that no document came.
      onCreateFile: async (folder, name) => {
        const created = await host.createFile?.(folder, name);
        if (created && !created.ok) shell.statusBar?.flash(lookupMessage('workflow.createFailed', { reason: created.error }));
        return created;
      },
      onBeforeCreateFile: () => lifecycle.prepareNavigation(),
      onRemoveFile: (path, folder, mode) => lifecycle.removeDocument(path, folder ?? '', mode),
      onRenameFile: (path) => lifecycle.renameFromSidebar(path),
      onFileGone: () => shell.statusBar?.flash(lookupMessage('sidebar.fileGone')),
      onReconnectFolder: (folder) => host.reconnectBrowserFolder(folder),
      onBrowserStorageStatus: () => host.getBrowserLibraryStatus(),
      onLastingStorage: () => host.browserLastingStorage(),
      onFolderShown: warmIndex,
    });
    shell.fileSidebar = sidebar;
    host.showPicturesOf(() => sidebar.folder);
    Object.assign(shell.sidebar, {
      shownFolder: () => sidebar.folder,
      loadFolder: (folder: string) => sidebar.loadFolder(folder),
      setActiveFile: (path: string | null) => sidebar.setActiveFile(path),
      renderOutline: (markdown: string) => sidebar.renderOutline(markdown),
      selectedRelativePath,
    } satisfies LifecycleSidebar);
    const help = document.getElementById('sidebar-help');
    availabilityFollowers.push(followAvailability(help, 'help', actions.available));
    help?.addEventListener('click', () => {
      if (sidebar.isOverlay) sidebar.setVisible(false);
      void actions.run({ action: 'help', payload: 'welcome' });
    });
  });

  // 16. Title rename and typography.
  await step('title rename', () => {
    const control = createTitleRenameControl({
      currentName: () => (state.path ? baseName(state.path) : `${lookupMessage('document.untitled')}.md`),
      rename: (name) => lifecycle.renameCurrentDocument(name),
      flash: (text) => shell.statusBar?.flash(text),
    });
    lifecycle.setTitleRename(control.begin);
  });
  await step('typography', () => {
    const typography = createTypographyPanel({
      initialValue: state.settings.typography,
      onChange: (value) => {
        state.settings = { ...state.settings, typography: value };
        void persistSettings({ typography: value });
      },
    });
    shell.typography = typography;
    registerPanelOpeners({ openTypography: () => typography.open() });
  });
  // 17. Theme: the stored built-in theme, then a stored custom theme over it.
  // The status bar's label and the Themes actions open the theme studio (step 24).
  const appearance: AppearanceHost = {
    get settings() {
      return state.settings;
    },
    saveSettings: persistSettings,
    showTheme: (id, customName) => shell.statusBar?.setTheme(id, customName),
    typography: shell.typography ?? undefined,
  };
  await step('theme', () => restoreAppearance(appearance));

  // 18. Sidebar visibility: the stored state, then the title bar's toggle.
  await step('sidebar visibility', () => {
    const sidebar = shell.fileSidebar;
    if (!sidebar) return;
    sidebar.setVisible(state.settings.sidebarVisible, { initial: true });
    document.getElementById('btn-sidebar')?.addEventListener('click', () => {
      const visible = sidebar.toggle();
      if (sidebar.isOverlay) return;
      state.settings = { ...state.settings, sidebarVisible: visible };
      void persistSettings({ sidebarVisible: visible });
    });
  });

  // 19. Language follow-up.
  onLanguageChange(() => {
    lifecycle.renderTitle();
    lifecycle.renderBrowserSaveState();
    void lifecycle.followLanguage().catch(logFailure('Showing the welcome document in the new language'));
  });

  // 21. Close guard.
  await step('close guard', () =>
    host.registerCloseGuard({
      // Keys typed while the editor loads are not in the document yet, but they are unsaved.
      isDirty: () => state.dirty || temporaryDocuments.hasAny || !!shell.controller?.holdsEdits,
      save: async () => {
        const saved = await lifecycle.saveDocument();
        if (!temporaryDocuments.hasAny) return saved;
        shell.statusBar?.flash(lookupMessage('workflow.temporaryRemain'));
        return false;
      },
    }),
  );

  // 22. First document: those named at launch, through the opener, else the
  // welcome document. Without a working reader/editor the documents waiting
  // to be opened stay queued in the backend instead of being taken and lost.
  openLaunched(viewReady);
  if (viewReady) await step('documents named at launch', () => opener.whenIdle());
  // A wiki link opened in a new tab: its address names the note to show.
  const wikiLinks = { host, lifecycle, sidebarFolder: () => shell.fileSidebar?.folder, flash: (text: string) => shell.statusBar?.flash(text) };
  if (!launched && viewReady) await step('linked note', async () => (launched = await openAddressedWikiLink(forgetWikiAddress(), wikiLinks)));
  if (!launched) await step('first document', () => lifecycle.restoreStartupDocument());
  linkedNoteShown?.();
  // With the first document shown, the browser edition caches the rest of itself for offline use.
  if (browser) cacheEveryPart();

  // 20. Native menu. The window keeps room for its bar from the start, so the
  // page does not move when it arrives; until then the page's keys run the actions.
  await step('native menu', commands.startMenu);

  // A first start's device id, which the first document does not need.
  await step('device id', async () => {
    if (state.settings.deviceId) return;
    const deviceId = createDeviceId();
    state.settings = { ...state.settings, deviceId };
    await host.setSettings({ deviceId });
  });

  // 23. Help: the panel and its texts load on the first opening (F1, the Help
  // menu, the palette, the sidebar's help button).
  await step('help', () => {
    const help = createPanelSlot(async () => (await import('../../help/help-panel')).createHelpPanel());
    registerPanelOpeners({ openHelpPanel: async (article) => (await help.get()).open(article) });
  });

  // Find and replace.
  await step('find bar', commands.startFindBar);
  await step('replace panel', commands.startReplacePanel);

  // 24. The command palette and the panels.
  await step('command palette', commands.startPalette);
  let openWritingReview: () => Promise<void> = async () => undefined;
  await step('writing review', () => {
    openWritingReview = installWritingReview({ lifecycle, view: () => shell.controller, register: registerPanelOpeners });
  });
  await step('assistant', () =>
    installAssistant({
      lifecycle,
      view: () => shell.controller,
      hooks: shell.documentHooks,
      showReview,
      message: (key) => lookupMessage(key),
      flash: (text) => shell.statusBar?.flash(text),
      saveSettings: persistSettings,
      openWritingReview: () => openWritingReview(),
      register: registerPanelOpeners,
      host,
    }),
  );
  await step('extensions', () =>
    installExtensions({
      lifecycle,
      view: () => shell.controller,
      host,
      showReview,
      showChoice: showChoiceModal,
      message: (key, values) => lookupMessage(key, values),
      flash: (text) => shell.statusBar?.flash(text),
      register: registerPanelOpeners,
    }),
  );

  await step('theme studio', () =>
    registerPanelOpeners({
      selectBuiltInTheme: (id) => selectBuiltInTheme(id, appearance),
      openThemeStudio: themeStudioOpener({
        settings: () => state.settings,
        setSettings: (settings) => (state.settings = settings),
        write: (partial) => host.setSettings(partial),
        typography: () => shell.typography,
        showTheme: (id, customName) => shell.statusBar?.setTheme(id, customName),
        appearance,
        // The desktop saves exported themes as its other exports do; the browser downloads them.
        ...(host.isNative ? { saveFile: (name: string, text: string) => saveTextAs(host, name, text) } : {}),
      }),
    }),
  );

  // Knowledge tools.
  await step('knowledge tools', () => {
    shell.knowledge = installKnowledgeTools({
      host,
      lifecycle,
      sidebarFolder: () => shell.fileSidebar?.folder,
      sidebar: shell.sidebar,
      saveSettings: persistSettings,
      register: registerPanelOpeners,
      onRootsChanged: warmIndex,
    });
    const knowledge = shell.knowledge;
    shell.saveSearch = async (search) => (await knowledge.get()).saveSearch(search);
  });

  // Exports of the open document, and the publishing panel built on them.
  await step('exports', () => {
    const exports = installDocumentExports({ host, lifecycle, register: registerPanelOpeners, flash: (text) => shell.statusBar?.flash(text) });
    installPublishing({
      host,
      lifecycle,
      exports,
      register: registerPanelOpeners,
      confirm: async ({ message, confirm }) => (await showChoiceModal({ message, primary: confirm, secondary: null })) === 'save',
    });
  });

  // The capture inbox (desktop: its actions are desktop-only).
  if (!browser) {
    await step('capture inbox', () =>
      installCaptureInbox({
        createWorkspaceFile: (root, relativePath, contents, apply) => host.createWorkspaceFile(root, relativePath, contents, apply),
        openFolderDialog: host.openFolderDialog,
        sidebar: () => shell.fileSidebar,
        settings: () => state.settings,
        saveSettings: async (change) => {
          state.settings = { ...state.settings, ...change };
          await host.setSettings(change);
        },
        savedSearches: () => shell.saveSearch,
        register: registerPanelOpeners,
        flash: (text) => shell.statusBar?.flash(text),
      }),
    );
  }

  // Source safety: version history, Git and the private encrypted folder.
  await step('source safety', () =>
    installSourceSafety({ host, lifecycle, hooks: shell.documentHooks, register: registerPanelOpeners, flash: (text) => shell.statusBar?.flash(text) }),
  );

  await step('authorship', () => installAuthorship({ lifecycle, hooks: shell.documentHooks, view: () => shell.controller, register: registerPanelOpeners }));

  // Live collaboration: the panel, and the document hooks that follow its session.
  await step('collaboration', () =>
    installCollaboration({
      lifecycle,
      view: () => shell.controller,
      hooks: shell.documentHooks,
      register: registerPanelOpeners,
      flash: (text) => shell.statusBar?.flash(text),
      message: (key) => lookupMessage(key),
      isDesktop: !browser,
    }),
  );

  // Links between documents, and dropped files.
  if (viewReady) installWikiLinks(wikiLinks);
  // The browser copies a dropped file into the Library; the sidebar shows where.
  await step('file drops', () =>
    host.onFileDrop?.(
      async (path) => {
        const opened = await lifecycle.openDocument(path);
        if (opened && browser) await shell.fileSidebar?.revealFile(path);
        return opened;
      },
      {
        startEditing: async () => (await shell.controller?.requestEditing(null)) != null,
        tell: (text) => shell.statusBar?.flash(text),
      },
    ),
  );

  // 25. Window focus and visibility: check the file for outside changes.
  const checkOutsideChanges = () => void lifecycle.queueExternalChangeCheck().catch(logFailure('Checking the document for outside changes'));
  window.addEventListener('focus', checkOutsideChanges);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') checkOutsideChanges();
    else if (browser && state.dirty && isPrivateDocument(state.path)) void lifecycle.saveBrowserDocument();
  });

  // 26. Catch-up.
  lifecycle.renderModeBadges();
  for (const refresh of availabilityFollowers) refresh();
  const lastFolder = state.settings.lastFolder;
  if (lastFolder) void shell.fileSidebar?.loadFolder(lastFolder).catch(logFailure('Opening the last folder'));
  else warmIndex();
}
