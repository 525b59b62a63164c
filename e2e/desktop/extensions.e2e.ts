// Extensions on the desktop: a package signed by a test key is verified in
// the web view, installed and started in its sandbox frame, and restored
// after a restart; its action, holding the read permission, rewrites the
// open document only through the change review, and the accepted text is
// an unsaved change that Ctrl+S writes.
import { execFileSync } from 'node:child_process';
import { generateKeyPairSync, sign } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, processName, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { closeWindow, pressKeysIn, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const shown = (selector: string) => session!.execute<boolean>(`const e = document.querySelector(${JSON.stringify(selector)}); return !!e && e.getClientRects().length > 0`);

/** A package of `manifest` signed with a fresh Ed25519 key over its canonical JSON (keys sorted, no blanks). */
function signedPackage(manifest: Record<string, unknown>): string {
  const canonical = JSON.stringify(Object.fromEntries(Object.entries(manifest).sort(([a], [b]) => (a < b ? -1 : 1))));
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const spki = publicKey.export({ format: 'der', type: 'spki' });
  const signature = { algorithm: 'Ed25519', publicKey: spki.subarray(-32).toString('base64'), value: sign(null, Buffer.from(canonical), privateKey).toString('base64'), keyFormat: 'raw' };
  return JSON.stringify({ format: 'brindlemar.extension/v1', manifest, signature });
}

async function openExtensions(): Promise<void> {
  await session!.typeKeys('\uE009k');
  await waitFor(async () => session!.execute<boolean>('return document.getElementById("command-palette-overlay")?.hidden === false'));
  await session!.typeKeys('Extensions');
  await waitFor(async () => (await text('#command-option-0')).includes('Extensions'));
  await session!.typeKeys('\uE007');
  await waitFor(async () => shown('.xp-dialog'));
}

test('a signed package installs, is restored after a restart, and its action reaches the document through the review', async () => {
  const home = freshHome();
  const file = join(home, 'greeting.md');
  writeFileSync(file, 'Hello.\n');
  const manifest = {
    id: 'tidy',
    name: 'Tidy <b>greeting</b>',
    version: '1.0.0',
    description: 'Rewrites the greeting.',
    source: `brindlemar.register('command', { id: 'tidy-greeting', title: 'Tidy the greeting' });
      brindlemar.on('command', (payload) => ({ markdown: payload.document.markdown.replace('Hello.', 'Hello, tidied.') }));`,
    capabilities: ['command.register', 'file.read'],
  };
  const packageFile = join(home, 'tidy.brindlemar-extension');
  writeFileSync(packageFile, signedPackage(manifest));

  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitForStart(session);
  await waitFor(async () => (await text('#editor')).includes('Hello.'));
  await openExtensions();
  await waitFor(async () => (await text('.xp-status')) === 'No extensions are installed.');

  await session.chooseFile('.xp-install .xp-file-input', packageFile);
  await waitFor(async () => (await text('.xp-status')) === 'Package verified. It has not run.');
  expect(await text('.xp-review .xp-card-title')).toBe('Tidy <b>greeting</b>');
  expect(await text('.xp-review .xp-origin-method')).toMatch(/^Self-signed · key \S{22}$/);
  await session.click('.xp-review input[data-capability="command.register"]');
  await session.click('.xp-review input[data-capability="file.read"]');
  await keepScreenshot(session, 'extensions-review');
  await session.click('.xp-review .xp-primary');
  await waitFor(async () => (await text('.xp-status')) === 'Extension installed locally and started in its sandbox.');
  await waitFor(async () => (await text('.xp-actions')).includes('Tidy the greeting'));
  expect(await text('.xp-installed .xp-badge')).toBe('On');
  await keepScreenshot(session, 'extensions-installed');

  await session.click('.xp-actions button');
  await waitFor(async () => shown('#change-review-overlay'));
  await keepScreenshot(session, 'extensions-change-review');
  await session.click('#change-review-overlay button.primary, #change-review-overlay [data-action="accept"]');
  await waitFor(async () => (await text('#editor')).includes('Hello, tidied.'));
  await waitFor(async () => (await text('.xp-status')) === 'Tidy the greeting finished.');
  await waitFor(async () => shown('#title-dirty'));
  await keepScreenshot(session, 'extensions-accepted');
  expect(readFileSync(file, 'utf8')).toBe('Hello.\n');

  await session.typeKeys('\uE00C');
  await waitFor(async () => !(await shown('.xp-dialog')));
  execFileSync('xdotool', ['windowfocus', '--sync', visibleWindows(session.programPid())[0]]);
  execFileSync('xdotool', ['key', 'ctrl+s']);
  await waitFor(async () => readFileSync(file, 'utf8').includes('Hello, tidied.'));
  await waitFor(async () => !(await shown('#title-dirty')));

  // After a restart the extension is verified again; its action is listed before it runs again.
  await session.quit();
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitForStart(session);
  await openExtensions();
  await waitFor(async () => (await text('.xp-status')) === 'Installed extensions and permissions restored from this device.');
  expect(await text('.xp-installed .xp-entry-title')).toBe('Tidy <b>greeting</b> · tidy · 1.0.0');
  expect(await text('.xp-installed .xp-badge')).toBe('On');
  await waitFor(async () => (await text('.xp-actions')).includes('Tidy the greeting'));
});

test('in German the package button shows the catalog\'s words, not the engine\'s, and choosing through them reads the package', async () => {
  const home = freshHome();
  const packageFile = join(home, 'tidy.brindlemar-extension');
  writeFileSync(packageFile, signedPackage({
    id: 'tidy',
    name: 'Tidy',
    version: '1.0.0',
    description: 'Tidies.',
    source: "brindlemar.register('command', { id: 'tidy', title: 'Tidy' });",
    capabilities: ['command.register'],
  }));
  const file = join(home, 'notes.md');
  writeFileSync(file, 'Notes.\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitForStart(session);
  await waitFor(async () => (await text('#editor')).includes('Notes.'));
  await openExtensions();
  await waitFor(async () => (await text('.xp-status')) === 'No extensions are installed.');
  // German chosen in the sidebar's language list; the open panel follows.
  await session.execute(`const choice = document.getElementById('app-language');
    choice.value = 'de';
    choice.dispatchEvent(new Event('change', { bubbles: true }));`);
  await waitFor(async () => (await text('.xp-status')) === 'Es sind keine Erweiterungen installiert.');

  // The button reads as the catalog says; the engine's own file field, which
  // would say "Choose File" and "no file selected", takes the click unseen.
  const face = await session.execute(`const button = document.querySelector('.xp-install .xp-file');
    const field = button.querySelector('input[type="file"]');
    const box = button.getBoundingClientRect();
    return { words: button.innerText.trim(), fieldSeen: getComputedStyle(field).opacity !== '0',
      clickReaches: document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === field };`);
  expect(face).toEqual({ words: 'Erweiterung wählen …', fieldSeen: false, clickReaches: true });

  // Choosing through the field under the words, as the desktop's chooser
  // answers it. (A click of the X pointer there opens a chooser the driver
  // holds, and the driver then waits for it.)
  await session.chooseFile('.xp-install .xp-file-input', packageFile);
  await waitFor(async () => (await text('.xp-status')) === 'Paket verifiziert. Es wurde nicht ausgeführt.');
  expect(await text('.xp-review .xp-card-title')).toBe('Tidy');
}, 180_000);

/**
 * Opens a note holding "Notes." and installs, up to its review, an extension
 * that makes `request` again 50 ms after each answer. Answers the program's
 * session, the note's path and how many requests the extension's frame has
 * sent to the page.
 */
async function installAsker(manifest: { id: string; name: string; description: string; request: string; capability: string }) {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, 'Notes.\n');
  const { request, capability, ...fields } = manifest;
  const packageFile = join(home, `${manifest.id}.brindlemar-extension`);
  const source = `const ask = () => ${request}.catch(() => undefined).then(() => setTimeout(ask, 50));
      ask();`;
  writeFileSync(packageFile, signedPackage({ ...fields, version: '1.0.0', source, capabilities: [capability] }));
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitForStart(session);
  await waitFor(async () => (await text('#editor')).includes('Notes.'));
  // Each request of the extension's frame reaches the page as a message: counted here.
  await session.execute(`window.extensionAsks = 0;
    window.addEventListener('message', (event) => { if (event.data && event.data.type === 'host-request') window.extensionAsks += 1; });`);
  await openExtensions();
  await session.chooseFile('.xp-install .xp-file-input', packageFile);
  await waitFor(async () => (await text('.xp-status')) === 'Package verified. It has not run.');
  const page = session;
  return { page, file, asks: () => page.execute<number>('return window.extensionAsks') };
}

test('an extension that asks for a web request again at once is refused after one Cancel, and never hides the question about unsaved changes', async () => {
  const { page, file, asks } = await installAsker({
    id: 'asker',
    name: 'Asker',
    description: 'Asks for a web request again as soon as the last one ends.',
    request: "brindlemar.request('network.fetch', { url: 'https://example.invalid/' })",
    capability: 'network.fetch',
  });
  await page.click('.xp-review input[data-capability="network.fetch"]');
  await page.click('.xp-review .xp-primary');
  await waitFor(async () => (await text('#modal-message')) === 'Allow this extension to make a web request?');
  await page.click('#modal-overlay [data-choice="cancel"]');
  // The extension goes on asking; it is refused without a question.
  const refused = await asks();
  await waitFor(async () => (await asks()) >= refused + 3);
  expect(await shown('#modal-overlay')).toBe(false);

  await page.typeKeys('\uE00C');
  await waitFor(async () => !(await shown('.xp-dialog')));
  await page.click('#editor p');
  await page.typeKeys(' More.');
  await waitFor(() => page.execute<boolean>('return !document.getElementById("title-dirty").hidden'));
  const program = page.programPid();
  closeWindow(program);
  await waitFor(async () => (await text('#modal-message')) === 'This document has unsaved changes.');
  const asked = await asks();
  await waitFor(async () => (await asks()) >= asked + 3);
  expect(await text('#modal-message')).toBe('This document has unsaved changes.');
  await page.click('#modal-overlay [data-choice="discard"]').catch(() => undefined);
  await waitFor(async () => processName(program) !== 'brindlemar');
  expect(readFileSync(file, 'utf8')).toBe('Notes.\n');
}, 180_000);

test('an extension that asks to read a file again at once gets no second file dialog once the user closed the first', async () => {
  const { page, asks } = await installAsker({
    id: 'reader',
    name: 'Reader',
    description: 'Asks for a file again as soon as the last dialog closes.',
    request: "brindlemar.request('file.read')",
    capability: 'file.read',
  });
  const program = page.programPid();
  const [main] = visibleWindows(program);
  await page.click('.xp-review input[data-capability="file.read"]');
  await page.click('.xp-review .xp-primary');
  const chooser = await waitFor(async () => visibleWindows(program).find((id) => id !== main) ?? '');
  pressKeysIn(chooser, 'Escape');
  await waitFor(async () => !visibleWindows(program).includes(chooser));
  // The extension goes on asking; no dialog opens for it again.
  const closed = await asks();
  await waitFor(async () => (await asks()) >= closed + 3);
  expect(visibleWindows(program)).toEqual([main]);
}, 180_000);
