// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPublishingPanel, type PublishingPanel, type PublishingPanelOptions } from './publishing-panel';
import type { PublishingApi } from './panel-api';

let panel: PublishingPanel | null = null;
afterEach(() => {
  panel?.destroy();
  panel = null;
});

const DOCUMENT = {
  markdown: '# Notes\n\nText.\n',
  title: 'Notes',
  sourceName: 'notes.md',
  sourcePath: '/home/u/notes.md',
  assets: [],
  assetDirectories: ['/home/u'],
  bibliography: '',
  bibliographyPath: null,
};

const SYSTEM_ENGINE = { available: true, version: 'pandoc 3.1.9', managed: false, canInstall: true, installing: false };

function pandocApi(overrides: Partial<PublishingApi> = {}): PublishingApi {
  return {
    detectPandoc: vi.fn(async () => SYSTEM_ENGINE),
    chooseFiles: vi.fn(async (options: { suggestedName?: string }) => `/home/u/out/${options.suggestedName}`),
    executePandoc: vi.fn(async () => ({ ok: true, outputPath: '/home/u/out/notes.docx' })),
    cancelPandocExport: vi.fn(async () => true),
    ...overrides,
  };
}

async function openPanel(options: Partial<PublishingPanelOptions> = {}) {
  panel = await createPublishingPanel({ getDocument: () => DOCUMENT, htmlExporter: vi.fn(async () => ({ ok: true })), ...options });
  await panel.open();
  return panel;
}

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T & HTMLElement>(selector)!;
const status = () => $('.publishing-status').textContent;
const tone = () => $('.publishing-status').dataset.tone;
const final = () => $<HTMLButtonElement>('.publishing-final');
const input = (name: string) => $<HTMLInputElement>(`[name="${name}"]`);
const click = (selector: string) => $(selector).click();

async function selectTarget(id: string) {
  click(`[data-target="${id}"]`);
  if (['docx', 'epub', 'latex', 'odt'].includes(id)) await vi.waitFor(() => expect($('.publishing-engine-source').textContent).not.toBe('Checking…'));
}

describe('publishing panel: targets', () => {
  it('without callbacks offers nothing and says so', async () => {
    await openPanel({ htmlExporter: undefined });
    expect(final().disabled).toBe(true);
    expect(status()).toBe('No publishing destination is configured for this installation.');
    expect(tone()).toBe('error');
    const word = $<HTMLButtonElement>('[data-target="docx"]');
    expect(word.disabled).toBe(true);
    expect(word.textContent).toBe('WordUnavailable');
    expect(word.title).toBe('Word is unavailable on this device');
    expect($('[data-target="html"]').title).toBe('Portable HTML is unavailable on this device');
    expect($('[data-target="site"]').title).toBe('Static publishing needs a bundle saver and Markdown renderer');
    expect($('[data-target="pennafold"]').title).toBe('Pennafold is not configured');
  });

  it('opens once, shows the source name and refuses to open after destroy', async () => {
    const getDocument = vi.fn(() => DOCUMENT);
    const created = await createPublishingPanel({ getDocument, htmlExporter: vi.fn() });
    panel = created;
    await Promise.all([created.open(), created.open()]);
    expect(document.querySelectorAll('#publishing-panel')).toHaveLength(1);
    expect(getDocument).toHaveBeenCalledTimes(1);
    expect($('.publishing-subtitle').textContent).toBe('notes.md');
    expect(document.activeElement).toBe($('[data-target="html"]'));
    created.destroy();
    expect(document.querySelector('#publishing-panel')).toBeNull();
    await expect(created.open()).rejects.toThrow('Publishing panel has been destroyed');
  });

  it('checks the engine for a Pandoc format and shows the system engine', async () => {
    await openPanel({ api: pandocApi() });
    await selectTarget('docx');
    expect($('.publishing-engine-source').textContent).toBe('System · ready');
    expect($('.publishing-engine-message').textContent).toBe('pandoc 3.1.9 was found on this device. The app-managed engine is recommended for predictable exports.');
    expect(status()).toBe('Local export is ready.');
    expect(final().textContent).toBe('Export Word');
    expect(input('name').value).toBe('Word export');
  });
});

