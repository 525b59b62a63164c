// The private sync tab: choose a folder, create or unlock it, then compare the
// editor with the encrypted copy by hand. Passphrases live only in the form
// until submitted; the session (two keys that cannot be exported) and any
// decrypted text are dropped when the panel locks or closes.
import { withLineBreaksOf } from '../../core';
import { lookupMessage } from '../../i18n';
import {
  MANIFEST_PATH,
  initializePrivateFolder,
  openPrivateFolder,
  type ConflictEntry,
  type DocumentRecord,
  type FolderIO,
  type PrivateFolderSession,
} from '../private-folder';
import { showChangedMeanwhile } from './changed-meanwhile';
import { button, describedBy, el, labelled, readOnlyText, say } from './dom';
import { formatTime, shortHash } from './format';
import { PanelError, type DocumentSnapshotLike, type PanelContext } from './context';

export const PASSPHRASE_MINIMUM = 16;
export const DOCUMENT_NAME_LIMIT = 240;

/** The name the encrypted copy is stored under: the file's name, or the untitled name. */
export function defaultDocumentName(path: string | null | undefined): string {
  const leaf = (path ?? '').normalize('NFC').replace(/\\/g, '/').split('/').pop() ?? '';
  const name = leaf.replace(/[\0/\\]/g, '').trim();
  return name || `${lookupMessage('document.untitled')}.md`;
}

const isConflict = (error: unknown) => (error as { code?: unknown } | null)?.code === 'SYNC_CONFLICT';

