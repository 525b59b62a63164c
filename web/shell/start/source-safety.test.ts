import { afterEach, describe, expect, it, vi } from 'vitest';
import { lookupMessage, setInterfaceLanguage } from '../../i18n';
import { createMemoryFolderIO, initializePrivateFolder, type FolderIO } from '../../trust';
import { showChoiceModal } from '../choice-modal/choice-modal';
import { lifecycleFixture, settle } from '../lifecycle/lifecycle-fixture';
import type { ShellHost } from '../lifecycle/host-members';
import type { PanelOpeners, SourceSafetyView } from '../menu';
import { closeDocumentPanels } from '../panels';
import { installSourceSafety } from './source-safety';

const hex = async (text: string) =>
  Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))), (byte) => byte.toString(16).padStart(2, '0')).join('');

const PATH = '/notes/plan.md';

/** A desktop document with local history, a fake Git and a private folder, and the panel's opener. */
async function setup({ path = PATH as string | null, text = 'v2\n', restoredVersionAs = 'id' as 'id' | 'object' } = {}) {
  let collaborating = false;
  const fixture = lifecycleFixture({ hooks: { closeDocumentPanels, collaborationActive: () => collaborating } });
  if (path) {
    fixture.files.set(path, { content: text, modified: 1 });
    await fixture.lifecycle.openDocument(path);
  }
  const first = { id: 'v-1', createdMs: Date.UTC(2026, 0, 2, 9, 30), bytes: 3, sha256: await hex('v1\n') };
  const history = new Map([[first.id, { summary: first, contents: 'v1\n' }]]);
  const host = {
    documentContentHash: vi.fn(async (file: string) => hex(fixture.files.get(file)!.content)),
    listDocumentVersions: vi.fn(async () => [...history.values()].map((version) => version.summary)),
    readDocumentVersion: vi.fn(async (_file: string, id: string) => history.get(id)!),
    restoreDocumentVersion: vi.fn(async (file: string, id: string) => {
      fixture.writeOutside(file, history.get(id)!.contents);
      return { restoredVersion: restoredVersionAs === 'id' ? id : { ...history.get(id)!.summary }, currentSha256: '' };
    }),
    gitFileAwareness: vi.fn(async () => ({ gitAvailable: true, repository: false })),
    gitFileHistory: vi.fn(async () => ({ commits: [] })),
    choosePrivateSyncFolder: vi.fn(async (): Promise<FolderIO | null> => null),
  };
  const openers: Partial<PanelOpeners> = {};
  const loads = vi.spyOn(fixture.lifecycle, 'loadHistoryVersion');
  installSourceSafety({
    host: host as unknown as ShellHost,
    lifecycle: fixture.lifecycle,
    hooks: { collaborationActive: () => collaborating },
    register: (added) => Object.assign(openers, added),
    flash: (message) => fixture.flashes.push(message),
  });
  return {
    ...fixture,
    api: host,
    first,
    loads,
    open: (view: SourceSafetyView) => openers.openSourceSafety!(view),
    collaborate: (on: boolean) => (collaborating = on),
  };
}

const status = () => document.getElementById('st-status')?.textContent ?? '';
const panels = () => document.querySelectorAll('.st-backdrop');
const buttonFor = (key: string, values?: Record<string, unknown>) =>
  [...document.querySelectorAll<HTMLButtonElement>('.st-dialog button')].find((button) => button.textContent === lookupMessage(key, values));
const click = (key: string) => {
  const button = buttonFor(key);
  if (!button || button.disabled) throw new Error(`no enabled button ${key}`);
  button.click();
};
// Key derivation and hashing take their time on a busy machine.
const WAIT = { timeout: 20_000 };
const shows = (key: string, values?: Record<string, unknown>) => vi.waitFor(() => expect(status()).toBe(lookupMessage(key, values)), WAIT);
const press = (target: Element | Document, key: string) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

/** Opens the history tab and reads the first version. */
async function compare(env: Awaited<ReturnType<typeof setup>>) {
  await env.open('history');
  await vi.waitFor(() => click('trust.readCompare'), WAIT);
  await shows('trust.versionRead');
}

afterEach(() => {
  document.body.replaceChildren();
});