describe('publishing panel: an engine that cannot be used', () => {
  it('names a Pandoc older than 3 with the install button, and "Check again" finds one installed meanwhile', async () => {
    const detectPandoc = vi.fn(async (): Promise<unknown> => ({ available: false, canInstall: true, outdatedVersion: '2.17' }));
    await openPanel({ api: pandocApi({ detectPandoc, installExportEngine: vi.fn() }) });
    await selectTarget('docx');
    expect($('.publishing-engine-source').textContent).toBe('Pandoc 2.17 found · version 3 or newer is needed');
    expect($('[data-action="install-engine"]').hidden).toBe(false);
    expect($('[data-action="install-engine"]').textContent).toBe('Install export engine');
    detectPandoc.mockResolvedValue(SYSTEM_ENGINE);
    click('[data-action="check-engine"]');
    await vi.waitFor(() => expect($('.publishing-engine-source').textContent).toBe('System · ready'));
    expect($('[data-action="check-engine"]').hidden).toBe(true);
  });

  it('words an install without a network in the headline and keeps the raw error in the details', async () => {
    const raw = "Could not check Pandoc's official release: error sending request for url (https://example.invalid/latest): Could not resolve host";
    const installExportEngine = vi.fn(async () => ({ outcome: 'paused', reason: 'offline', message: raw }));
    await openPanel({ api: pandocApi({ detectPandoc: vi.fn(async () => ({ available: false, canInstall: true })), installExportEngine }) });
    await selectTarget('docx');
    expect($('.publishing-status-detail').hidden).toBe(true);
    click('[data-action="install-engine"]');
    await vi.waitFor(() =>
      expect(status()).toBe('No connection to the release server. Connect to the internet and try again, or install Pandoc 3 yourself and press Check again.'),
    );
    expect($('.publishing-status-detail').textContent).toBe(raw);
    expect($('.publishing-status-detail').hidden).toBe(false);
    await vi.waitFor(() => expect($('[data-action="check-engine"]').hidden).toBe(false));
  });
});

describe('publishing panel: citations', () => {
  it('switches citations off without a bibliography and on when one is chosen for a Pandoc format', async () => {
    const api = pandocApi({ chooseFiles: vi.fn(async () => ['/home/u/refs.bib']) });
    await openPanel({ api });
    expect(input('includeCitations').disabled).toBe(true);
    expect(input('includeCitations').checked).toBe(false);
    await selectTarget('docx');
    click('[data-action="choose-bibliographyPath"]');
    await vi.waitFor(() => expect(input('bibliographyPath').value).toBe('/home/u/refs.bib'));
    expect(api.chooseFiles).toHaveBeenCalledWith({ mode: 'open', purpose: 'bibliographyPath', accept: ['.bib', '.json'], multiple: false });
    expect(input('includeCitations').disabled).toBe(false);
    expect(input('includeCitations').checked).toBe(true);
  });
});