export function createPrivateTab(ctx: PanelContext) {
  let folder: FolderIO | null = null;
  let session: PrivateFolderSession | null = null;
  let documentName = '';
  /** Whether the chosen folder already has its manifest. */
  let folderMode: 'create' | 'unlock' = 'unlock';

  const deviceId = () => ctx.options.deviceId || 'brindlemar';
  const mutate = <T>(action: () => Promise<T>): Promise<T> =>
    ctx.options.onRequestMutation ? ctx.options.onRequestMutation('private-sync', action) : action();

  function showIdle() {
    ctx.show(
      el('div', { class: 'st-heading' }, say('h3', 'trust.privateFolder')),
      say('p', 'trust.portablePrivate', undefined, { class: 'st-eyebrow' }),
      say('p', 'trust.chooseHelp', undefined, { class: 'st-help' }),
      el('div', { class: 'st-actions' }, button('trust.chooseFolder', chooseFolder, { class: 'st-primary' })),
      say('p', 'trust.passphraseHelp', undefined, { class: 'st-help' }),
    );
    ctx.status('trust.idle');
  }

  function chooseFolder() {
    return ctx.run('trust.choosingFolder', async (generation) => {
      const choose = ctx.options.choosePrivateSyncFolder;
      if (typeof choose !== 'function') throw new PanelError('trust.selectionMissing');
      const chosen = await choose();
      if (ctx.stale(generation)) return;
      if (!chosen) {
        showIdle();
        return;
      }
      if (!(['read', 'write', 'create', 'list'] as const).every((member) => typeof chosen[member] === 'function')) {
        throw new PanelError('trust.adapterMissing');
      }
      const manifest = await chosen.read(MANIFEST_PATH);
      if (ctx.stale(generation)) return;
      folder = chosen;
      folderMode = manifest === null || manifest === undefined ? 'create' : 'unlock';
      showForm(folderMode);
      ctx.status(folderMode === 'create' ? 'trust.folderReadyCreate' : 'trust.folderReadyUnlock');
    });
  }

  function showForm(mode: 'create' | 'unlock') {
    const creating = mode === 'create';
    const passphrase = el('input', { type: 'password', autocomplete: creating ? 'new-password' : 'current-password', required: '' });
    const confirmation = creating ? el('input', { type: 'password', autocomplete: 'new-password', required: '' }) : null;
    const name = el('input', { type: 'text', maxlength: String(DOCUMENT_NAME_LIMIT), required: '', spellcheck: 'false' });
    name.value = defaultDocumentName(ctx.options.getPath());
    const form = el(
      'form',
      { class: 'st-form', novalidate: '' },
      labelled('trust.passphrase', passphrase, 'st-passphrase'),
      describedBy(passphrase, say('p', 'trust.passphraseLengthHelp', { count: PASSPHRASE_MINIMUM }, { class: 'st-help' }), 'st-passphrase-help'),
      confirmation && labelled('trust.confirmPassphrase', confirmation, 'st-confirm-passphrase'),
      labelled('trust.documentName', name, 'st-document-name'),
      describedBy(name, say('p', 'trust.nameHelp', undefined, { class: 'st-help' }), 'st-name-help'),
      say('p', 'trust.manualCheckHelp', undefined, { class: 'st-help' }),
      el(
        'div',
        { class: 'st-actions' },
        say('button', creating ? 'trust.createUnlock' : 'trust.unlock', undefined, { type: 'submit', class: 'st-primary' }),
        button('trust.anotherFolder', chooseFolder),
      ),
    );
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      // A missing name is said before the passphrases are read, so they stay typed.
      const chosenName = name.value.trim();
      if (!chosenName || chosenName.length > DOCUMENT_NAME_LIMIT) {
        ctx.status(chosenName ? 'trust.nameTooLong' : 'trust.nameMissing', { count: DOCUMENT_NAME_LIMIT }, 'error');
        name.focus();
        return;
      }
      const secret = passphrase.value;
      const repeated = confirmation?.value;
      passphrase.value = '';
      if (confirmation) confirmation.value = '';
      if (Array.from(secret).length < PASSPHRASE_MINIMUM) {
        ctx.status('trust.passphraseMinimum', { count: PASSPHRASE_MINIMUM }, 'error');
        passphrase.focus();
        return;
      }
      if (creating && repeated !== secret) {
        ctx.status('trust.mismatch', undefined, 'error');
        passphrase.focus();
        return;
      }
      void unlock(creating, secret, chosenName);
    });
    ctx.show(el('div', { class: 'st-heading' }, say('h3', creating ? 'trust.createFolder' : 'trust.unlockFolder')), say('p', creating ? 'trust.createHelp' : 'trust.unlockHelp', undefined, { class: 'st-help' }), form);
    ctx.focus(passphrase);
  }

  function unlock(creating: boolean, password: string, name: string) {
    const io = folder;
    return ctx.run(creating ? 'trust.creating' : 'trust.unlocking', async (generation) => {
      if (!io) throw new PanelError('trust.adapterMissing');
      const opened = creating ? await mutate(() => initializePrivateFolder({ io, password })) : await openPrivateFolder({ io, password });
      folderMode = 'unlock';
      if (ctx.stale(generation)) return;
      session = opened;
      documentName = name;
      showUnlocked();
      ctx.status('trust.unlocked');
    });
  }

  function showUnlocked() {
    ctx.show(
      el('div', { class: 'st-heading' }, say('h3', 'trust.privateFolder'), el('span', { class: 'st-name' }, documentName), button('trust.lock', lock)),
      say('p', 'trust.privateHelp', undefined, { class: 'st-help' }),
      el('div', { class: 'st-actions' }, button('trust.checkNow', checkNow, { class: 'st-primary' })),
      say('p', 'trust.privateSecurityHelp', undefined, { class: 'st-help' }),
    );
  }

  /** Reads the encrypted copy and shows what it found; run inside an action. */
  async function check(generation: number) {
    const open = session;
    if (!open) throw new PanelError('trust.adapterMissing');
    const snapshot = ctx.snapshot();
    let record: DocumentRecord | null;
    /** The head a new copy replaces: none, or a copy deleted in the folder. */
    let deletedHead: string | null = null;
    try {
      record = await open.readDocument(documentName);
      if (!record) deletedHead = (await open.inspectConflicts(documentName))[0]?.revision ?? null;
    } catch (error) {
      if (!isConflict(error)) throw error;
      const branches = await open.inspectConflicts(documentName);
      if (ctx.stale(generation)) return;
      showBranches(branches);
      ctx.status('trust.concurrentRevisions', undefined, 'error');
      return;
    }
    if (ctx.stale(generation)) return;
    if (!ctx.unchanged(snapshot)) {
      showChangedMeanwhile(ctx, checkNow, showUnlocked);
      return;
    }
    if (!record) {
      showNoCopy(deletedHead);
      ctx.status('trust.noCopy');
      return;
    }
    const same = record.content === snapshot.markdown;
    showReview(record, snapshot, same);
    ctx.status(same ? 'trust.copiesMatch' : 'trust.differencesReady');
  }

  const checkNow = () => ctx.run('trust.decrypting', check);

  function showNoCopy(baseRevision: string | null) {
    const store = () =>
      ctx.run('trust.storingCopy', async (generation) => {
        const text = ctx.options.getMarkdown();
        await mutate(() => session!.writeDocument(documentName, text, { baseRevision, deviceId: deviceId() }));
        if (!ctx.stale(generation)) await check(generation);
      });
    ctx.show(
      say('p', 'trust.noNamedRevision', undefined, { class: 'st-empty' }),
      el('div', { class: 'st-actions' }, button('trust.storeCopy', store, { class: 'st-primary' }), button('trust.back', showUnlocked)),
    );
  }

  /**
   * A text area prefilled with the editor's text, and its text as typed. A
   * text area holds LF line breaks only, so the answer gives the editor's
   * line breaks back: an untouched text is the editor's own, byte for byte.
   */
  function resolutionArea(id: string): { area: HTMLTextAreaElement; text(): string } {
    const prefill = ctx.options.getMarkdown();
    const area = el('textarea', { spellcheck: 'false' });
    area.value = prefill;
    area.id = id;
    return { area, text: () => withLineBreaksOf(prefill, area.value) };
  }

  function showReview(record: DocumentRecord, snapshot: DocumentSnapshotLike, same: boolean) {
    const compare = el(
      'div',
      { class: 'st-compare' },
      readOnlyText(say('strong', 'trust.unsavedSource'), snapshot.markdown, 'st-editor-copy'),
      readOnlyText(el('span', {}, say('strong', 'trust.encryptedFolder'), ` · ${formatTime(record.createdAt)}`), record.content, 'st-encrypted-copy'),
    );
    if (same) {
      ctx.show(el('div', { class: 'st-heading' }, say('h3', 'trust.reviewDifferences')), compare, el('div', { class: 'st-actions' }, button('trust.checkAgain', checkNow)));
      return;
    }
    const resolution = resolutionArea('st-resolution');
    const store = () =>
      ctx.run('trust.storingResolution', async (generation) => {
        const text = resolution.text();
        await mutate(() => session!.writeDocument(documentName, text, { baseRevision: record.revision, deviceId: deviceId() }));
        if (!ctx.stale(generation)) await check(generation);
      });
    const load = () =>
      ctx.run('trust.loadingResolution', async (generation) => {
        const loaded = await ctx.options.onLoadVersion(resolution.text(), {
          source: 'private-folder',
          persisted: false,
          revision: record.revision,
          documentSnapshot: snapshot,
        });
        if (ctx.stale(generation)) return;
        if (loaded === false) ctx.clearStatus();
        else ctx.status('trust.resolutionLoaded');
      });
    ctx.show(
      el('div', { class: 'st-heading' }, say('h3', 'trust.reviewDifferences')),
      compare,
      say('h4', 'trust.chooseResult'),
      say('p', 'trust.resolutionHelp', undefined, { class: 'st-help' }),
      labelled('trust.markdownResolution', resolution.area, 'st-resolution'),
      say('p', 'trust.memoryOnly', undefined, { class: 'st-help' }),
      el(
        'div',
        { class: 'st-actions' },
        button('trust.storeResolution', store, { class: 'st-primary' }),
        button('trust.loadResolution', load),
        button('trust.cancelReview', showUnlocked),
      ),
    );
  }

  function showBranches(branches: ConflictEntry[]) {
    const areas = branches.map((branch, index) =>
      readOnlyText(
        el('span', {}, say('strong', 'trust.encryptedBranch', { number: index + 1 }), ` · ${formatTime(branch.createdAt)} · ${shortHash(branch.revision)}`),
        branch.deleted || branch.content === null ? lookupMessage('trust.deleted') : branch.content,
        `st-branch-${index + 1}`,
      ),
    );
    const resolution = resolutionArea('st-branch-resolution');
    const resolve = () =>
      ctx.run('trust.resolvingAll', async (generation) => {
        const text = resolution.text();
        const parentRevisions = branches.map((branch) => branch.revision);
        await mutate(() => session!.resolveConflict(documentName, text, { parentRevisions, deviceId: deviceId() }));
        if (!ctx.stale(generation)) await check(generation);
      });
    ctx.show(
      el('div', { class: 'st-heading' }, say('h3', 'trust.resolveConcurrent')),
      say('p', 'trust.branchesHelp', undefined, { class: 'st-help' }),
      el('div', { class: 'st-compare' }, ...areas),
      say('p', 'trust.resolutionStart', undefined, { class: 'st-help' }),
      labelled('trust.manualResolution', resolution.area, 'st-branch-resolution'),
      el('div', { class: 'st-actions' }, button('trust.resolveAll', resolve, { class: 'st-primary' }), button('trust.cancel', showUnlocked)),
    );
  }

  /** Drops the session, the name and every decrypted text; `forgetFolder` also drops the chosen folder. */
  function reset(forgetFolder: boolean) {
    session = null;
    documentName = '';
    if (forgetFolder) folder = null;
  }

  function lock() {
    ctx.advance();
    reset(false);
    if (folder) showForm('unlock');
    else showIdle();
    ctx.status('trust.locked');
  }

  return {
    render() {
      if (session) showUnlocked();
      else if (folder) showForm(folderMode);
      else showIdle();
    },
    reset,
  };
}
