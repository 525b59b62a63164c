import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { basename, join, resolve } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { newSigningKey, signedPackage, testManifest } from '../../web/extensions/packages/package-testing';
import { bundleForPage } from '../browser/bundle';
import { binary, descendantProcesses, freshHome, launchDesktop, processName, waitFor, type DesktopSession } from './webdriver';
import { closeWindow, dropFiles, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/**
 * Launches the program and waits for its page. With `quiet`, the window then
 * shows another page of the program that runs none of the interface's own
 * code, so the test alone listens for events and drains the queue.
 */
async function ready(options: Parameters<typeof launchDesktop>[0], quiet = false): Promise<DesktopSession> {
  session = await launchDesktop(options);
  const loaded = 'return document.readyState === "complete" && !!window.__BRINDLEMAR_INTERNALS__';
  await waitFor(() => session!.execute<boolean>(loaded));
  if (quiet) {
    await session.navigate('brindlemar://localhost/plugin-sandbox.html');
    await waitFor(() => session!.execute<boolean>(`return location.pathname === "/plugin-sandbox.html" && (${loaded.slice(7)})`));
  }
  return session;
}

/** Runs `invoke` in the page; "ok <json>" or "error <message>". */
function call(page: DesktopSession, command: string, args: unknown = {}, options: unknown = {}): Promise<string> {
  return page.executeAsync<string>(
    `const [command, args, options, done] = arguments;
     window.__BRINDLEMAR_INTERNALS__.invoke(command, args, options).then(
       (value) => done('ok ' + (value instanceof Uint8Array ? 'bytes ' + new TextDecoder().decode(value) : JSON.stringify(value))),
       (error) => done((typeof error === 'string' ? 'error ' : 'thrown ') + error));`,
    [command, args, options],
  );
}

/** Starts recording an event's deliveries in `window.__seen[name]`. */
function record(page: DesktopSession, event: string): Promise<string> {
  return page.executeAsync<string>(
    `const [event, done] = arguments;
     const shell = window.__BRINDLEMAR_INTERNALS__;
     window.__seen = window.__seen || {};
     window.__seen[event] = [];
     const handler = shell.transformCallback((data) => window.__seen[event].push(data));
     shell.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler }).then((id) => done('listening ' + typeof id), (e) => done('error ' + e));`,
    [event],
  );
}

function gone(pid: number): Promise<boolean> {
  return waitFor(async () => processName(pid) === '');
}

test('commands reach the backend with the launch key, and are refused without it', async () => {
  const home = freshHome();
  const page = await ready({ home });
  expect(await call(page, 'app_version')).toBe('ok "0.3.11"');
  expect(await call(page, 'app_version ')).toBe('error Command app_version  not found');
  expect(await call(page, 'resolve_app_exit')).toBe('error command resolve_app_exit missing required key approved');
  expect(await call(page, 'plugin:window|minimize')).toBe('error Command plugin:window|minimize not allowed by ACL');
  expect(await call(page, 'take_pending_open')).toBe('ok []');
  // Asynchronous commands answer from the task runtime, failures included.
  expect(await call(page, 'read_tree')).toBe('error command read_tree missing required key dir');
  expect(await call(page, 'read_tree', { dir: home })).toMatch(/^ok \[/);
  // Arguments are read strictly: a key given twice is refused, naming the argument that holds it.
  const sendText = (command: string, payload: string) =>
    page.executeAsync<string>(
      `const [command, payload, done] = arguments;
       const stringify = JSON.stringify;
       JSON.stringify = (value, ...rest) => (value && value.payload === payload ? payload : stringify(value, ...rest));
       const pending = window.__BRINDLEMAR_INTERNALS__.invoke(command, { payload });
       JSON.stringify = stringify;
       pending.then((value) => done('ok ' + stringify(value)), (error) => done('error ' + error));`,
      [command, payload],
    );
  const roots = JSON.stringify([home]);
  expect(await sendText('query_workspace_index', `{"roots":${roots},"query":{"tags":[],"tags":["x"]}}`)).toBe(
    'error invalid args `query` for command `query_workspace_index`: duplicate field `tags`',
  );
  expect(await sendText('query_workspace_index', `{"roots":${roots},"query":{"tags":["x"]}}`)).toMatch(/^ok \{"documents":\[\],/);
  expect(await sendText('plugin:fs|exists', `{"path":${JSON.stringify(home)},"path":"/etc/hostname"}`)).toBe(
    'error invalid args `path` for command `plugin:fs|exists`: duplicate field `path`',
  );

  // The file service: a byte body with the path in a header, text and byte reads, the scope.
  const file = join(home, 'notes', 'caf\u00e9.md');
  expect(await call(page, 'plugin:fs|mkdir', { path: join(home, 'notes') })).toBe('ok null');
  const written = await page.executeAsync<string>(
    `const [path, done] = arguments;
     window.__BRINDLEMAR_INTERNALS__.invoke('plugin:fs|write_text_file', new TextEncoder().encode('# Caf\u00e9\\n'),
       { headers: { path: encodeURIComponent(path) } }).then(() => done('ok'), (e) => done('error ' + e));`,
    [file],
  );
  expect(written).toBe('ok');
  expect(await call(page, 'plugin:fs|read_text_file', { path: file })).toBe('ok "# Caf\u00e9\\n"');
  expect(await call(page, 'plugin:fs|read_file', { path: file })).toBe('ok bytes # Caf\u00e9\n');
  expect(await call(page, 'plugin:fs|read_text_file', { path: '/etc/hostname' })).toBe('error forbidden path: /etc/hostname');

  // Pictures in a folder the page declared load through the asset scheme; others do not.
  copyFileSync('icons/32x32.png', join(home, 'notes', 'picture one.png'));
  expect(await call(page, 'plugin:fs|picture_folders', { folders: [join(home, 'notes')] })).toBe('ok null');
  const loads = await page.executeAsync<string[]>(
    `const [inside, outside, done] = arguments;
     const load = (path) => new Promise((settle) => {
       const image = new Image();
       image.onload = () => settle('loaded ' + image.naturalWidth);
       image.onerror = () => settle('refused');
       image.src = 'asset://localhost/' + encodeURIComponent(path);
     });
     Promise.all([load(inside), load(outside), load(inside.replace('/notes/', '/notes/../../'))]).then(done);`,
    [join(home, 'notes', 'picture one.png'), realpathSync('icons/32x32.png')],
  );
  expect(loads).toEqual(['loaded 32', 'refused', 'refused']);

  // A message without this launch's key is dropped at once: it settles with no value and runs nothing.
  const dropped = await page.executeAsync<string>(`
    const done = arguments[arguments.length - 1];
    const message = { cmd: 'app_version', key: '00000000000000000000', payload: '{}', headers: '{}', body: null };
    window.webkit.messageHandlers.brindlemar.postMessage(message).then(
      (value) => done(value === undefined ? 'dropped' : 'answered ' + JSON.stringify(value)),
      (error) => done('rejected ' + error));`);
  expect(dropped).toBe('dropped');
});

test('the extension frame gets no internals, and its commands are dropped unanswered', async () => {
  const page = await ready({ home: freshHome() });
  const probe = await page.executeAsync<Record<string, unknown>>(`
    const done = arguments[arguments.length - 1];
    const frame = document.createElement('iframe');
    frame.src = 'brindlemar-extension://localhost/sandbox';
    frame.setAttribute('sandbox', 'allow-scripts');
    window.addEventListener('message', (event) => {
      if (event.data && event.data.type === 'register') done(event.data.descriptor);
      if (event.data && event.data.type === 'plugin-error') done({ error: event.data.error });
    });
    frame.addEventListener('load', () => {
      const source = \`
        const channel = self.webkit && self.webkit.messageHandlers && self.webkit.messageHandlers.brindlemar;
        const report = (answer) => brindlemar.register('probe', { internals: typeof self.__BRINDLEMAR_INTERNALS__, answer });
        const message = { cmd: 'app_version', key: '', payload: '{}', headers: '{}', body: null };
        if (!channel) report('no channel');
        else channel.postMessage(message).then((value) => report(value === undefined ? 'dropped' : 'answered'), () => report('rejected'));\`;
      frame.contentWindow.postMessage({ protocol: 'brindlemar.plugin/v1', token: 't', type: 'init', source, grants: [] }, '*');
    });
    document.body.append(frame);`);
  // The extension's code runs in the frame's worker, which has no message channel to the host at all.
  expect(probe).toEqual({ internals: 'undefined', answer: 'no channel' });
});

/** Frames the sandbox page and runs `source` in it; what the extension registers is kept in `window.__registered[id]`. */
function runInSandbox(page: DesktopSession, id: string, source: string): Promise<string> {
  return page.executeAsync<string>(
    `const [id, source, done] = arguments;
     window.__registered = window.__registered || {};
     window.__registered[id] = [];
     const frame = document.createElement('iframe');
     frame.src = 'brindlemar-extension://localhost/sandbox';
     frame.setAttribute('sandbox', 'allow-scripts');
     window.addEventListener('message', (event) => {
       if (event.source !== frame.contentWindow || !event.data) return;
       if (event.data.type === 'register') window.__registered[id].push(event.data.descriptor.title);
       if (event.data.type === 'started') done('started');
       if (event.data.type === 'plugin-error') done('error ' + event.data.error);
     });
     frame.addEventListener('load', () => frame.contentWindow.postMessage({ protocol: 'brindlemar.plugin/v1', token: id, type: 'init', source, grants: [] }, '*'), { once: true });
     document.body.append(frame);`,
    [id, source],
  );
}

test('the extension frame cannot move to a web or loopback address, and packages verify in the web view', async () => {
  const home = freshHome();
  const opened = standInBrowser(home);
  const reached: string[] = [];
  const listener = createServer((request, response) => {
    reached.push(request.url ?? '');
    response.end('reached');
  });
  await new Promise<void>((listening) => listener.listen(0, '127.0.0.1', listening));
  const loopback = `http://127.0.0.1:${(listener.address() as AddressInfo).port}/frame`;
  try {
    const page = await ready({ home });
    await page.execute(`window.__violations = [];
      document.addEventListener('securitypolicyviolation', (event) => window.__violations.push(event.effectiveDirective + ' ' + event.blockedURI));`);
    expect(await runInSandbox(page, 'where', "brindlemar.register('command', { title: location.href });")).toBe('started');
    // Extension code runs in the sandbox frame's worker, whose address has the frame's opaque origin.
    expect(await page.execute('return window.__registered.where')).toEqual([expect.stringMatching(/^blob:null\//)]);

    // Extension code has no frame to move: its attempt leaves it where it was.
    for (const [id, address] of [['web', 'https://example.org/frame'], ['loopback', loopback]]) {
      const attempt = `try { location.href = '${address}'; } catch {} brindlemar.register('command', { title: location.href });`;
      expect(await runInSandbox(page, id, attempt)).toBe('started');
      expect(await page.execute(`return window.__registered['${id}']`)).toEqual([expect.stringMatching(/^blob:null\//)]);
    }
    // A frame at either address is refused by the window's policy before the program's navigation
    // policy sees it (each refusal is reported once per policy that names frame-src: the served
    // one and the page's own).
    await page.execute(`for (const address of ['https://example.org/frame', '${loopback}']) {
      const frame = document.createElement('iframe');
      frame.src = address;
      document.body.append(frame);
    }`);
    const refusals = () => page.execute<string[]>('return [...new Set(window.__violations)].sort()');
    const expected = [`frame-src ${new URL(loopback).origin}`, 'frame-src https://example.org'];
    await waitFor(async () => (await refusals()).length === 2);
    expect(await refusals()).toEqual(expected);
    expect(reached).toEqual([]);
    expect(existsSync(opened)).toBe(false);

    const packages = await bundleForPage(resolve('web/extensions/packages/index.ts'), 'extensionPackages');
    await page.execute(`${packages}\nwindow.extensionPackages = extensionPackages;`);
    // WebKit refuses some SPKI keys that begin with a zero byte; such a key still verifies.
    const key = await newSigningKey({ leadingZero: true });
    const verified = await page.executeAsync<string>(
      `const [raw, spki, done] = arguments;
       const verify = (value) => window.extensionPackages.verifyExtensionPackage(value).then((result) => result.verification.method, (error) => error.code + ': ' + error.message);
       Promise.all([verify(raw), verify(spki)]).then((methods) => done(methods.join(', ')));`,
      [await signedPackage(testManifest(), key, 'raw'), await signedPackage(testManifest(), key, 'spki')],
    );
    expect(verified).toBe('signature, signature');
  } finally {
    await new Promise((closed) => listener.close(closed));
  }
});

test('a second launch hands its documents to the running instance and ends', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'brin-docs-'));
  for (const name of ['a.md', 'b.txt']) writeFileSync(join(folder, name), `# ${name}\n`);
  const home = freshHome();
  const page = await ready({ home }, true);
  const canonical = realpathSync(folder);
  const [a, b] = [join(canonical, 'a.md'), join(canonical, 'b.txt')];
  expect(await record(page, 'open-pending')).toBe('listening number');
  const launch = (...args: string[]) =>
    spawnSync(binary, args, { cwd: folder, env: { ...process.env, HOME: home }, timeout: 30_000 }).status;
  const events = () => page.execute<number>('return window.__seen["open-pending"].length');

  expect(launch('a.md', 'b.txt', 'a.md', 'notes.pdf', folder)).toBe(0);
  await waitFor(async () => (await events()) === 2);
  expect(await page.execute('return window.__seen["open-pending"].map((e) => e.payload)')).toEqual([null, null]);
  expect(await call(page, 'take_pending_open')).toBe(`ok ${JSON.stringify([a, b])}`);
  expect(await call(page, 'take_pending_open')).toBe('ok []');

  // A document already waiting is not queued or announced again.
  expect(launch('a.md')).toBe(0);
  expect(launch(a)).toBe(0);
  expect(launch()).toBe(0);
  await waitFor(async () => (await events()) === 3);
  expect(await call(page, 'take_pending_open')).toBe(`ok ${JSON.stringify([a])}`);
  expect(await events()).toBe(3);

  // Documents outside the home folder that were handed over are readable, and
  // so are the other notes of their folder, which the sidebar lists; nothing above it is.
  writeFileSync(join(canonical, 'other.md'), '# other\n');
  expect(await call(page, 'plugin:fs|read_text_file', { path: b })).toBe('ok "# b.txt\\n"');
  expect(await call(page, 'plugin:fs|read_text_file', { path: join(canonical, 'other.md') })).toBe('ok "# other\\n"');
  const above = `${canonical}/../${basename(canonical)}-above.md`;
  expect(await call(page, 'plugin:fs|read_text_file', { path: above })).toBe(`error forbidden path: ${above}`);
});

test('documents named on the command line wait for the page', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'brin-docs-'));
  writeFileSync(join(folder, 'a.md'), '# a\n');
  // The interface drains the queue itself as it starts; whatever it took or
  // left, the document is queued once and readable.
  const page = await ready({ home: freshHome(), args: ['a.md', 'a.md'], cwd: folder }, true);
  const a = join(realpathSync(folder), 'a.md');
  expect(['ok []', `ok ${JSON.stringify([a])}`]).toContain(await call(page, 'take_pending_open'));
  expect(await call(page, 'take_pending_open')).toBe('ok []');
  expect(await call(page, 'plugin:fs|read_text_file', { path: a })).toBe('ok "# a\\n"');
});

test('an exit request waits for the page, and resolve_app_exit ends the program', async () => {
  const page = await ready({ home: freshHome() }, true);
  const pid = page.programPid();
  expect(await record(page, 'app-exit-requested')).toBe('listening number');
  expect(await call(page, 'app_exit_renderer_ready')).toBe('ok false');

  process.kill(pid, 'SIGTERM');
  await waitFor(() => page.execute<boolean>('return window.__seen["app-exit-requested"].length === 1'));
  expect(processName(pid)).toBe('brindlemar');
  expect(await call(page, 'resolve_app_exit', { approved: false })).toBe('ok null');
  expect(processName(pid)).toBe('brindlemar');

  // The driver loses the page as the program ends, so the answer is not awaited.
  void call(page, 'resolve_app_exit', { approved: true }).catch(() => undefined);
  expect(await gone(pid)).toBe(true);
});

test('a close request goes to a listening page, and a crashed page no longer holds the window', async () => {
  const page = await ready({ home: freshHome() }, true);
  const pid = page.programPid();
  expect(await record(page, 'brindlemar://close-requested')).toBe('listening number');

  closeWindow(pid);
  await waitFor(() => page.execute<boolean>('return window.__seen["brindlemar://close-requested"].length === 1'));
  expect(processName(pid)).toBe('brindlemar');

  const renderers = descendantProcesses(pid).filter((child) => processName(child).startsWith('WebKitWebProces'));
  expect(renderers.length).toBeGreaterThan(0);
  for (const renderer of renderers) process.kill(renderer, 'SIGKILL');
  await waitFor(async () => renderers.every((renderer) => processName(renderer) === ''));

  closeWindow(pid);
  expect(await gone(pid)).toBe(true);
});

test('files dropped on the window reach its page as one event', async () => {
  const home = freshHome();
  const file = join(home, 'dropped note.md');
  writeFileSync(file, '# dropped\n');
  const page = await ready({ home }, true);
  expect(await record(page, 'brindlemar://drag-drop')).toBe('listening number');

  await dropFiles([file, 'https://example.com/a.png']);
  await waitFor(() => page.execute<boolean>('return window.__seen["brindlemar://drag-drop"].length === 1'));
  const payload = await page.execute<{ paths: string[]; addresses: string[]; position: { x: number; y: number } }>(
    'return window.__seen["brindlemar://drag-drop"][0].payload',
  );
  expect(payload.paths).toEqual([file]);
  expect(payload.addresses).toEqual(['https://example.com/a.png']);
  expect(payload.position).toEqual({ x: expect.any(Number), y: expect.any(Number) });
});

/** A stand-in for the desktop's browser in `home`: it notes each web address it is given in the file returned. */
function standInBrowser(home: string): string {
  const opened = join(home, 'opened.txt');
  mkdirSync(join(home, '.local/share/applications'), { recursive: true });
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(join(home, '.local/share/applications/brin-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=sh -c 'echo "$1" >> ${opened}' sh %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n`);
  writeFileSync(join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=brin-test-browser.desktop\nx-scheme-handler/http=brin-test-browser.desktop\n');
  return opened;
}

test('web links clicked with target "_blank" or Ctrl go to the desktop handler; others stay with the page', async () => {
  const home = freshHome();
  const opened = standInBrowser(home);
  const page = await ready({ home }, true);
  // A listener added after the shell's sees whether the shell took the
  // click, then keeps the page where it is.
  const clicked = await page.execute<string[]>(`
    const seen = [];
    window.addEventListener('click', (event) => {
      seen.push(event.target.href + (event.defaultPrevented ? ' taken' : ' left'));
      event.preventDefault();
    });
    const click = (target, init) => {
      const link = document.createElement('a');
      link.href = 'https://example.org/' + (target || 'plain') + (init.ctrlKey ? '-ctrl' : '');
      if (target) link.target = target;
      document.body.append(link);
      link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
    };
    click('_blank', {});
    click('', { ctrlKey: true });
    click('', {});
    click('_blank', { altKey: true });
    return seen;`);
  expect(clicked).toEqual([
    'https://example.org/_blank taken',
    'https://example.org/plain-ctrl taken',
    'https://example.org/plain left',
    'https://example.org/_blank left',
  ]);
  expect(await call(page, 'plugin:opener|open_url', { url: 'file:///etc/passwd' })).toBe('error Not allowed to open url file:///etc/passwd');
  await waitFor(async () => existsSync(opened) && readFileSync(opened, 'utf8').split('\n').length > 2);
  expect(readFileSync(opened, 'utf8').trim().split('\n').sort()).toEqual(['https://example.org/_blank', 'https://example.org/plain-ctrl']);
});

test('the page\'s alert shows a native message box and does not wait for it', async () => {
  const page = await ready({ home: freshHome() }, true);
  const pid = page.programPid();
  expect(visibleWindows(pid)).toHaveLength(1);
  expect(await page.execute('return String(window.alert("Saved elsewhere"))')).toBe('undefined');
  await waitFor(async () => visibleWindows(pid).length === 2);
  closeWindow(pid, visibleWindows(pid)[1]);
  await waitFor(async () => visibleWindows(pid).length === 1);
  expect(await call(page, 'app_version')).toBe('ok "0.3.11"');
});