describe('publishing panel: exports', () => {
  it('plans the Pandoc run from the form and reports the saved format', async () => {
    const api = pandocApi();
    await openPanel({ api });
    await selectTarget('docx');
    input('includeToc').click();
    final().click();
    await vi.waitFor(() => expect(status()).toBe('DOCX saved.'));
    expect(tone()).toBe('success');
    expect(api.chooseFiles).toHaveBeenLastCalledWith({ mode: 'save', purpose: 'export', format: 'docx', suggestedName: 'notes.docx' });
    const call = vi.mocked(api.executePandoc!).mock.calls[0][0];
    expect(call.request).toMatchObject({ executable: 'pandoc', format: 'docx', outputPath: '/home/u/out/notes.docx' });
    expect((call.request as { args: string[] }).args).toEqual([
      '/home/u/notes.md', '--from', 'gfm', '--to', 'docx', '--output', '/home/u/out/notes.docx', '--standalone', '--toc', '--resource-path', '/home/u',
    ]);
    expect(final().textContent).toBe('Export Word');
    expect(final().disabled).toBe(false);
  });

  it('hands Pandoc each callout as a quote titled in bold', async () => {
    const api = pandocApi();
    await openPanel({ api, getDocument: () => ({ ...DOCUMENT, markdown: '# Notes\n\n> [!warning] Low tide\n> Boats wait.\n' }) });
    await selectTarget('epub');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('EPUB saved.'));
    expect(vi.mocked(api.executePandoc!).mock.calls[0][0].document.markdown).toBe('# Notes\n\n> **Low tide**\n>\n> Boats wait.\n');
  });

  it('hands Pandoc wiki embeds as Markdown pictures, and links to other notes as their text', async () => {
    const api = pandocApi();
    await openPanel({ api, getDocument: () => ({ ...DOCUMENT, markdown: 'A ![[pic.png|200]] and ![[Other]]\n' }) });
    await selectTarget('docx');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('DOCX saved.'));
    expect(vi.mocked(api.executePandoc!).mock.calls[0][0].document.markdown).toBe('A ![pic.png](pic.png) and Other\n');
  });

  it('sends rendered diagrams as generated assets, and refuses an export it cannot draw', async () => {
    const withDiagram = { ...DOCUMENT, markdown: 'Before\n\n  ~~~ Mermaid \ngraph TD; A-->B\n~~~\n' };
    const rendered = { markdown: '![Diagram](brindlemar-export-diagrams/diagram-1.svg)\n', assets: [{ name: 'diagram-1.svg', content: '<svg/>' }] };
    const api = pandocApi({ renderPandocDiagrams: vi.fn(async () => rendered) });
    await openPanel({ api, getDocument: () => withDiagram });
    await selectTarget('odt');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('ODT saved.'));
    expect(api.renderPandocDiagrams).toHaveBeenCalledWith({ markdown: withDiagram.markdown, sourceName: 'notes.md' });
    const call = vi.mocked(api.executePandoc!).mock.calls[0][0];
    expect(call.document.markdown).toBe(rendered.markdown);
    expect(call.generatedAssets).toEqual(rendered.assets);

    panel!.destroy();
    const bare = pandocApi();
    await openPanel({ api: bare, getDocument: () => withDiagram });
    await selectTarget('odt');
    final().click();
    await vi.waitFor(() => expect(status()).toBe('A diagram renderer is required for this export.'));
    expect(bare.executePandoc).not.toHaveBeenCalled();
  });

  it.each([
    ['a closed save chooser', { chooseFiles: vi.fn(async () => null) }, 'Cancelled. Nothing was written.', 'neutral'],
    ['no engine that can be installed', { detectPandoc: vi.fn(async () => ({ available: false, canInstall: true })) }, 'Install the local export engine above, then choose Export again.', 'error'],
    ['no engine and no automatic setup', { detectPandoc: vi.fn(async () => ({ available: false, canInstall: false })) }, 'Automatic setup is unavailable on this device. Use the official install page shown above.', 'error'],
    ['files the run left out', { executePandoc: vi.fn(async () => ({ ok: true, notEmbedded: ['/home/u/.ssh/id_rsa', '../cover.png'] })) }, 'DOCX saved. Not embedded, outside the workspace: /home/u/.ssh/id_rsa, ../cover.png', 'success'],
    ['a refused run', { executePandoc: vi.fn(async () => ({ ok: false, message: 'Pandoc output must end in .docx' })) }, 'Pandoc output must end in .docx', 'error'],
    ['a run that throws', { executePandoc: vi.fn(async () => { throw new Error('Pandoc request is invalid'); }) }, 'Pandoc request is invalid', 'error'],
  ])('reports %s', async (_, overrides, text, expectedTone) => {
    await openPanel({ api: pandocApi(overrides as Partial<PublishingApi>) });
    await selectTarget('docx');
    final().click();
    await vi.waitFor(() => expect(status()).toBe(text));
    expect(tone()).toBe(expectedTone);
  });

  it('cancels a running export from the final button, and by closing the dialog', async () => {
    let finish: (value: unknown) => void = () => undefined;
    const api = pandocApi({ executePandoc: vi.fn(() => new Promise((resolve) => (finish = resolve))) });
    await openPanel({ api });
    await selectTarget('docx');
    final().click();
    await vi.waitFor(() => expect(api.executePandoc).toHaveBeenCalled());
    expect(final().textContent).toBe('Cancel export');
    expect($<HTMLButtonElement>('[data-target="html"]').disabled).toBe(true);
    final().click();
    await vi.waitFor(() => expect(api.cancelPandocExport).toHaveBeenCalledTimes(1));
    expect(status()).toBe('Cancelling export…');
    finish({ cancelled: true });
    await vi.waitFor(() => expect(status()).toBe('Cancelled. Nothing was written.'));

    final().click();
    await vi.waitFor(() => expect(api.executePandoc).toHaveBeenCalledTimes(2));
    panel!.close();
    expect(api.cancelPandocExport).toHaveBeenCalledTimes(2);
    expect(document.querySelector('#publishing-panel')).toBeNull();
    finish({ ok: true });
  });

  it('hands the HTML exporter the document, the profile and the abort signal', async () => {
    const htmlExporter = vi.fn(async (_request: unknown) => ({ ok: true }));
    await openPanel({ htmlExporter });
    input('includeToc').click();
    final().click();
    await vi.waitFor(() => expect(status()).toBe('Portable HTML saved.'));
    const request = htmlExporter.mock.calls[0][0] as Record<string, unknown>;
    expect(request).toMatchObject({ document: { sourceName: 'notes.md' }, includeCitations: false, renderDiagrams: true, profile: { format: 'html', html: { includeToc: true } } });
    expect(request.signal).toBeInstanceOf(AbortSignal);
  });
});

