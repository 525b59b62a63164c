// The shell's side of the publishing panel: the panel is created on its first
// opening from the open document, the shell's own HTML and print exports,
// the desktop's export engine and the renderers of the render module. Only
// the desktop hands over the engine, so the browser edition offers no Word,
// EPUB, LaTeX or OpenDocument export.
import type { PublishingApi, PublishingPanel, PublishingPanelOptions, PennaFoldOption } from '../../publishing/panel';
import type { WikiLinkResolver } from '../../render';
import type { DocumentExports, ExportProfile, PdfExportOptions } from '../export';
import type { ShellHost } from '../lifecycle/host-members';
import type { DocumentLifecycle } from '../lifecycle/lifecycle';
import type { PanelOpeners } from '../menu';
import type { AppSettings } from '../settings/settings-store';
import { createPanelSlot } from '../panels';

type RenderModule = Pick<typeof import('../../render'), 'buildPrintParts' | 'inlineKatexCss' | 'loadFenceLanguages' | 'renderMermaidInHtml' | 'renderMermaidInMarkdown'>;

export interface PublishingWiring {
  host: ShellHost;
  lifecycle: Pick<DocumentLifecycle, 'state'>;
  exports: Pick<DocumentExports, 'exportHtml' | 'exportPdf' | 'getPublishingDocument'>;
  /** Adds openers to the shell's registry of panel openers. */
  register(openers: Partial<PanelOpeners>): void;
  /** Asks a yes/no question in the choice modal, above the panel. */
  confirm(question: { message: string; confirm: string }): Promise<boolean>;
  /** The panel module; the publishing folder by default. */
  load?: () => Promise<{ createPublishingPanel(options: PublishingPanelOptions): Promise<PublishingPanel> }>;
  /** The render module; loaded together with the panel by default. */
  loadRender?: () => Promise<RenderModule>;
  fetch?: typeof fetch;
}

interface PennaFoldSetting {
  origin: string;
  workspaceId: string;
  endpoint: string;
}

function pennaFoldSetting(value: unknown): PennaFoldSetting | null {
  const setting = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const { origin, workspaceId, endpoint } = setting;
  if (typeof origin !== 'string' || typeof workspaceId !== 'string' || typeof endpoint !== 'string' || !origin || !workspaceId || !endpoint) return null;
  return { origin, workspaceId, endpoint };
}

/**
 * Whether the document may be posted to `endpoint`: only over HTTPS and
 * without a user name or password in the address, so the text never travels
 * in the clear. Its host may differ from the destination's.
 */
export function isSafePennaFoldEndpoint(endpoint: string): boolean {
  try {
    const url = new URL(endpoint);
    return url.protocol === 'https:' && url.username === '' && url.password === '';
  } catch {
    return false;
  }
}

/** The hand-off option from the `pennaFold` setting; an empty record when the setting is incomplete or unsafe. */
export function pennaFoldOption(value: unknown, fetchImpl: typeof fetch): PennaFoldOption {
  const setting = pennaFoldSetting(value);
  if (!setting || !isSafePennaFoldEndpoint(setting.endpoint)) return {};
  return {
    destination: { origin: setting.origin, workspaceId: setting.workspaceId },
    async send(request, { signal }) {
      const response = await fetchImpl(setting.endpoint, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(request),
        signal,
        cache: 'no-store',
        credentials: 'omit',
        redirect: 'error',
        referrerPolicy: 'no-referrer',
      });
      if (!response.ok) throw new Error(`Pennafold returned HTTP ${response.status}`);
      return (response.headers.get('content-type') ?? '').includes('json') ? response.json() : { ok: true };
    },
  };
}

interface BundleFile {
  mime?: unknown;
  content?: unknown;
}

