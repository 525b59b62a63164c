import { beforeAll, describe, expect, it, vi } from 'vitest';
import { lookupMessage } from '../../../i18n';
import { loadPublishingMessages } from '../../../publishing/publishing-catalog';
import { createDesktopDialogs } from './dialogs';

/** A fake shell: dialog answers in order, a set of existing paths, every call recorded. */
function fakeShell(answers: unknown[], existing: string[] = [], failures: Record<string, string> = {}, documentFolder: string | null = null) {
  const calls: unknown[][] = [];
  const paths = new Set(existing);
  const invoke = vi.fn(async (command: string, args?: unknown, options?: { headers?: Record<string, string> }) => {
    const body = ArrayBuffer.isView(args) ? new TextDecoder().decode(args) : args;
    calls.push(options ? [command, options.headers, body] : [command, args]);
    if (failures[command]) throw failures[command];
    if (command.startsWith('plugin:dialog|')) {
      const answer = answers.shift() ?? null;
      return typeof answer === 'function' ? answer() : answer;
    }
    if (command === 'plugin:fs|exists') return paths.has((args as { path: string }).path);
    if (command === 'plugin:fs|read_text_file') return `text of ${(args as { path: string }).path}`;
    return null;
  });
  const members = createDesktopDialogs({
    transport: { invoke },
    rememberFolder: vi.fn(),
    loadPublishingMessages,
    documentFolder: () => documentFolder,
    lastSaveFolder: async () => null,
    rememberSaveFolder: vi.fn(),
  });
  return { calls, members };
}

const site = { suggestedName: 'Trip', bundle: { files: [{ path: 'index.html', content: '<h1>Hi</h1>' }, { path: 'img/a.png', content: new Uint8Array([104, 105]) }] } };

beforeAll(() => loadPublishingMessages());

describe('choosing publishing files on the desktop', () => {
  it('asks where to save an export, by the format when no extension is given', async () => {
    const { calls, members } = fakeShell(['/out/Report.tex', null]);
    expect(await members.choosePublishingFiles({ mode: 'save', suggestedName: 'Report.tex', format: 'latex' })).toBe('/out/Report.tex');
    expect(await members.choosePublishingFiles({ mode: 'save', suggestedName: 'x', accept: ['.docx', ''] })).toBeNull();
    expect(calls).toEqual([
      ['plugin:dialog|save', { defaultPath: 'Report.tex', filters: [{ name: lookupMessage('publishing.exportFileType'), extensions: ['tex'] }] }],
      ['plugin:dialog|save', { defaultPath: 'x', filters: [{ name: lookupMessage('publishing.exportFileType'), extensions: ['docx'] }] }],
    ]);
  });

  it('answers a list with the text of even one file when asked to read', async () => {
    const { calls, members } = fakeShell([['/notes/a.md'], '/notes/b.csl', null]);
    expect(await members.choosePublishingFiles({ accept: ['.md', '.markdown'], multiple: true, read: true })).toEqual([
      { path: '/notes/a.md', name: 'a.md', relativePath: 'a.md', content: 'text of /notes/a.md' },
    ]);
    expect(await members.choosePublishingFiles({ accept: ['.csl'] })).toBe('/notes/b.csl');
    expect(await members.choosePublishingFiles({ read: true })).toBeNull();
    expect(calls).toEqual([
      ['plugin:dialog|open', { multiple: true, filters: [{ name: 'Files', extensions: ['md', 'markdown'] }] }],
      ['plugin:fs|read_text_file', { path: '/notes/a.md' }],
      ['plugin:dialog|open', { multiple: false, filters: [{ name: 'Files', extensions: ['csl'] }] }],
      ['plugin:dialog|open', { multiple: false }],
    ]);
  });
});