describe('publishing panel: profiles', () => {
  it('replaces a saved draft, and gives a taken id a suffix after New', async () => {
    const saveProfiles = vi.fn(async (_text: string) => undefined);
    const created = await openPanel({ api: { loadProfiles: () => null, saveProfiles } });
    input('name').value = 'Handout';
    click('[data-action="save-profile"]');
    await vi.waitFor(() => expect(status()).toBe('Saved profile “Handout”.'));
    click('[data-action="save-profile"]');
    await vi.waitFor(() => expect(saveProfiles).toHaveBeenCalledTimes(2));
    expect(created.getProfiles().map((profile) => profile.id)).toEqual(['handout']);
    click('[data-action="new-profile"]');
    input('name').value = 'Handout';
    click('[data-action="save-profile"]');
    await vi.waitFor(() => expect(saveProfiles).toHaveBeenCalledTimes(3));
    expect(created.getProfiles().map((profile) => profile.id).sort()).toEqual(['handout', 'handout-2']);
    expect(JSON.parse(saveProfiles.mock.calls[2][0]).profiles.map((profile: { id: string }) => profile.id)).toEqual(['handout', 'handout-2']);
    expect([...$<HTMLSelectElement>('[name="profile"]').options].map((option) => option.textContent)).toEqual(['Custom settings', 'Handout', 'Handout']);

    click('[data-action="delete-profile"]');
    await vi.waitFor(() => expect(status()).toBe('Profile deleted.'));
    expect(created.getProfiles().map((profile) => profile.id)).toEqual(['handout']);
  });

  it('loads a chosen profile into the form, only among profiles of its format', async () => {
    const stored = JSON.stringify({
      version: 1,
      profiles: [
        { id: 'print', name: 'Print', format: 'pdf', pdf: { pageSize: 'Letter', marginsMm: { top: 30, right: 30, bottom: 30, left: 30 } } },
        { id: 'web', name: 'Web', format: 'html', html: { theme: 'paper', includeToc: true } },
      ],
    });
    await openPanel({ api: { loadProfiles: () => stored, saveProfiles: vi.fn() }, pdfExporter: vi.fn() });
    const select = $<HTMLSelectElement>('[name="profile"]');
    expect([...select.options].map((option) => option.value)).toEqual(['', 'web']);
    select.value = 'web';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(input('theme').value).toBe('paper');
    expect(input('includeToc').checked).toBe(true);
    await selectTarget('pdf');
    select.value = 'print';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(input('pageSize').value).toBe('Letter');
    expect(input('margin').value).toBe('30');
  });

  it.each([
    ['text that is not JSON', '{"version":1,', 'Saved export profiles are not valid JSON'],
    ['a newer version', '{"version":2,"profiles":[]}', 'Unsupported export profile data'],
  ])('keeps unreadable stored profiles (%s) until they are reset', async (_, stored, detail) => {
    const settings = { exportProfiles: stored as string };
    const saveProfiles = vi.fn(async (text: string) => void (settings.exportProfiles = text));
    const confirm = vi.fn(async () => false);
    await openPanel({ api: { loadProfiles: () => settings.exportProfiles, saveProfiles }, confirm });
    const unreadable = `Saved profiles could not be read: ${detail}. They are kept unchanged.`;
    expect(status()).toBe(unreadable);
    for (const action of ['save-profile', 'delete-profile']) {
      $<HTMLButtonElement>(`[data-action="${action}"]`).disabled = false;
      click(`[data-action="${action}"]`);
      expect(status()).toBe(unreadable);
    }
    expect(saveProfiles).not.toHaveBeenCalled();

    const reset = $<HTMLButtonElement>('[data-action="reset-profiles"]');
    expect(reset.hidden).toBe(false);
    reset.click();
    await vi.waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
    expect(confirm).toHaveBeenCalledWith({
      message: 'Replace the unreadable saved profiles with an empty list? They cannot be recovered.',
      confirm: 'Reset saved profiles…',
    });
    expect(settings.exportProfiles).toBe(stored);

    confirm.mockResolvedValueOnce(true);
    reset.click();
    await vi.waitFor(() => expect(settings.exportProfiles).toBe('{"profiles":[],"version":1}'));
    expect(reset.hidden).toBe(true);
    input('name').value = 'Handout';
    click('[data-action="save-profile"]');
    await vi.waitFor(() => expect(status()).toBe('Saved profile “Handout”.'));
  });
});

