// The publishing panel: the modal dialog from which the open document is
// exported (portable HTML, PDF through the print window, Word, EPUB, LaTeX
// and OpenDocument through the local export engine), published as a static
// site or an encrypted site archive, or handed to a Pennafold workspace. It
// never reaches the backend itself: every platform step is a host callback,
// and a target whose callbacks are missing is shown as unavailable.
import { createGenerationGuard } from '../../core/generation-guard';
import type { OverlayEntry } from '../../core/overlay-layers';
import { panelKeys, showPanelOverlay } from '../../core/panel-overlay';
import { applyI18nAttributes, bindText, currentInterfaceLocale, lookupMessage, releaseI18nBindings } from '../../i18n';
import { isDiagramFence } from '../../render/diagram-fence';
import { parseMarkdownBlocks } from '../../render/markdown-blocks';
import { buildPublishingRequest, profileFromPublishingDraft, type ExportProfile } from '..';
import { pandocCallouts } from '../pandoc-callouts';
import { pandocWikiLinks } from '../pandoc-wiki-links';
import { loadPublishingMessages } from '../publishing-catalog';
import { createPublishingCapabilityModel, type PublishingCapabilities } from './capabilities';
import { draftFromProfile, initialDraft, type FormDraft } from './draft';
import { engineView, progressView, readEngineStatus, type EngineStatus } from './engine-view';
import { chosenPath, type ExporterRequest, type PennaFoldOption, type PublishingApi } from './panel-api';
import { buildPublishingDialog, PATH_FIELDS, type PathField, type PublishingDialog } from './panel-dom';
import { createProfileStore, parseInitialProfiles, UnreadableProfilesError } from './profile-store';
import { normalizePublishingDocument, type PublishingDocument } from './publishing-document';
import { errorStatus, installOutcomeStatus, literal, resultStatus, type StatusText } from './status-text';
import { formatExtension, isFormatTarget, isPandocTarget, PUBLISHING_TARGETS, targetLabel, type FormatTarget, type TargetId } from './targets';
import { createSiteTarget, type SiteTarget } from './site-target';
import { createHandoffTarget, handoffAddress, type HandoffTarget } from './handoff-target';
import '../../core/panel-dialog.css';
import './publishing-panel.css';

export interface PublishingPanelOptions {
  getDocument(): unknown;
  htmlExporter?(request: ExporterRequest): unknown;
  pdfExporter?(request: ExporterRequest): unknown;
  api?: PublishingApi | null;
  pennaFold?: PennaFoldOption | null;
  /** Saved profiles: stored text, a stored object with a version, or a list of profiles. */
  initialProfiles?: unknown;
  cryptoImpl?: Crypto | null;
  /**
   * Asks a yes/no question above the panel (resetting unreadable profiles);
   * answers true when the user confirms. Without it that reset is not offered.
   */
  confirm?(question: { message: string; confirm: string }): Promise<boolean>;
}

export interface PublishingPanel {
  /** Builds and shows the dialog; resolves at once while it is open. */
  open(): Promise<void>;
  close(): void;
  /** Closes, forgets the profiles and refuses later openings. */
  destroy(): void;
  /** Deep copies of the profiles the panel knows. */
  getProfiles(): ExportProfile[];
  readonly capabilities: PublishingCapabilities;
}

/** The dialog of one opening and what it is doing. */
export interface PanelSession {
  readonly dom: PublishingDialog;
  readonly document: PublishingDocument;
  readonly signal: AbortSignal;
  draft: FormDraft;
  target: TargetId;
  action: boolean;
  /** An export run by the engine is in flight. */
  pandoc: boolean;
  settingUp: boolean;
  /** Set while a Pandoc action may still be cancelled from the final button. */
  cancel: AbortController | null;
  engine: EngineStatus | null;
  /** Whether the form shows the draft yet; until then it holds nothing to read. */
  filled: boolean;
}

const CHOOSER_EXTENSIONS: Record<PathField, string[]> = {
  bibliographyPath: ['.bib', '.json'],
  csl: ['.csl'],
  template: ['.docx', '.odt', '.tex'],
  metadataFile: ['.yaml', '.yml', '.json'],
};