describe('opening the source-safety panel', () => {
  it('opens one panel on the tab each action names, even for two quick openings', async () => {
    const env = await setup();
    await Promise.all([env.open('git'), env.open('git')]);
    expect(panels()).toHaveLength(1);
    expect(document.getElementById('st-tab-git')?.getAttribute('aria-selected')).toBe('true');
    await shows('trust.gitRead');
    for (const view of ['private', 'history'] as const) {
      await env.open(view);
      expect(document.getElementById(`st-tab-${view}`)?.getAttribute('aria-selected')).toBe('true');
    }
    expect(panels()).toHaveLength(1);
    await shows('trust.versionCount', { count: 1 });
  });

  it('asks an untitled document to be saved for history and Git, but offers the private tab', async () => {
    const env = await setup({ path: null });
    for (const view of ['history', 'git'] as const) {
      await env.open(view);
      await shows('trust.saveFirst');
    }
    expect(env.api.listDocumentVersions).not.toHaveBeenCalled();
    env.api.choosePrivateSyncFolder.mockResolvedValueOnce(createMemoryFolderIO());
    await env.open('private');
    click('trust.chooseFolder');
    await shows('trust.folderReadyCreate');
    expect(document.querySelector<HTMLInputElement>('#st-document-name')?.value).toBe(`${lookupMessage('document.untitled')}.md`);
  });

  it('follows each language change, also those made while it was closed', async () => {
    const env = await setup();
    const texts = () => ['#st-title', '.st-eyebrow', '#st-tab-history', '#st-tab-private'].map((selector) => document.querySelector(selector)?.textContent);
    const expected = () => [lookupMessage('trust.sourceSafety'), lookupMessage('trust.safeguards'), lookupMessage('trust.versionHistory'), lookupMessage('trust.privateSync')];
    try {
      await env.open('history');
      const english = texts();
      press(document, 'Escape');
      expect(panels()).toHaveLength(0);
      for (const locale of ['de', 'zh-TW']) {
        await setInterfaceLanguage(locale);
        await env.open('history');
        expect(texts()).toEqual(expected());
        expect(texts()).not.toEqual(english);
        press(document, 'Escape');
      }
      await env.open('git');
      await setInterfaceLanguage('fr');
      expect(texts()).toEqual(expected());
    } finally {
      await setInterfaceLanguage('en');
    }
  });

  it('closes when another document loads', async () => {
    const env = await setup();
    await env.open('history');
    expect(panels()).toHaveLength(1);
    await env.lifecycle.newDocument();
    expect(panels()).toHaveLength(0);
  });
});

