// The static site target: the site form, "Add Markdown pages…", publishing
// the site as a folder or as one password-encrypted archive, and restoring
// such an archive into a new folder. Passwords live only in their fields and
// are emptied after every use.
import { bindText } from '../../i18n';
import { buildStaticSiteBundle, checkDiagramReadiness, decryptSiteArchive, encryptSiteArchive, resolveSitePath, type SiteRenderOptions } from '..';
import { withMissingEmbedsNamed } from '../../render/missing-embed';
import type { PublishingCapabilities } from './capabilities';
import type { PublishingApi } from './panel-api';
import type { PanelSession } from './publishing-panel';
import { addedSitePage, collectSiteFiles, type SiteAsset, type SitePage } from './site-files';
import { errorStatus, resultStatus, type StatusText } from './status-text';

export interface SiteTargetOptions {
  session: PanelSession;
  api: PublishingApi;
  capabilities: PublishingCapabilities;
  cryptoImpl: Crypto | null | undefined;
  setStatus(status: StatusText): void;
  live(): boolean;
}

export interface SiteTarget {
  publish(session: PanelSession): Promise<StatusText>;
  /** Empties every password field. */
  clearSecrets(): void;
}

type RenderedPage = { body: string; styles: string };

/** The page with each picture it embeds by name that the site left out shown by its name, as text. */
async function withLeftOutEmbedsNamed(page: RenderedPage, outputPath: string, assets: readonly SiteAsset[]): Promise<RenderedPage> {
  if (typeof page?.body !== 'string') return page;
  const folder = outputPath.includes('/') ? outputPath.slice(0, outputPath.lastIndexOf('/')) : '';
  const placed = new Set(assets.map((asset) => asset.path));
  const inSite = async (source: string) => {
    let path = source;
    try {
      path = decodeURIComponent(source);
    } catch {
      // An address that does not decode names the file as written.
    }
    return placed.has(resolveSitePath(folder, path) ?? '');
  };
  return { ...page, body: await withMissingEmbedsNamed(page.body, inSite) };
}

const PASSWORD_MINIMUM = 12;
const MARKDOWN_ACCEPT = ['.md', '.markdown', '.mdown', '.mkd'];
const ARCHIVE_EXTENSION = /\.brindlemar-site$/i;

/** The document's name without its Markdown extension. */
const stem = (sourceName: string) => sourceName.replace(/\.(md|markdown)$/i, '');