/** Whether the Markdown holds a diagram fence. */
function hasDiagramFence(markdown: string): boolean {
  return parseMarkdownBlocks(markdown).some((token) => token.type === 'fence' && isDiagramFence(token.info));
}

/** The name an export is offered under: the source name without .md or .markdown, plus the format's extension. */
export function suggestedExportName(sourceName: string, format: FormatTarget): string {
  return `${sourceName.replace(/\.(md|markdown)$/i, '')}.${formatExtension(format)}`;
}

function isDiagramRewrite(value: unknown): value is { markdown: string; assets: unknown[] } {
  const record = value as { markdown?: unknown; assets?: unknown } | null;
  return !!record && typeof record === 'object' && typeof record.markdown === 'string' && Array.isArray(record.assets);
}

/**
 * A saved export's status followed by the local files the run left out
 * (outside the workspace), so the user learns what the file does not hold.
 */
function withNotEmbedded(status: StatusText, result: unknown): StatusText {
  const dropped = (result as { notEmbedded?: unknown } | null)?.notEmbedded;
  if (status.tone !== 'success' || !Array.isArray(dropped) || dropped.length === 0) return status;
  const saved = () => lookupMessage(status.key, typeof status.values === 'function' ? status.values() : status.values);
  const note = () => lookupMessage('publishing.notEmbedded', { references: dropped.join(', ') });
  return { key: 'publishing.literal', values: () => ({ text: `${saved()} ${note()}` }), tone: 'success' };
}

