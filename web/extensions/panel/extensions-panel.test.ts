import { afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { overlayShown } from '../../core';
import { setInterfaceLanguage } from '../../i18n';
import { PLUGIN_PROTOCOL, type PluginManifest } from '../host';
import { ExtensionLibrary, type ExtensionStorage } from '../packages';
import { hashedPackage, newSigningKey, signedPackage, type SigningKey } from '../packages/package-testing';
import { createExtensionsPanel, type ExtensionsPanel, type ExtensionsPanelOptions } from './extensions-panel';

type Message = Record<string, unknown>;

/** How a stand-in extension behaves in its frame. */
interface Behaviour {
  registrations?: { kind: string; descriptor: Message }[];
  invoke?: (payload: unknown) => unknown;
  /** The start fails with this error. */
  fail?: string;
  /** The frame reports this failure after the start. */
  failLater?: string;
}

/**
 * Frames whose extensions answer as the sandbox page would: they register,
 * report their start and answer invocations, all through message events.
 */
function standIns(behaviours: Record<string, Behaviour>) {
  const listeners = new Set<(event: MessageEvent) => void>();
  const frames: { id: string; removed: boolean }[] = [];
  const messageTarget = {
    addEventListener: (_: 'message', listener: (event: MessageEvent) => void) => void listeners.add(listener),
    removeEventListener: (_: 'message', listener: (event: MessageEvent) => void) => void listeners.delete(listener),
  };
  const createFrame = (manifest: PluginManifest) => {
    let token: unknown;
    const source = {
      postMessage(message: Message) {
        const behaviour = behaviours[manifest.id] ?? {};
        if (message.type === 'init' && token === undefined) {
          token = message.token;
          for (const registration of behaviour.registrations ?? []) reply({ type: 'register', ...registration });
          reply(behaviour.fail ? { type: 'plugin-error', error: behaviour.fail } : { type: 'started' });
          if (behaviour.failLater) setTimeout(() => reply({ type: 'plugin-error', error: behaviour.failLater }), 20);
        } else if (message.type === 'invoke') {
          Promise.resolve(message.payload)
            .then((payload) => behaviour.invoke?.(payload))
            .then(
              (result) => reply({ type: 'invoke-result', callId: message.callId, ok: true, result }),
              (error: Error) => reply({ type: 'invoke-result', callId: message.callId, ok: false, error: error.message }),
            );
        }
      },
    };
    const reply = (data: Message) =>
      setTimeout(() => listeners.forEach((listener) => listener({ data: { protocol: PLUGIN_PROTOCOL, token, ...data }, source } as unknown as MessageEvent)));
    const frame = { id: manifest.id, removed: false, contentWindow: source, addEventListener() {}, remove: () => void (frame.removed = true) };
    frames.push(frame);
    return frame as never;
  };
  return { messageTarget, createFrame, frames };
}

function memoryStorage(): ExtensionStorage & { record: unknown } {
  const storage = {
    record: null as unknown,
    load: async () => structuredClone(storage.record),
    save: async (record: unknown) => void (storage.record = structuredClone(record)),
  };
  return storage;
}

function manifest(id: string, extra: Message = {}): Message {
  return { id, name: `Extension ${id}`, version: '1.0.0', source: '/* stand-in */', capabilities: ['command.register'], ...extra };
}

const hashed = async (content: Message) => JSON.stringify(await hashedPackage(content));
const signed = async (content: Message, key: SigningKey, keyFormat: 'raw' | 'spki' = 'raw') => JSON.stringify(await signedPackage(content, key, keyFormat));

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const status = () => $('.xp-status').textContent;
const ticked = () => all('.xp-review .xp-permission-box').map((box) => `${box.dataset.capability}:${(box as HTMLInputElement).checked}`);

function choose(input: HTMLInputElement, file: File): void {
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change'));
}

const packageFile = (text: string, name = 'package.brindlemar-extension') => new File([text], name, { type: 'application/json' });

let panel: ExtensionsPanel | undefined;
afterEach(() => {
  panel?.destroy();
  panel = undefined;
  document.body.replaceChildren();
});

beforeAll(() => setInterfaceLanguage('en'));

async function openPanel(behaviours: Record<string, Behaviour> = {}, options: Partial<ExtensionsPanelOptions> = {}, storage = memoryStorage()) {
  const frames = standIns(behaviours);
  const library = new ExtensionLibrary({ storage });
  const showChoice = vi.fn(async () => 'save');
  panel = createExtensionsPanel({ messageTarget: frames.messageTarget, createFrame: frames.createFrame, extensionLibrary: library, showChoice, ...options });
  await panel.open();
  return { frames, storage, library, showChoice, panel };
}

async function review(text: string, input = $<HTMLInputElement>('.xp-install .xp-file-input')): Promise<void> {
  choose(input, packageFile(text));
  await vi.waitFor(() => expect(status()).toMatch(/^Package verified|^Choose an update|^The /));
}

async function install(text: string, capabilities: string[] = []): Promise<void> {
  await review(text);
  for (const capability of capabilities) $<HTMLInputElement>(`.xp-review [data-capability="${capability}"]`).click();
  $('.xp-review .xp-primary').click();
  await vi.waitFor(() => expect(status()).toMatch(/^Extension (installed|updated)/));
}

describe('reviews', () => {
  test('a package over 1,000,000 bytes is refused unread; one of exactly 1,000,000 is reviewed', async () => {
    await openPanel();
    const text = await hashed(manifest('sized'));
    const exact = packageFile(text.padEnd(1_000_000, ' '));
    const over = packageFile(text.padEnd(1_000_001, ' '));
    const read = vi.spyOn(over, 'text');
    choose($('.xp-install .xp-file-input'), over);
    await vi.waitFor(() => expect(status()).toBe('Extension packages must not exceed 1 MB.'));
    expect(read).not.toHaveBeenCalled();
    choose($('.xp-install .xp-file-input'), exact);
    await vi.waitFor(() => expect(status()).toBe('Package verified. It has not run.'));
    expect($('.xp-review .xp-card-title').textContent).toBe('Extension sized');
  });

  test('a later choice wins over a package still being read', async () => {
    await openPanel();
    let finishFirst!: (text: string) => void;
    const first = packageFile('');
    first.text = () => new Promise((resolve) => (finishFirst = resolve));
    choose($('.xp-install .xp-file-input'), first);
    await review(await hashed(manifest('second')));
    finishFirst(await hashed(manifest('first')));
    await new Promise((settled) => setTimeout(settled, 50));
    expect($('.xp-review .xp-card-title').textContent).toBe('Extension second');
  });

  test('texts of a package and of its registrations are shown as text, never as markup', async () => {
    const markup = '<img src="x" onerror="window.hit = 1"><b>Bold</b>';
    const pane = { id: 'notes', title: markup, description: markup, content: `${markup}\nsecond line` };
    await openPanel({ marked: { registrations: [{ kind: 'pane', descriptor: pane }] } });
    await install(await hashed(manifest('marked', { name: markup, description: markup, capabilities: ['pane.register'] })), ['pane.register']);
    await vi.waitFor(() => expect(all('.xp-actions .xp-card-title').map((title) => title.textContent)).toEqual([markup]));
    expect($('.xp-installed .xp-entry-title').textContent).toBe(`${markup} · marked · 1.0.0`);
    expect($('.xp-actions .xp-pane').textContent).toBe(`${markup}\nsecond line`);
    expect($('.xp-actions button').textContent).toBe('Open');
    expect(document.querySelectorAll('.xp-dialog img, .xp-dialog b')).toHaveLength(0);
  });
});

describe('installing and updating', () => {
  test('installed without any permission, an extension runs but none of its actions is accepted', async () => {
    const { library } = await openPanel({ quiet: { registrations: [{ kind: 'command', descriptor: { id: 'go', title: 'Go' } }] } });
    await install(await hashed(manifest('quiet')));
    expect(status()).toBe('Extension installed locally and started in its sandbox.');
    expect(library.get('quiet')).toMatchObject({ grants: [], enabled: true });
    await vi.waitFor(() => expect($('.xp-installed .xp-badge').textContent).toBe('On'));
    expect($('.xp-actions').textContent).toBe('No extension actions are available.');
  });

  test('an update chosen on one extension that holds another id installs nothing', async () => {
    const { library } = await openPanel();
    await install(await hashed(manifest('alpha')));
    await review(await hashed(manifest('beta', { version: '2.0.0' })), $<HTMLInputElement>('.xp-installed .xp-file-input'));
    expect(status()).toBe('Choose an update for alpha.');
    expect($('.xp-review').textContent).toBe('Choose a local extension package to review its details and permissions.');
    expect(library.list().map((entry) => entry.id)).toEqual(['alpha']);
  });

  describe('an extension installed signed, with both its permissions granted', () => {
    const capabilities = ['command.register', 'file.read'];
    const next = manifest('signed', { version: '1.1.0', capabilities });

    test.each([
      ['by its own key, encoded otherwise', (key: SigningKey) => signed(next, key, 'spki'), false],
      ['by another key', async () => signed(next, await newSigningKey()), true],
      ['with a hash only', () => hashed(next), true],
    ])('updated %s', async (_, update, warned) => {
      const key = await newSigningKey();
      const { library, showChoice } = await openPanel();
      await install(await signed(manifest('signed', { capabilities }), key), capabilities);
      await review(await update(key));
      expect(all('.xp-review .xp-warning').map((warning) => warning.textContent)).toEqual(
        warned ? ['This update is not signed with the installed version’s key; its permissions must be granted again.'] : [],
      );
      expect(ticked()).toEqual(capabilities.map((capability) => `${capability}:${!warned}`));
      $('.xp-review .xp-primary').click();
      await vi.waitFor(() => expect(status()).toBe('Extension updated and started.'));
      expect(library.get('signed')).toMatchObject({ grants: warned ? [] : capabilities, manifest: { version: '1.1.0' } });
      expect(showChoice).toHaveBeenCalledTimes(warned ? 1 : 0);
    });

    test('signed by another key, it replaces the installed copy only when the user agrees', async () => {
      const { library, showChoice } = await openPanel();
      await install(await signed(manifest('signed', { capabilities }), await newSigningKey()), capabilities);
      const installedKey = library.get('signed')!.origin.fingerprint;
      expect($('.xp-installed .xp-origin-method').textContent).toBe(`Self-signed · key ${installedKey}`);
      await review(await signed(next, await newSigningKey()));
      const updateKey = $('.xp-review .xp-origin-method').textContent!.replace('Self-signed · key ', '');
      showChoice.mockResolvedValueOnce('cancel');
      $('.xp-review .xp-primary').click();
      await vi.waitFor(() => expect(showChoice).toHaveBeenCalledWith({
        message: 'Replace Extension signed with an update signed by another key?',
        detail: `The installed version was signed with key ${installedKey}; this update with key ${updateKey}. A signature shows only that the package is unchanged since that key signed it, not who wrote it. Replace it only if you trust where this file came from.`,
        primary: 'Replace',
        secondary: null,
      }));
      await vi.waitFor(() => expect($<HTMLButtonElement>('.xp-review .xp-primary').disabled).toBe(false));
      expect(library.get('signed')).toMatchObject({ grants: capabilities, manifest: { version: '1.0.0' } });
      expect(ticked()).toEqual(['command.register:false', 'file.read:false']);
    });

    test('updated through the developer install', async () => {
      await openPanel();
      await install(await signed(manifest('signed', { capabilities }), await newSigningKey()), capabilities);
      const developer = $<HTMLDetailsElement>('.xp-developer');
      developer.open = true;
      const text = $<HTMLTextAreaElement>('.xp-manifest');
      text.value = JSON.stringify(next);
      $('.xp-developer .xp-button').click();
      await vi.waitFor(() => expect(status()).toBe('Unsigned manifest reviewed. It has not run.'));
      expect(all('.xp-review .xp-warning')).toHaveLength(1);
      expect(ticked()).toEqual(['command.register:false', 'file.read:false']);
      expect($('.xp-review .xp-origin').textContent).toBe('Unsigned developer installPasted manifest');
    });
  });
});

describe('running and managing', () => {
  const command = { kind: 'command', descriptor: { id: 'tidy', title: 'Tidy' } };

  test('Run hands on the result, the registration and the payload; a failure without a code shows the general text', async () => {
    const onInvocationResult = vi.fn();
    const onStatus = vi.fn();
    const getInvocationPayload = vi.fn(() => ({ document: { name: 'a.md' } }));
    const invoke = vi.fn((payload: unknown) => ({ markdown: 'New.', echo: payload }));
    await openPanel({ runner: { registrations: [command], invoke } }, { onInvocationResult, onStatus, getInvocationPayload });
    await install(await hashed(manifest('runner')), ['command.register']);
    await vi.waitFor(() => expect($('.xp-actions button').textContent).toBe('Run'));
    $('.xp-actions button').click();
    await vi.waitFor(() => expect(status()).toBe('Tidy finished.'));
    expect(getInvocationPayload).toHaveBeenCalledWith(expect.objectContaining({ pluginId: 'runner', kind: 'command', id: 'tidy' }));
    expect(onInvocationResult).toHaveBeenCalledWith(
      { markdown: 'New.', echo: { document: { name: 'a.md' } } },
      expect.objectContaining({ title: 'Tidy' }),
      { document: { name: 'a.md' } },
    );

    onInvocationResult.mockRejectedValueOnce(new Error('Web request cancelled.'));
    $('.xp-actions button').click();
    const general = 'The extension could not complete this action. Check its permissions or try an updated package.';
    await vi.waitFor(() => expect(status()).toBe(general));
    expect(onStatus).toHaveBeenLastCalledWith(general, 'error');
  });

  test('a revoked permission restarts the extension without it; a disabled one keeps its boxes disabled', async () => {
    const { library, frames } = await openPanel({ runner: { registrations: [command] } });
    await install(await hashed(manifest('runner')), ['command.register']);
    await vi.waitFor(() => expect(all('.xp-actions .xp-card')).toHaveLength(1));
    const box = $<HTMLInputElement>('.xp-installed .xp-permission-box');
    box.focus();
    box.click();
    await vi.waitFor(() => expect(status()).toBe('Permission revoked: Add commands.'));
    expect(library.get('runner')!.grants).toEqual([]);
    expect(document.activeElement).toBe($('.xp-installed .xp-permission-box'));
    await vi.waitFor(() => expect($('.xp-actions').textContent).toBe('No extension actions are available.'));
    expect(frames.frames.map((frame) => frame.removed)).toEqual([true, false]);

    $('.xp-installed .xp-button').click();
    await vi.waitFor(() => expect(status()).toBe('Extension disabled.'));
    expect([$('.xp-installed .xp-badge').textContent, $<HTMLInputElement>('.xp-installed .xp-permission-box').disabled]).toEqual(['Off', true]);
    expect(frames.frames.every((frame) => frame.removed)).toBe(true);
  });

  test('removing asks first: declined, the extension stays; accepted, it stops and leaves storage', async () => {
    const { showChoice, storage, frames } = await openPanel();
    await install(await hashed(manifest('gone')));
    showChoice.mockResolvedValueOnce('cancel');
    $('.xp-installed .xp-danger').click();
    await vi.waitFor(() => expect(showChoice).toHaveBeenCalledTimes(1));
    expect(showChoice).toHaveBeenCalledWith({
      message: 'Remove Extension gone from this device?',
      detail: 'The extension and its saved permissions will be removed. Your documents stay on this device.',
      primary: 'Remove',
      secondary: null,
    });
    expect($('.xp-installed .xp-entry-title')).not.toBeNull();
    $('.xp-installed .xp-danger').click();
    await vi.waitFor(() => expect(status()).toBe('Extension and saved permissions removed.'));
    expect(storage.record).toEqual({ schema: 1, extensions: [] });
    expect(frames.frames[0].removed).toBe(true);
    expect($('.xp-installed').textContent).toBe('No extensions are installed.');
  });

  test('an extension whose frame reports a failure after its start is stopped and marked', async () => {
    const { frames } = await openPanel({ flood: { registrations: [command], failLater: 'flooded' } });
    await review(await hashed(manifest('flood')));
    $('.xp-review [data-capability="command.register"]').click();
    $('.xp-review .xp-primary').click();
    await vi.waitFor(() => expect($('.xp-installed .xp-badge')?.textContent).toBe('Needs attention'));
    expect(frames.frames.map((frame) => frame.removed)).toEqual([true]);
  });

  test('a failed start installs nothing; an action whose extension fails to start says so and marks it', async () => {
    const behaviours: Record<string, Behaviour> = { flaky: { fail: 'boom' } };
    const { storage } = await openPanel(behaviours);
    await review(await hashed(manifest('flaky')));
    $('.xp-review [data-capability="command.register"]').click();
    $('.xp-review .xp-primary').click();
    await vi.waitFor(() => expect(status()).toBe('The extension could not complete this action. Check its permissions or try an updated package.'));
    expect([$('.xp-installed').textContent, storage.record]).toEqual(['No extensions are installed.', null]);
    behaviours.flaky = { registrations: [command] };
    $('.xp-review .xp-primary').click();
    await vi.waitFor(() => expect(status()).toBe('Extension installed locally and started in its sandbox.'));

    // The next start of the application: the saved extension fails when its action runs.
    panel!.destroy();
    behaviours.flaky = { fail: 'boom' };
    await openPanel(behaviours, {}, storage);
    await vi.waitFor(() => expect(status()).toBe('Installed extensions and permissions restored from this device.'));
    $('.xp-actions button').click();
    await vi.waitFor(() => expect(status()).toBe('Could not start Extension flaky. Check its permissions or install an updated package.'));
    expect($('.xp-installed .xp-badge').textContent).toBe('Needs attention');
    behaviours.flaky = { registrations: [command], invoke: () => 'done' };
    $('.xp-actions button').click();
    await vi.waitFor(() => expect(status()).toBe('Tidy finished.'));
    expect($('.xp-installed .xp-badge').textContent).toBe('On');
  });

  test('opening the panel starts nothing: the actions declared at the last start are listed, and running one starts the extension', async () => {
    const behaviours: Record<string, Behaviour> = { lazy: { registrations: [command], invoke: () => 'done' } };
    const { storage, frames } = await openPanel(behaviours);
    await install(await hashed(manifest('lazy')), ['command.register']);
    await vi.waitFor(() => expect((storage.record as { extensions: { registrations: unknown[] }[] }).extensions[0].registrations).toEqual([{ kind: 'command', ...command.descriptor, description: '', shortcut: '' }]));
    expect(frames.frames).toHaveLength(1);

    panel!.destroy();
    const reopened = await openPanel(behaviours, {}, storage);
    await vi.waitFor(() => expect(status()).toBe('Installed extensions and permissions restored from this device.'));
    expect(reopened.frames.frames).toHaveLength(0);
    expect([$('.xp-actions .xp-card-title').textContent, $('.xp-installed .xp-badge').textContent]).toEqual(['Tidy', 'On']);
    $('.xp-actions button').click();
    await vi.waitFor(() => expect(status()).toBe('Tidy finished.'));
    expect(reopened.frames.frames).toHaveLength(1);
  });

  test('an action that does not answer in time stops its extension, which stays listed and can be disabled', async () => {
    const behaviours: Record<string, Behaviour> = { endless: { registrations: [command], invoke: () => new Promise(() => undefined) } };
    const onStatus = vi.fn();
    const { frames } = await openPanel(behaviours, { invocationTimeout: 50, onStatus });
    await install(await hashed(manifest('endless')), ['command.register']);
    await vi.waitFor(() => expect(all('.xp-actions .xp-card')).toHaveLength(1));
    $('.xp-actions button').click();
    await vi.waitFor(() => expect(status()).toBe('Extension endless stopped responding and was stopped'));
    expect(onStatus).toHaveBeenLastCalledWith('Extension endless stopped responding and was stopped', 'error');
    expect(frames.frames.map((frame) => frame.removed)).toEqual([true]);
    expect([$('.xp-actions .xp-card-title').textContent, $('.xp-installed .xp-badge').textContent]).toEqual(['Tidy', 'Needs attention']);
    $('.xp-installed .xp-button').click();
    await vi.waitFor(() => expect(status()).toBe('Extension disabled.'));
    expect($('.xp-installed .xp-badge').textContent).toBe('Off');
    expect($('.xp-actions').textContent).toBe('No extension actions are available.');
  });

  test('Escape closes the panel, but not while a higher overlay is open', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const { panel: opened } = await openPanel();
    expect(document.activeElement).toBe($('.xp-install .xp-file-input'));
    // Focus on the page itself, as after a click on a blank part of the dialog.
    (document.activeElement as HTMLElement).blur();
    const escape = () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    const release = overlayShown({ kind: 'changeReview' });
    escape();
    expect($('.xp-dialog')).not.toBeNull();
    release();
    escape();
    expect(document.querySelector('.xp-dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    opened.destroy();
    await expect(opened.open()).rejects.toThrow('Extensions panel was destroyed');
  });
});