describe('reading and restoring a version', () => {
  it.each(['id', 'object'] as const)('restores a version named by %s and hands the previewed summary on', async (restoredVersionAs) => {
    const env = await setup({ restoredVersionAs });
    await compare(env);
    click('trust.restoreVersion');
    click('trust.confirmRestore');
    await shows('trust.versionRestored');
    expect(env.api.restoreDocumentVersion).toHaveBeenCalledWith(PATH, 'v-1', await hex('v2\n'));
    expect(env.loads.mock.calls[0][1]).toMatchObject({ source: 'history', persisted: true, summary: env.first });
    expect(env.editor.text).toBe('v1\n');
    expect(env.lifecycle.state).toMatchObject({ savedMarkdown: 'v1\n', dirty: false, authorshipLedger: null });
  });

  it('refuses the restore when the file changed after the preview, before any restore call', async () => {
    const env = await setup();
    await compare(env);
    env.writeOutside(PATH, 'changed elsewhere\n');
    click('trust.restoreVersion');
    click('trust.confirmRestore');
    await shows('trust.fileChanged');
    expect(env.api.restoreDocumentVersion).not.toHaveBeenCalled();
  });

  it('keeps typing done during a restore: the restored file becomes the baseline and the document stays dirty', async () => {
    const env = await setup();
    await compare(env);
    env.api.restoreDocumentVersion.mockImplementationOnce(async (file: string) => {
      env.type('v2 and newer work\n');
      env.writeOutside(file, 'v1\n');
      return { restoredVersion: 'v-1', currentSha256: '' };
    });
    click('trust.restoreVersion');
    click('trust.confirmRestore');
    await shows('trust.operationFailed', { detail: 'workflow.restoredKeptEdits' });
    expect(env.editor.text).toBe('v2 and newer work\n');
    expect(env.lifecycle.state).toMatchObject({ savedMarkdown: 'v1\n', dirty: true });
    expect(env.lifecycle.state.diskVersion).toEqual({ modified: env.files.get(PATH)!.modified, size: 3 });
  });

  it('with unsaved edits disables the restore and asks before loading the version', async () => {
    const env = await setup();
    env.type('unsaved\n');
    env.host.confirmDiscard.mockImplementation(() => showChoiceModal({ message: 'Unsaved changes' }));
    await compare(env);
    expect(buttonFor('trust.restoreVersion')?.disabled).toBe(true);
    expect(document.querySelector('.st-warning')?.textContent).toBe(lookupMessage('trust.unsavedRestoreHelp'));

    // Escape answers the question; the panel stays open and the edits stay.
    click('trust.loadUnsaved');
    await vi.waitFor(() => expect(document.querySelector('#modal-overlay:not([hidden])')).not.toBeNull(), WAIT);
    press(document.activeElement ?? document, 'Escape');
    await vi.waitFor(() => expect(env.loads).toHaveBeenCalledTimes(1), WAIT);
    await vi.waitFor(() => expect(buttonFor('trust.loadUnsaved')?.disabled).toBe(false), WAIT);
    expect(panels()).toHaveLength(1);
    expect(env.editor.text).toBe('unsaved\n');
    await expect(env.loads.mock.results[0].value).resolves.toBe(false);

    // Don't Save gives the edits up: the version stands in the editor, unsaved.
    env.host.confirmDiscard.mockResolvedValueOnce('discard');
    click('trust.loadUnsaved');
    await shows('trust.versionLoaded');
    expect(env.editor.text).toBe('v1\n');
    expect(env.lifecycle.state).toMatchObject({ savedMarkdown: 'v2\n', dirty: true });
  });

  it('refuses loading and restoring while a collaboration runs', async () => {
    const env = await setup();
    await compare(env);
    env.collaborate(true);
    click('trust.loadUnsaved');
    await shows('trust.operationFailed', { detail: 'workflow.stopCollaborationReplace' });
    click('trust.restoreVersion');
    click('trust.confirmRestore');
    await shows('trust.operationFailed', { detail: lookupMessage('workflow.stopCollaborationRestore') });
    expect(env.files.get(PATH)!.content).toBe('v2\n');
  });
});

describe('a document changed while it was read', () => {
  it('Read & compare says so and offers to run again, which compares the current text', async () => {
    const env = await setup();
    await env.open('history');
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    const read = env.api.readDocumentVersion.getMockImplementation()!;
    env.api.readDocumentVersion.mockImplementationOnce(async (file: string, id: string) => {
      await held;
      return read(file, id);
    });
    await vi.waitFor(() => click('trust.readCompare'), WAIT);
    await shows('trust.readingVersion');
    env.type('typed meanwhile\n');
    release();
    await shows('trust.changedMeanwhile');
    click('trust.runAgain');
    await shows('trust.versionRead');
  });
});