/** The panel's host callbacks. */
export function publishingApi(wiring: PublishingWiring, render: RenderModule): PublishingApi {
  const { host, lifecycle } = wiring;
  const engine: PublishingApi = host.isNative
    ? {
        detectPandoc: () => host.detectPandoc(),
        installExportEngine: () => host.installExportEngine(),
        cancelExportEngineInstall: () => host.cancelExportEngineInstall(),
        removeExportEngine: () => host.removeExportEngine(),
        onExportEngineProgress: (listener) => host.onExportEngineProgress(listener),
        openExportEngineDownload: () => host.openExportEngineDownload(),
        cancelPandocExport: () => host.cancelPandocExport(),
        executePandoc: (request) => {
          const call = request as Parameters<ShellHost['executePandoc']>[0];
          const path = typeof call.document?.sourcePath === 'string' ? call.document.sourcePath : null;
          const readPicture = async (reference: string) => {
            const answer = await host.readAssetDataUrl?.(path, reference);
            return answer?.ok ? answer.dataUrl : null;
          };
          return host.executePandoc({ ...call, readPicture });
        },
        renderPandocDiagrams: ({ markdown }) => render.renderMermaidInMarkdown(markdown),
      }
    : {};
  const read = host.readAssetDataUrl;
  const choose = host.choosePublishingFiles;
  const save = host.savePublishingBundle;
  return {
    loadProfiles: () => lifecycle.state.settings.exportProfiles ?? null,
    saveProfiles: async (text) => {
      await host.setSettings({ exportProfiles: text });
      lifecycle.state.settings = { ...lifecycle.state.settings, exportProfiles: text } as AppSettings;
    },
    ...engine,
    ...(read ? { readAssetDataUrl: (path: string, reference: string) => read(path, reference) } : {}),
    ...(choose ? { chooseFiles: (options) => choose(options) } : {}),
    ...(save ? { saveBundle: (request) => save(request as Parameters<typeof save>[0]) } : {}),
    renderStaticMarkdown: async (text, options) => {
      await render.loadFenceLanguages(text);
      const parts = render.buildPrintParts(text, {
        bibliography: options.bibliography,
        wikiLinkResolver: options.wikiLinkResolver as WikiLinkResolver | undefined,
      });
      const math = parts.article.includes('class="katex');
      return { body: `<article>${parts.article}</article>`, styles: math ? parts.css + (await render.inlineKatexCss()) : parts.css };
    },
    renderBundleDiagrams: async ({ bundle, diagrams }) => {
      const source = (bundle ?? {}) as { files?: BundleFile[] };
      const files = await Promise.all(
        (source.files ?? []).map(async (file) =>
          typeof file.mime === 'string' && file.mime.startsWith('text/html') && typeof file.content === 'string'
            ? { ...file, content: await render.renderMermaidInHtml(file.content) }
            : file,
        ),
      );
      const renderedIds = diagrams.map((diagram) => (diagram && typeof diagram === 'object' ? (diagram as { id?: unknown }).id : diagram));
      return { bundle: { ...source, files }, renderedIds };
    },
  };
}

/** Registers `openPublishing`; answers it. */
export function installPublishing(wiring: PublishingWiring): () => Promise<void> {
  const load = wiring.load ?? (() => import('../../publishing/panel'));
  const loadRender = wiring.loadRender ?? (() => import('../../render'));
  const { exports } = wiring;
  const slot = createPanelSlot<PublishingPanel>(async () => {
    const [{ createPublishingPanel }, render] = await Promise.all([load(), loadRender()]);
    return createPublishingPanel({
      getDocument: () => exports.getPublishingDocument(),
      htmlExporter: ({ document, profile, includeCitations, renderDiagrams, signal }) =>
        exports.exportHtml({
          markdown: document.markdown,
          title: document.title,
          bibliography: document.bibliography,
          sourcePath: document.sourcePath,
          profile: profile as ExportProfile,
          includeCitations,
          renderDiagrams,
          signal,
        }),
      pdfExporter: (request) => exports.exportPdf(request as PdfExportOptions),
      api: publishingApi(wiring, render),
      pennaFold: pennaFoldOption(wiring.lifecycle.state.settings.pennaFold, wiring.fetch ?? globalThis.fetch.bind(globalThis)),
      confirm: wiring.confirm,
    });
  });
  const openPublishing = async () => (await slot.get()).open();
  wiring.register({ openPublishing });
  return openPublishing;
}
