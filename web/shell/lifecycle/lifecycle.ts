// The open document's whole lifecycle, assembled from its parts.
import { createLifecycleCore } from './core';
import { createEditing } from './editing';
import { createExternalChangeCheck } from './external-change';
import { createFileOperations } from './file-operations';
import { createHistoryVersionLoading } from './history-version';
import { createLoading } from './loading';
import { installBrowserSaving, type BrowserSaveHost } from './browser-saving';
import type { LifecycleDependencies } from './ports';
import { createSaving } from './saving';
import { createWelcome } from './welcome';

/**
 * Creates the shell's document lifecycle: one open document, loaded, opened,
 * saved, renamed and removed through the host object, with every asynchronous
 * step checked against the document's generation.
 */
export function createDocumentLifecycle(deps: LifecycleDependencies) {
  const welcome = createWelcome(deps.welcomeDocument);
  const core = createLifecycleCore({ ...deps, welcomeDocument: welcome.text });
  const loading = createLoading(core);
  const external = createExternalChangeCheck(core, loading.loadDocument);
  const saving = createSaving(core, external.runExternalChangeCheck);
  const editing = createEditing(core, loading.loadDocument, (path) => loading.openDocument(path));
  const fileOperations = createFileOperations(core, { ...saving, ...loading });
  const historyVersions = createHistoryVersionLoading(core, editing.acceptEditorMarkdown);
  return {
    state: core.state,
    get documentGeneration() {
      return core.documentGeneration;
    },
    getDocumentSnapshot: core.getDocumentSnapshot,
    isCurrentDocument: core.isCurrentDocument,
    readDiskVersion: core.readDiskVersion,
    markDirty: core.markDirty,
    renderTitle: core.renderTitle,
    renderModeBadges: core.renderModeBadges,
    requestMenuRefresh: core.requestMenuRefresh,
    fileOperationBusy: core.fileOperationBusy,
    /** Browser edition: saves through the browser save coordinator from now on. */
    enableBrowserSaving(module: Parameters<typeof installBrowserSaving>[1], host: BrowserSaveHost) {
      installBrowserSaving(core, module, host, external.runExternalChangeCheck);
    },
    saveBrowserDocument: (options: { explicit?: boolean; saveAs?: boolean } = {}) => core.browser.save(options),
    scheduleBrowserSave: (delay?: number) => core.browser.schedule(delay),
    renderBrowserSaveState: () => core.browser.render(),
    renderUnsaved: core.renderUnsaved,
    /** After a change of interface language: the welcome document, open untitled and untouched, is shown in the new language. */
    async followLanguage(): Promise<void> {
      if (welcome.isOpenUntouched(core.getDocumentSnapshot())) await loading.loadDocument(welcome.text(), null, { preserveBrowserContinuation: true });
    },
    ...loading,
    ...external,
    ...saving,
    ...editing,
    ...fileOperations,
    ...historyVersions,
  };
}

export type DocumentLifecycle = ReturnType<typeof createDocumentLifecycle>;