describe('publishing panel: engine setup', () => {
  it('shows setup progress: an indeterminate bar for an unknown total, Cancel setup when it cannot resume', async () => {
    let listener: (payload: unknown) => void = () => undefined;
    const unsubscribe = vi.fn();
    const api = pandocApi({
      detectPandoc: vi.fn(async () => ({ available: false, canInstall: true })),
      onExportEngineProgress: vi.fn((callback: (payload: unknown) => void) => ((listener = callback), unsubscribe)),
      cancelExportEngineInstall: vi.fn(),
      installExportEngine: vi.fn(),
    });
    await openPanel({ api });
    await selectTarget('epub');
    expect($('[data-action="install-engine"]').hidden).toBe(false);
    const progress = $<HTMLProgressElement>('.publishing-engine progress');
    listener({ phase: 'download', status: 'downloading', completed: 5, total: 0, canCancel: true, canResume: false });
    expect(progress.hidden).toBe(false);
    expect(progress.hasAttribute('value')).toBe(false);
    expect($('.publishing-engine-message').textContent).toBe('Downloading the official export engine…');
    expect($('[data-action="pause-engine"]').textContent).toBe('Cancel setup');
    expect($('[data-action="install-engine"]').hidden).toBe(true);
    expect(final().disabled).toBe(true);
    listener({ phase: 'verify', status: 'verifying', completed: 150, total: 100, canCancel: true, canResume: true });
    expect(progress.value).toBe(100);
    expect($('[data-action="pause-engine"]').textContent).toBe('Pause setup');
    panel!.close();
    expect(unsubscribe).toHaveBeenCalled();
  });

  it.each([
    ['installed, engine found', { outcome: 'installed' }, true, 'Export engine ready.'],
    ['installed, no engine', { outcome: 'installed' }, false, 'The operation failed: Setup did not complete.'],
    ['cancelled', { outcome: 'cancelled' }, false, 'Setup paused. Choose Install to continue.'],
    ['fallback beside a system engine', { outcome: 'fallback', message: 'The download could not be verified.' }, true, 'The operation failed: The download could not be verified.'],
    ['refused', { outcome: 'refused', message: 'Export-engine setup is already running.' }, true, 'The operation failed: Export-engine setup is already running.'],
    ['failed without a message', { outcome: 'failed' }, false, 'The operation failed: Setup did not complete.'],
  ])('reports the install outcome: %s', async (_, outcome, availableAfter, text) => {
    let installed = false;
    const api = pandocApi({
      detectPandoc: vi.fn(async () => (installed ? { ...SYSTEM_ENGINE, available: availableAfter } : { available: false, canInstall: true })),
      installExportEngine: vi.fn(async () => ((installed = true), outcome)),
    });
    await openPanel({ api });
    await selectTarget('latex');
    click('[data-action="install-engine"]');
    await vi.waitFor(() => expect(status()).toBe(text));
    await vi.waitFor(() => expect(final().disabled).toBe(false));
    expect($('.publishing-engine-source').textContent).toBe(availableAfter ? 'System · ready' : 'Not installed');
  });
});
