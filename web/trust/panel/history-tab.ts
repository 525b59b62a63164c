// The version history tab: the list, read & compare, loading a version as an
// unsaved edit, and the restore behind a confirmation and three re-checks.
import { showChangedMeanwhile } from './changed-meanwhile';
import { button, el, readOnlyText, say } from './dom';
import { formatSize, formatTime, shortHash } from './format';
import { PanelError, sha256Hex, type DocumentSnapshotLike, type HistoryVersionSummary, type PanelContext } from './context';

export const VERSION_LIST_LIMIT = 80;

interface Preview {
  path: string;
  summary: HistoryVersionSummary;
  contents: string;
  /** The file's hash when the preview was read; a restore needs it unchanged. */
  expectedHash: string;
  editorHash: string;
  editorMatchesDisk: boolean;
  editorText: string;
  snapshot: DocumentSnapshotLike;
}

export function createHistoryTab(ctx: PanelContext) {
  let preview: Preview | null = null;

  async function showList(generation: number): Promise<boolean> {
    const path = ctx.documentPath();
    const listed = await ctx.api('listDocumentVersions')(path, VERSION_LIST_LIMIT);
    if (ctx.stale(generation)) return false;
    const versions = Array.isArray(listed) ? listed : [];
    const rows = versions.map((version) =>
      el(
        'li',
        { class: 'st-row' },
        el('span', { class: 'st-row-text' }, el('strong', {}, formatTime(version.createdMs)), el('small', {}, `${formatSize(version.bytes)} · ${shortHash(version.sha256)}`)),
        button('trust.readCompare', () => readCompare(version)),
      ),
    );
    ctx.show(
      el('div', { class: 'st-heading' }, say('h3', 'trust.localHistory'), button('trust.refresh', refresh)),
      say('p', 'trust.historyHelp', undefined, { class: 'st-help' }),
      rows.length > 0 ? el('ul', { class: 'st-list' }, ...rows) : say('p', 'trust.noVersions', undefined, { class: 'st-empty' }),
    );
    ctx.status('trust.versionCount', { count: versions.length });
    return true;
  }

  const list = (working: string) => {
    preview = null;
    return ctx.run(working, async (generation) => void (await showList(generation)));
  };
  const refresh = () => list('trust.readingVersions');

  function readCompare(version: HistoryVersionSummary): Promise<void> {
    return ctx.run('trust.readingVersion', async (generation) => {
      const path = ctx.documentPath();
      const snapshot = ctx.snapshot();
      const editorText = ctx.options.getMarkdown();
      const [read, diskHash, editorHash] = await Promise.all([
        ctx.api('readDocumentVersion')(path, version.id),
        ctx.api('documentContentHash')(path),
        sha256Hex(editorText),
      ]);
      if (ctx.stale(generation)) return;
      if (!ctx.unchanged(snapshot)) {
        showChangedMeanwhile(ctx, () => readCompare(version), refresh);
        return;
      }
      preview = {
        path,
        summary: version,
        contents: typeof read?.contents === 'string' ? read.contents : '',
        expectedHash: diskHash,
        editorHash,
        editorMatchesDisk: editorHash === diskHash,
        editorText,
        snapshot,
      };
      showPreview(preview);
      ctx.status('trust.versionRead');
    });
  }

  function showPreview(shown: Preview) {
    const restore = button('trust.restoreVersion', () => askToRestore(), { class: 'st-danger' });
    restore.disabled = !shown.editorMatchesDisk;
    const confirmRow = el('div', { class: 'st-confirm', hidden: '' });
    const confirm = button('trust.confirmRestore', () => restoreVersion(shown), { class: 'st-danger' });
    confirmRow.append(
      say('p', 'trust.restoreConfirmHelp'),
      button('trust.cancel', () => {
        confirmRow.hidden = true;
        restore.focus();
      }),
      confirm,
    );
    const askToRestore = () => {
      confirmRow.hidden = false;
      confirm.focus();
    };
    const currentLabel = el('span', {}, say('strong', 'trust.currentDocument'), ` · ${shortHash(shown.editorHash)}`);
    const versionLabel = el('span', {}, el('strong', {}, formatTime(shown.summary.createdMs)), ` · ${shortHash(shown.summary.sha256)}`);
    const warning = shown.editorMatchesDisk ? [] : [say('p', 'trust.unsavedRestoreHelp', undefined, { class: 'st-warning' })];
    ctx.show(
      el('div', { class: 'st-heading' }, button('trust.allVersions', refresh), say('h3', 'trust.compareMarkdown')),
      say('p', 'trust.compareHelp', undefined, { class: 'st-help' }),
      el('div', { class: 'st-compare' }, readOnlyText(currentLabel, shown.editorText, 'st-current'), readOnlyText(versionLabel, shown.contents, 'st-version')),
      ...warning,
      el('div', { class: 'st-actions' }, button('trust.loadUnsaved', () => loadUnsaved(shown)), restore),
      confirmRow,
    );
  }

  function loadUnsaved(shown: Preview) {
    return ctx.run('trust.loadingVersion', async (generation) => {
      const loaded = await ctx.options.onLoadVersion(shown.contents, {
        source: 'history',
        summary: shown.summary,
        persisted: false,
        documentSnapshot: shown.snapshot,
      });
      if (ctx.stale(generation)) return;
      if (loaded === false) ctx.clearStatus();
      else ctx.status('trust.versionLoaded');
    });
  }

  function restoreVersion(shown: Preview) {
    return ctx.run('trust.restoring', async (generation) => {
      const diskHash = await ctx.api('documentContentHash')(shown.path);
      if (ctx.stale(generation)) return;
      if (diskHash !== shown.expectedHash) throw new PanelError('trust.fileChanged');
      const editorHash = await sha256Hex(ctx.options.getMarkdown());
      if (ctx.stale(generation)) return;
      if (editorHash !== shown.expectedHash) throw new PanelError('trust.editorChanged');
      if (!ctx.unchanged(shown.snapshot)) throw new PanelError('trust.activeChanged');
      await ctx.api('restoreDocumentVersion')(shown.path, shown.summary.id, shown.expectedHash);
      // Whatever form the backend names the restored version in, the panel
      // hands on the summary of the version it previewed.
      await ctx.options.onLoadVersion(shown.contents, { source: 'history', summary: shown.summary, persisted: true, documentSnapshot: shown.snapshot });
      if (ctx.stale(generation)) return;
      preview = null;
      if (await showList(generation)) ctx.status('trust.versionRestored');
    });
  }

  return {
    render: () => list('trust.readingHistory'),
    reset() {
      preview = null;
    },
    get preview() {
      return preview;
    },
  };
}