export function createSiteTarget(options: SiteTargetOptions): SiteTarget {
  const { session, api, capabilities, cryptoImpl, setStatus, live } = options;
  const form = session.dom.site;
  const added: SitePage[] = [];
  let archive: { name: string; envelope: unknown } | null = null;
  let restoring = false;

  const showPageCount = () => bindText(form.pageCount, 'publishing.pageCount', { count: 1 + added.length });
  const showPasswords = () => {
    form.passwords.hidden = !form.encrypt.checked;
    form.encryptionNote.hidden = form.encrypt.checked;
  };

  async function addPages() {
    const answer = await api.chooseFiles!({ mode: 'open', purpose: 'site-pages', accept: MARKDOWN_ACCEPT, multiple: true, read: true });
    if (!live() || !answer) return;
    for (const record of Array.isArray(answer) ? answer : [answer]) {
      const page = addedSitePage(record);
      if (page) added.push(page);
    }
    showPageCount();
  }

  async function chooseArchive() {
    const answer = await api.chooseFiles!({ mode: 'open', purpose: 'encrypted-site', accept: ['.brindlemar-site'], multiple: false, read: true });
    const record = (Array.isArray(answer) ? answer[0] : answer) as { name?: unknown; path?: unknown; content?: unknown } | null;
    if (!live() || !record) return;
    const envelope: unknown = JSON.parse(typeof record.content === 'string' ? record.content : '');
    const name = typeof record.name === 'string' && record.name ? record.name : String(record.path ?? '').split(/[\\/]/).pop() || 'site.brindlemar-site';
    archive = { name, envelope };
    bindText(form.archiveName, 'publishing.literal', { text: name });
    form.restoreButton.disabled = false;
    form.archivePassword.value = '';
    setStatus({ key: 'publishing.archiveSelected', tone: 'neutral' });
  }

  async function restore() {
    if (restoring || !archive) return;
    restoring = true;
    form.restoreButton.disabled = true;
    const password = form.archivePassword.value;
    setStatus({ key: 'publishing.decrypting', tone: 'neutral' });
    try {
      const bundle = await decryptSiteArchive(archive.envelope, password, { cryptoImpl: cryptoImpl ?? undefined });
      form.archivePassword.value = '';
      const result = await api.saveBundle!({ kind: 'static-site', bundle, signal: session.signal, suggestedName: `${archive.name.replace(ARCHIVE_EXTENSION, '')}-restored` });
      setStatus(resultStatus(result, { key: 'publishing.restored' }));
    } catch (error) {
      setStatus((error as { name?: unknown } | null)?.name === 'OperationError' ? { key: 'publishing.wrongPassword', tone: 'error' } : errorStatus(error));
    } finally {
      form.archivePassword.value = '';
      restoring = false;
      if (live()) form.restoreButton.disabled = false;
    }
  }

  async function publish(s: PanelSession): Promise<StatusText> {
    const { document } = s;
    const encrypt = form.encrypt.checked;
    const password = form.password.value;
    if (encrypt) {
      if ([...password].length < PASSWORD_MINIMUM) return { key: 'publishing.passwordMinimum', tone: 'error' };
      if (password !== form.confirm.value) return { key: 'publishing.passwordMismatch', tone: 'error' };
    }
    const { markdownFiles, assets, leftOut } = await collectSiteFiles(document, added, api.readAssetDataUrl?.bind(api));
    let bundle = await buildStaticSiteBundle({
      markdownFiles,
      assets,
      site: { canonicalBase: form.address.value.trim() || null, language: form.language.value.trim() || 'en' },
      // The renderer's answer is checked by the bundle builder.
      renderMarkdown: async (markdown: string, renderOptions: SiteRenderOptions) =>
        withLeftOutEmbedsNamed(
          (await api.renderStaticMarkdown!(markdown, { ...renderOptions, bibliography: document.bibliography })) as RenderedPage,
          renderOptions.outputPath,
          assets,
        ),
    });
    const readiness = checkDiagramReadiness(markdownFiles, { rendererAvailable: !!api.renderBundleDiagrams });
    if (readiness.diagrams.length > 0) {
      if (!form.allDiagrams.checked) return { key: 'publishing.requireDiagrams', tone: 'error' };
      if (!api.renderBundleDiagrams) return { key: 'publishing.siteRendererRequired', tone: 'error' };
      setStatus({ key: 'publishing.renderingDiagrams', tone: 'neutral' });
      const rendered = (await api.renderBundleDiagrams({ bundle, markdownFiles, diagrams: readiness.diagrams })) as { bundle?: unknown; renderedIds?: unknown };
      const renderedIds = Array.isArray(rendered?.renderedIds) ? rendered.renderedIds : [];
      const after = checkDiagramReadiness(markdownFiles, { rendererAvailable: true, renderedIds });
      if (!after.ready) throw new Error(after.reason ?? undefined);
      bundle = rendered.bundle as typeof bundle;
    }
    if (encrypt) {
      let envelope: unknown;
      try {
        envelope = await encryptSiteArchive(bundle, password, { cryptoImpl: cryptoImpl ?? undefined });
      } finally {
        clearSecrets();
      }
      const result = await api.saveBundle!({ kind: 'encrypted-site', envelope, signal: s.signal, suggestedName: `${stem(document.sourceName)}.brindlemar-site` });
      return resultStatus(result, leftOut ? { key: 'publishing.encryptedSavedLeftOut', values: { count: leftOut } } : { key: 'publishing.encryptedSaved' });
    }
    const result = await api.saveBundle!({ kind: 'static-site', bundle, signal: s.signal, suggestedName: `${stem(document.sourceName)}-site` });
    return resultStatus(result, leftOut ? { key: 'publishing.siteSavedLeftOut', values: { count: leftOut } } : { key: 'publishing.siteSaved' });
  }

  function clearSecrets() {
    form.password.value = '';
    form.confirm.value = '';
    form.archivePassword.value = '';
  }

  const guarded = (work: () => Promise<unknown>) => () => void work().catch((error: unknown) => setStatus(errorStatus(error)));
  form.addPages.disabled = !api.chooseFiles;
  form.chooseArchive.disabled = !api.chooseFiles || !capabilities.encryption;
  form.encrypt.disabled = !capabilities.encryption;
  form.addPages.addEventListener('click', guarded(addPages));
  form.chooseArchive.addEventListener('click', guarded(chooseArchive));
  form.restoreButton.addEventListener('click', guarded(restore));
  form.encrypt.addEventListener('change', showPasswords);
  showPageCount();
  showPasswords();

  return { publish, clearSecrets };
}