export async function createPublishingPanel(options: PublishingPanelOptions): Promise<PublishingPanel> {
  if (!options || typeof options.getDocument !== 'function') throw new Error('getDocument is required');
  await loadPublishingMessages();
  const api: PublishingApi = options.api ?? {};
  const profiles = createProfileStore(parseInitialProfiles(options.initialProfiles), api);
  const cryptoImpl = options.cryptoImpl === undefined ? globalThis.crypto : options.cryptoImpl;
  const capabilities = createPublishingCapabilityModel({
    htmlExporter: options.htmlExporter,
    pdfExporter: options.pdfExporter,
    api: api as Record<string, unknown>,
    pennaFold: options.pennaFold,
    cryptoImpl,
    isValidDestination: (destination) => handoffAddress(destination) !== null,
  });
  const enabled = (id: TargetId) => capabilities[PUBLISHING_TARGETS.find((target) => target.id === id)!.capability];
  const guard = createGenerationGuard();
  let session: PanelSession | null = null;
  let opening: Promise<void> | null = null;
  let destroyed = false;
  let teardown: Array<() => void> = [];
  let site: SiteTarget | null = null;
  let handoff: HandoffTarget | null = null;

  const live = (s: PanelSession) => session === s && !s.signal.aborted;

  function setStatus(s: PanelSession, status: StatusText) {
    if (!live(s)) return;
    bindText(s.dom.status, status.key, status.values);
    s.dom.status.dataset.tone = status.tone;
    s.dom.statusDetail.textContent = status.detail ?? '';
    s.dom.statusDetail.hidden = !status.detail;
  }

  // ---- The form of the six formats.

  function citationsUsable(s: PanelSession): boolean {
    return isPandocTarget(s.target) ? s.draft.bibliographyPath !== null : s.document.bibliography !== '';
  }

  function readForm(s: PanelSession) {
    if (!s.filled || !isFormatTarget(s.target)) return;
    const { inputs, profileName } = s.dom.format;
    const margin = inputs.margin.value.trim() === '' ? Number.NaN : Number(inputs.margin.value);
    Object.assign(s.draft, {
      name: profileName.value,
      theme: inputs.theme.value,
      selfContained: inputs.selfContained.checked,
      pageSize: inputs.pageSize.value,
      margin,
      landscape: inputs.landscape.checked,
      printBackground: inputs.printBackground.checked,
      numberSections: inputs.numberSections.checked,
      includeToc: inputs.includeToc.checked,
      includeCitations: inputs.includeCitations.checked && citationsUsable(s),
      renderDiagrams: inputs.renderDiagrams.checked,
    });
  }

  function fillProfileSelector(s: PanelSession) {
    const select = s.dom.format.profileSelect;
    const custom = document.createElement('option');
    custom.value = '';
    bindText(custom, 'publishing.customSettings');
    const own = profiles.list().filter((profile) => profile.format === s.target);
    select.replaceChildren(custom, ...own.map((profile) => Object.assign(document.createElement('option'), { value: profile.id, textContent: profile.name })));
    select.value = own.some((profile) => profile.id === s.draft.id) ? (s.draft.id ?? '') : '';
    const unreadable = profiles.unreadable() !== null;
    s.dom.format.resetProfiles.hidden = !unreadable || !options.confirm || !profiles.writable;
    s.dom.format.saveProfile.disabled = !profiles.writable;
    s.dom.format.deleteProfile.disabled = !profiles.writable || !own.some((profile) => profile.id === s.draft.id);
  }

  function fillForm(s: PanelSession) {
    const { format } = s.dom;
    const { draft } = s;
    const pandoc = isPandocTarget(s.target);
    s.filled = true;
    bindText(format.intro, s.target === 'html' ? 'publishing.htmlIntro' : s.target === 'pdf' ? 'publishing.pdfIntro' : 'publishing.structuredIntro');
    format.groups.html.hidden = s.target !== 'html';
    format.groups.pdf.hidden = s.target !== 'pdf';
    format.groups.pandoc.hidden = !pandoc;
    format.profileName.value = draft.name ?? '';
    const { inputs } = format;
    inputs.theme.value = draft.theme;
    inputs.selfContained.checked = draft.selfContained;
    inputs.pageSize.value = draft.pageSize;
    inputs.margin.value = Number.isFinite(draft.margin) ? String(draft.margin) : '';
    inputs.landscape.checked = draft.landscape;
    inputs.printBackground.checked = draft.printBackground;
    inputs.numberSections.checked = draft.numberSections;
    inputs.includeToc.checked = draft.includeToc;
    inputs.renderDiagrams.checked = draft.renderDiagrams;
    const usable = citationsUsable(s);
    if (!usable) draft.includeCitations = false;
    inputs.includeCitations.disabled = !usable;
    inputs.includeCitations.checked = usable && draft.includeCitations;
    s.dom.panel.querySelector<HTMLElement>('[data-citations-help]')!.hidden = pandoc || !usable;
    for (const name of PATH_FIELDS) {
      const path = format.paths[name];
      path.value.value = draft[name] ?? '';
      path.choose.disabled = !api.chooseFiles;
      path.clear.disabled = draft[name] === null;
    }
    fillProfileSelector(s);
  }

  async function choosePath(s: PanelSession, name: PathField) {
    readForm(s);
    const answer = await api.chooseFiles!({ mode: 'open', purpose: name, accept: CHOOSER_EXTENSIONS[name], multiple: false });
    const path = chosenPath(answer);
    if (!live(s) || !path) return;
    s.draft[name] = path;
    if (name === 'bibliographyPath') s.draft.includeCitations = true;
    fillForm(s);
  }

  function clearPath(s: PanelSession, name: PathField) {
    readForm(s);
    s.draft[name] = null;
    fillForm(s);
  }

  // ---- Saved profiles.

  function refuseUnreadable(s: PanelSession): boolean {
    const detail = profiles.unreadable();
    if (detail === null) return false;
    setStatus(s, { key: 'publishing.profilesUnreadable', values: { detail }, tone: 'error' });
    return true;
  }

  function chooseProfile(s: PanelSession, id: string) {
    readForm(s);
    const profile = profiles.list().find((entry) => entry.id === id);
    if (profile) s.draft = draftFromProfile(s.draft, profile, s.document);
    else resetDraftName(s);
    fillForm(s);
  }

  function resetDraftName(s: PanelSession) {
    const target = PUBLISHING_TARGETS.find((entry) => entry.id === s.target)!;
    s.draft.id = null;
    s.draft.name = lookupMessage('publishing.profileDefault', { format: targetLabel(target) });
  }

  async function saveProfile(s: PanelSession) {
    if (refuseUnreadable(s)) return;
    readForm(s);
    const target = s.target;
    try {
      const saved = await profiles.saveDraft({ ...s.draft });
      if (!live(s)) return;
      if (s.target === target) s.draft.id = saved.id;
      fillForm(s);
      setStatus(s, { key: 'publishing.profileSaved', values: { name: saved.name }, tone: 'success' });
    } catch (error) {
      if (error instanceof UnreadableProfilesError) refuseUnreadable(s);
      else setStatus(s, errorStatus(error));
    }
  }

  async function deleteProfile(s: PanelSession) {
    if (refuseUnreadable(s)) return;
    const id = s.draft.id;
    if (!id) return;
    try {
      await profiles.remove(id);
      if (!live(s)) return;
      readForm(s);
      if (s.draft.id === id) resetDraftName(s);
      fillForm(s);
      setStatus(s, { key: 'publishing.profileDeleted', tone: 'success' });
    } catch (error) {
      if (error instanceof UnreadableProfilesError) refuseUnreadable(s);
      else setStatus(s, errorStatus(error));
    }
  }

  async function resetProfiles(s: PanelSession) {
    const confirmed = await options.confirm!({
      message: lookupMessage('publishing.resetProfilesConfirm'),
      confirm: lookupMessage('publishing.resetProfiles'),
    });
    if (!confirmed || !live(s)) return;
    try {
      await profiles.reset();
      if (!live(s)) return;
      fillForm(s);
      setStatus(s, { key: 'publishing.profileDeleted', tone: 'success' });
    } catch (error) {
      setStatus(s, errorStatus(error));
    }
  }

  // ---- The export engine.

  async function detect(): Promise<EngineStatus> {
    return readEngineStatus(await api.detectPandoc!());
  }

  function renderEngine(s: PanelSession, status: EngineStatus, message?: { key: string; values?: Record<string, unknown> }) {
    if (!live(s)) return;
    s.engine = status;
    const { engine } = s.dom.format;
    const view = engineView(status, s.settingUp);
    bindText(engine.source, view.source.key, view.source.values);
    const shown = message ?? view.message;
    bindText(engine.message, shown.key, shown.values);
    engine.install.hidden = !view.install || !api.installExportEngine;
    if (view.install) bindText(engine.install, view.install);
    engine.pause.hidden = !view.pause || !api.cancelExportEngineInstall;
    engine.remove.hidden = !view.remove || !api.removeExportEngine;
    engine.official.hidden = !view.officialPage || !api.openExportEngineDownload;
    engine.check.hidden = !view.checkAgain;
    if (!s.settingUp) engine.progress.hidden = true;
  }

  async function checkEngine(s: PanelSession) {
    setStatus(s, { key: 'publishing.checkingEngine', tone: 'neutral' });
    try {
      const status = await detect();
      if (!live(s) || !isPandocTarget(s.target)) return;
      renderEngine(s, status);
      setStatus(s, status.available ? { key: 'publishing.localReady', tone: 'success' } : { key: 'publishing.installThenExport', tone: 'neutral' });
    } catch (error) {
      setStatus(s, errorStatus(error));
    }
  }

  function onProgress(s: PanelSession, payload: unknown) {
    if (!live(s)) return;
    const view = progressView(payload);
    s.settingUp = view.settingUp;
    const { engine } = s.dom.format;
    engine.progress.hidden = false;
    if (view.value === null) engine.progress.removeAttribute('value');
    else engine.progress.value = view.value;
    if (view.message) bindText(engine.message, view.message);
    bindText(engine.source, view.settingUp ? 'publishing.settingUp' : engine.source.getAttribute('data-i18n') ?? 'publishing.settingUp');
    engine.install.hidden = true;
    engine.remove.hidden = true;
    engine.official.hidden = true;
    engine.check.hidden = true;
    engine.pause.hidden = !view.pause || !api.cancelExportEngineInstall;
    if (view.pause) bindText(engine.pause, view.pause);
    updateFinal(s);
  }

  async function installEngine(s: PanelSession) {
    if (s.settingUp) return;
    s.settingUp = true;
    renderEngine(s, { ...(s.engine ?? readEngineStatus(null)), installing: true }, { key: 'publishing.verifiedDownload' });
    updateFinal(s);
    try {
      const outcome = await api.installExportEngine!();
      if (!live(s)) return;
      const status = await detect();
      setStatus(s, installOutcomeStatus(outcome, status.available));
    } catch (error) {
      const detail = error instanceof Error ? error.message : String(error);
      setStatus(s, { key: 'publishing.operationFailed', values: () => ({ detail: detail || lookupMessage('publishing.setupIncomplete') }), tone: 'error' });
    } finally {
      if (live(s)) {
        s.settingUp = false;
        updateFinal(s);
        await detect().then((status) => renderEngine(s, status), (error) => setStatus(s, errorStatus(error)));
      }
    }
  }

  async function removeEngine(s: PanelSession) {
    try {
      await api.removeExportEngine!();
      const status = await detect();
      renderEngine(s, status);
      setStatus(s, { key: status.available ? 'publishing.removedSystemRemains' : 'publishing.engineRemoved', tone: 'success' });
    } catch (error) {
      setStatus(s, errorStatus(error));
    }
  }

  // ---- Targets and the final button.

  function updateFinal(s: PanelSession) {
    if (!live(s)) return;
    const { final } = s.dom;
    if (s.cancel) {
      bindText(final, 'publishing.cancelExport');
      final.disabled = s.cancel.signal.aborted;
      return;
    }
    const target = PUBLISHING_TARGETS.find((entry) => entry.id === s.target)!;
    bindText(final, target.action);
    final.disabled =
      !enabled(s.target) || s.action || s.settingUp || (s.target === 'pennafold' && !handoff?.confirmed());
  }

  function selectTarget(s: PanelSession, id: TargetId) {
    if (s.action || !enabled(id)) return;
    showTarget(s, id);
  }

  function showTarget(s: PanelSession, id: TargetId) {
    readForm(s);
    s.target = id;
    for (const [targetId, node] of s.dom.targets) node.setAttribute('aria-pressed', String(targetId === id));
    const section = isFormatTarget(id) ? 'format' : id;
    for (const node of s.dom.form.querySelectorAll<HTMLElement>('[data-section]')) node.hidden = node.dataset.section !== section;
    if (isFormatTarget(id)) {
      s.draft.format = id;
      resetDraftName(s);
      fillForm(s);
    }
    updateFinal(s);
    if (isPandocTarget(id)) void checkEngine(s);
  }

  function setBusy(s: PanelSession, busy: boolean) {
    s.action = busy;
    for (const [id, node] of s.dom.targets) node.disabled = busy || !enabled(id);
    s.dom.form.toggleAttribute('inert', busy);
  }

  async function exportFormat(s: PanelSession, format: FormatTarget, cancel: AbortSignal): Promise<StatusText> {
    readForm(s);
    const profile = profileFromPublishingDraft({ ...s.draft }, profiles.list().map((entry) => entry.id));
    const { document } = s;
    const request: ExporterRequest = {
      document,
      signal: s.signal,
      profile,
      includeCitations: profile.document.includeCitations,
      renderDiagrams: profile.document.renderDiagrams,
    };
    if (format === 'html') return resultStatus(await options.htmlExporter!(request), { key: 'publishing.htmlSaved' });
    if (format === 'pdf') return resultStatus(await options.pdfExporter!(request), { key: 'publishing.pdfOpened' });

    setStatus(s, { key: 'publishing.checkingPandoc', tone: 'neutral' });
    const status = await detect();
    renderEngine(s, status);
    if (!status.available) return { key: status.canInstall ? 'publishing.installAbove' : 'publishing.manualSetup', tone: 'error' };
    const chosen = await api.chooseFiles!({ mode: 'save', purpose: 'export', format, suggestedName: suggestedExportName(document.sourceName, format) });
    const outputPath = chosenPath(chosen);
    if (!outputPath || cancel.aborted) return { key: 'publishing.cancelled', tone: 'neutral' };
    const planned = buildPublishingRequest(profile, {
      inputPath: document.sourcePath ?? document.sourceName,
      outputPath,
      resourcePaths: document.assetDirectories,
    });
    const from = 'args' in planned ? planned.args[planned.args.indexOf('--from') + 1] : null;
    let markdown = pandocWikiLinks(document.markdown, { attributes: from === 'markdown', documentPath: document.sourcePath });
    let generatedAssets: unknown[] = [];
    if (profile.document.renderDiagrams && hasDiagramFence(markdown)) {
      if (!api.renderPandocDiagrams) return { key: 'publishing.exportRendererRequired', tone: 'error' };
      setStatus(s, { key: 'publishing.renderingDiagrams', tone: 'neutral' });
      const rendered = await api.renderPandocDiagrams({ markdown, sourceName: document.sourceName });
      if (!isDiagramRewrite(rendered)) return { key: 'publishing.invalidDiagrams', tone: 'error' };
      markdown = rendered.markdown;
      generatedAssets = rendered.assets;
    }
    if (cancel.aborted || !live(s)) return { key: 'publishing.cancelled', tone: 'neutral' };
    setStatus(s, { key: 'publishing.preparing', tone: 'neutral' });
    s.pandoc = true;
    try {
      const source = { ...document, markdown: pandocCallouts(markdown) };
      const result = await api.executePandoc!({ request: planned, document: source, generatedAssets, options: { signal: s.signal } });
      return withNotEmbedded(resultStatus(result, { key: 'publishing.formatSaved', values: { format: format.toUpperCase() } }), result);
    } finally {
      s.pandoc = false;
    }
  }

  async function cancelExport(s: PanelSession) {
    if (!s.cancel || s.cancel.signal.aborted) return;
    s.cancel.abort();
    updateFinal(s);
    setStatus(s, { key: 'publishing.cancelling', tone: 'neutral' });
    if (!s.pandoc) return;
    try {
      await api.cancelPandocExport?.();
    } catch (error) {
      setStatus(s, error instanceof Error && error.message ? literal(error.message, 'error') : { key: 'publishing.cancelFailed', tone: 'error' });
    }
  }

  async function runFinal(s: PanelSession) {
    if (s.cancel) return cancelExport(s);
    if (s.action) return;
    const target = s.target;
    setBusy(s, true);
    if (isPandocTarget(target)) s.cancel = new AbortController();
    updateFinal(s);
    setStatus(s, { key: target === 'pennafold' ? 'publishing.sending' : 'publishing.preparing', tone: 'neutral' });
    let status: StatusText;
    try {
      if (isFormatTarget(target)) status = await exportFormat(s, target, s.cancel?.signal ?? s.signal);
      else if (target === 'site') status = await site!.publish(s);
      else status = await handoff!.send(s);
    } catch (error) {
      status = errorStatus(error);
    }
    if (!live(s)) return;
    s.cancel = null;
    setBusy(s, false);
    setStatus(s, status);
    updateFinal(s);
  }

  // ---- Opening and closing.

  /** The controls Tab moves among while the dialog is open: enabled, shown and not made inert. */
  function tabStops(s: PanelSession): HTMLElement[] {
    return [...s.dom.panel.querySelectorAll<HTMLElement>('button, input, select')].filter(
      (node) => !(node as HTMLButtonElement).disabled && !node.closest('[hidden], [inert]'),
    );
  }

  function wire(s: PanelSession) {
    const { dom } = s;
    const on = (node: EventTarget, type: string, handler: (event: Event) => unknown) => node.addEventListener(type, (event) => void handler(event));
    const guarded = (work: () => Promise<unknown>) => () => work().catch((error: unknown) => setStatus(s, errorStatus(error)));
    on(dom.closeTop, 'click', close);
    on(dom.closeBottom, 'click', close);
    on(dom.final, 'click', () => runFinal(s));
    for (const [id, node] of dom.targets) on(node, 'click', () => selectTarget(s, id));
    const { format } = dom;
    on(format.section, 'change', () => {
      readForm(s);
      fillForm(s);
    });
    on(format.profileSelect, 'change', () => chooseProfile(s, format.profileSelect.value));
    on(format.newProfile, 'click', () => {
      readForm(s);
      resetDraftName(s);
      fillForm(s);
    });
    on(format.saveProfile, 'click', () => saveProfile(s));
    on(format.deleteProfile, 'click', () => deleteProfile(s));
    on(format.resetProfiles, 'click', () => resetProfiles(s));
    for (const name of PATH_FIELDS) {
      on(format.paths[name].choose, 'click', guarded(() => choosePath(s, name)));
      on(format.paths[name].clear, 'click', () => clearPath(s, name));
    }
    const { engine } = format;
    on(engine.install, 'click', () => installEngine(s));
    on(engine.pause, 'click', guarded(async () => api.cancelExportEngineInstall!()));
    on(engine.remove, 'click', () => removeEngine(s));
    on(engine.check, 'click', () => checkEngine(s));
    on(engine.official, 'click', guarded(async () => api.openExportEngineDownload!()));
    on(dom.overlay, 'click', (event) => {
      if (event.target === dom.overlay) close();
    });
  }

  async function subscribeProgress(s: PanelSession) {
    if (!api.onExportEngineProgress) return;
    const unsubscribe = await api.onExportEngineProgress((payload) => onProgress(s, payload));
    if (typeof unsubscribe !== 'function') return;
    if (live(s)) teardown.push(unsubscribe as () => void);
    else (unsubscribe as () => void)();
  }

  async function build() {
    const token = guard.begin();
    await profiles.load();
    if (!token.isCurrent()) return;
    const document = normalizePublishingDocument(await options.getDocument());
    if (!token.isCurrent()) return;
    const controller = new AbortController();
    const dom = buildPublishingDialog((target) => capabilities[target.capability]);
    const s: PanelSession = {
      dom, document, signal: controller.signal, draft: initialDraft(document), target: 'html',
      action: false, pandoc: false, settingUp: false, cancel: null, engine: null, filled: false,
    };
    session = s;
    site = createSiteTarget({ session: s, api, capabilities, cryptoImpl, setStatus: (status) => setStatus(s, status), live: () => live(s) });
    handoff = createHandoffTarget({ session: s, pennaFold: options.pennaFold ?? null, onChange: () => updateFinal(s) });
    dom.subtitle.textContent = document.sourceName;
    dom.site.language.value = currentInterfaceLocale();
    applyI18nAttributes(dom.overlay);
    wire(s);
    const layer: OverlayEntry = { kind: 'panel', id: 'publishing', isShown: () => dom.overlay.isConnected };
    const keys = panelKeys(layer, { escape: close, stops: () => tabStops(s) });
    const hideOverlay = showPanelOverlay(dom.overlay, layer, keys);
    teardown = [
      () => controller.abort(),
      () => {
        releaseI18nBindings(dom.overlay);
        hideOverlay({ preventScroll: true });
      },
    ];
    void subscribeProgress(s).catch((error: unknown) => setStatus(s, errorStatus(error)));
    const first = PUBLISHING_TARGETS.find((target) => enabled(target.id));
    showTarget(s, first?.id ?? 'html');
    if (!first) setStatus(s, { key: 'publishing.noDestination', tone: 'error' });
    else refuseUnreadable(s);
    (first ? dom.targets.get(s.target)! : dom.closeTop).focus();
  }

  function close() {
    guard.invalidate();
    const s = session;
    if (!s) return;
    if (s.pandoc) void Promise.resolve(api.cancelPandocExport?.()).catch(() => undefined);
    site?.clearSecrets();
    handoff?.clear();
    session = null;
    site = null;
    handoff = null;
    const steps = teardown;
    teardown = [];
    for (const step of steps) step();
  }

  return Object.freeze({
    open() {
      if (destroyed) return Promise.reject(new Error('Publishing panel has been destroyed'));
      if (session) return Promise.resolve();
      opening ??= build().finally(() => {
        opening = null;
      });
      return opening;
    },
    close,
    destroy() {
      close();
      destroyed = true;
      profiles.clear();
    },
    getProfiles: () => profiles.list(),
    capabilities,
  });
}