describe('saving a site on the desktop', () => {
  it('writes the files into a new folder inside the chosen one', async () => {
    const { calls, members } = fakeShell(['/media/usb']);
    expect(await members.savePublishingBundle(site)).toEqual({ ok: true, outputPath: '/media/usb/Trip', filesWritten: 2, message: 'Saved 2 site files' });
    expect(calls).toEqual([
      ['plugin:dialog|open', { directory: true }],
      ['plugin:fs|exists', { path: '/media/usb/Trip' }],
      ['plugin:fs|mkdir', { path: '/media/usb/Trip' }],
      ['plugin:fs|write_text_file', { path: encodeURIComponent('/media/usb/Trip/index.html') }, '<h1>Hi</h1>'],
      ['plugin:fs|mkdir', { path: '/media/usb/Trip/img', recursive: true }],
      ['plugin:fs|write_file', { path: encodeURIComponent('/media/usb/Trip/img/a.png') }, 'hi'],
    ]);
  });

  it.each(['../up.html', 'a//b.html', 'a/./b.html', 'a\\..\\b.html', 'bad\u0001.html'])('refuses the path %j before any dialog', async (path) => {
    const { calls, members } = fakeShell(['/out']);
    await expect(members.savePublishingBundle({ bundle: { files: [{ path: 'ok.html', content: '' }, { path, content: '' }] } })).rejects.toThrow(
      'A publish bundle contains an unsafe path',
    );
    expect(calls).toEqual([]);
  });

  it('refuses an empty bundle and an existing site folder, writing nothing', async () => {
    const { calls, members } = fakeShell(['/out']);
    await expect(members.savePublishingBundle({ bundle: { files: [] } })).rejects.toThrow('The site bundle is empty.');
    await expect(fakeShell(['/out'], ['/out/Trip']).members.savePublishingBundle(site)).rejects.toThrow('A folder with this site name already exists.');
    const existing = fakeShell(['/out'], ['/out/Trip']);
    await existing.members.savePublishingBundle(site).catch(() => undefined);
    expect(existing.calls.map(([command]) => command)).toEqual(['plugin:dialog|open', 'plugin:fs|exists']);
    expect(calls).toEqual([]);
  });

  it('ends before creating the folder when aborted after the folder was chosen; a cancel writes nothing', async () => {
    const controller = new AbortController();
    const aborting = fakeShell([() => (controller.abort(new Error('Publishing closed')), '/out')]);
    await expect(aborting.members.savePublishingBundle({ ...site, signal: controller.signal })).rejects.toThrow('Publishing closed');
    expect(aborting.calls.map(([command]) => command)).toEqual(['plugin:dialog|open']);
    const { calls, members } = fakeShell([null]);
    expect(await members.savePublishingBundle(site)).toEqual({ cancelled: true });
    expect(calls.map(([command]) => command)).toEqual(['plugin:dialog|open']);
  });

  it('says why the shell refused a write', async () => {
    const { members } = fakeShell(['/out'], [], { 'plugin:fs|mkdir': 'failed to create folder /out/Trip: Permission denied' });
    await expect(members.savePublishingBundle(site)).rejects.toThrow(new Error('failed to create folder /out/Trip: Permission denied'));
  });

  it('saves an encrypted site as one file through the atomic write', async () => {
    const { calls, members } = fakeShell(['/out/trip.brindlemar-site', null]);
    const envelope = { version: 1, ciphertext: 'AA==' };
    expect(await members.savePublishingBundle({ kind: 'encrypted-site', suggestedName: 'trip.brindlemar-site', envelope })).toEqual({
      ok: true, outputPath: '/out/trip.brindlemar-site', message: 'Saved as trip.brindlemar-site',
    });
    expect(await members.savePublishingBundle({ kind: 'encrypted-site', envelope })).toEqual({ cancelled: true });
    expect(calls).toEqual([
      ['plugin:dialog|save', { defaultPath: 'trip.brindlemar-site', filters: [{ name: 'Encrypted Brindlemar Site', extensions: ['brindlemar-site'] }] }],
      ['write_text_atomic', { path: '/out/trip.brindlemar-site', contents: JSON.stringify(envelope) }],
      ['plugin:dialog|save', { defaultPath: 'site.brindlemar-site', filters: [{ name: 'Encrypted Brindlemar Site', extensions: ['brindlemar-site'] }] }],
    ]);
  });
});