describe('the private folder tab', () => {
  async function unlockedFolder(env: Awaited<ReturnType<typeof setup>>, io: FolderIO) {
    env.api.choosePrivateSyncFolder.mockResolvedValue(io);
    await env.open('private');
    click('trust.chooseFolder');
    await shows('trust.folderReadyUnlock');
    document.querySelector<HTMLInputElement>('#st-passphrase')!.value = 'a passphrase of twenty';
    document.querySelector('form')!.requestSubmit();
    await shows('trust.unlocked');
  }

  /** Opens the private tab on a new, empty folder; answers its two passphrase fields. */
  async function newFolderForm() {
    const env = await setup();
    env.api.choosePrivateSyncFolder.mockResolvedValue(createMemoryFolderIO());
    await env.open('private');
    click('trust.chooseFolder');
    await shows('trust.folderReadyCreate');
    return document.querySelectorAll<HTMLInputElement>('input[type=password]');
  }

  it('refuses a 15-character passphrase and empties both fields', async () => {
    const [passphrase, confirmation] = await newFolderForm();
    passphrase.value = confirmation.value = 'fifteen chars!!';
    document.querySelector('form')!.requestSubmit();
    await shows('trust.passphraseMinimum', { count: 16 });
    expect([passphrase.value, confirmation.value]).toEqual(['', '']);
  });

  it('a blank document name says what is missing and keeps both passphrases typed', async () => {
    const [passphrase, confirmation] = await newFolderForm();
    passphrase.value = confirmation.value = 'a passphrase of twenty';
    document.querySelector<HTMLInputElement>('#st-document-name')!.value = '   ';
    document.querySelector('form')!.requestSubmit();
    await shows('trust.nameMissing');
    expect([passphrase.value, confirmation.value]).toEqual(['a passphrase of twenty', 'a passphrase of twenty']);
    expect(document.activeElement?.id).toBe('st-document-name');
  });

  it('loads a resolution after a Save gives the untitled document its path', async () => {
    const env = await setup({ path: null });
    env.type('draft\n');
    const io = createMemoryFolderIO();
    const session = await initializePrivateFolder({ io, password: 'a passphrase of twenty', iterations: 200_000 });
    await session.writeDocument(`${lookupMessage('document.untitled')}.md`, 'stored copy\n');
    await unlockedFolder(env, io);
    click('trust.checkNow');
    await shows('trust.differencesReady');
    document.querySelector<HTMLTextAreaElement>('#st-resolution')!.value = 'chosen text\n';
    env.host.confirmDiscard.mockResolvedValueOnce('save');
    env.host.saveAsDialog.mockResolvedValueOnce('/notes/draft.md');
    click('trust.loadResolution');
    await shows('trust.resolutionLoaded');
    expect(env.files.get('/notes/draft.md')?.content).toBe('draft\n');
    expect(env.editor.text).toBe('chosen text\n');
    expect(env.lifecycle.state).toMatchObject({ path: '/notes/draft.md', savedMarkdown: 'draft\n', dirty: true });
  });

  it('stores the editor copy again over a copy deleted in the folder', async () => {
    const env = await setup({ text: 'kept\n' });
    const io = createMemoryFolderIO();
    const session = await initializePrivateFolder({ io, password: 'a passphrase of twenty', iterations: 200_000 });
    const { revision } = await session.writeDocument('plan.md', 'old\n');
    await session.deleteDocument('plan.md', { baseRevision: revision });
    await unlockedFolder(env, io);
    click('trust.checkNow');
    await shows('trust.noCopy');
    click('trust.storeCopy');
    await shows('trust.copiesMatch');
    expect((await session.readDocument('plan.md'))?.content).toBe('kept\n');
  });

  // A text area reads CR LF as LF; the resolution keeps the document's own line breaks.
  it.each([
    { action: 'store', typed: null, stored: 'a\r\nnew\r\n', editor: 'a\r\nnew\r\n' },
    { action: 'load', typed: 'a\nchosen\n', stored: 'a\r\nold\r\n', editor: 'a\r\nchosen\r\n' },
  ])('a $action of a resolution of a CR LF document keeps its CR LF line breaks', async ({ action, typed, stored, editor }) => {
    const env = await setup({ text: 'a\r\nnew\r\n' });
    const io = createMemoryFolderIO();
    const session = await initializePrivateFolder({ io, password: 'a passphrase of twenty', iterations: 200_000 });
    await session.writeDocument('plan.md', 'a\r\nold\r\n');
    await unlockedFolder(env, io);
    click('trust.checkNow');
    await shows('trust.differencesReady');
    if (typed !== null) document.querySelector<HTMLTextAreaElement>('#st-resolution')!.value = typed;
    click(action === 'store' ? 'trust.storeResolution' : 'trust.loadResolution');
    await shows(action === 'store' ? 'trust.copiesMatch' : 'trust.resolutionLoaded');
    expect((await session.readDocument('plan.md'))?.content).toBe(stored);
    expect(env.editor.text).toBe(editor);
  });

  it('shows nothing from a decryption that finishes after Escape closed the panel', async () => {
    const env = await setup();
    const io = createMemoryFolderIO();
    await initializePrivateFolder({ io, password: 'a passphrase of twenty', iterations: 200_000 });
    let finish!: () => void;
    const held = new Promise<void>((resolve) => (finish = resolve));
    const slowList = io.list;
    await unlockedFolder(env, { ...io, list: async (prefix) => (await held, slowList(prefix)) });
    click('trust.checkNow');
    await shows('trust.decrypting');
    const flashed = env.flashes.length;
    press(document.querySelector('.st-dialog')!, 'Escape');
    expect(panels()).toHaveLength(0);
    finish();
    await settle(50);
    expect(env.flashes.slice(flashed)).toEqual([]);
    await env.open('private');
    await shows('trust.idle');
  });
});
