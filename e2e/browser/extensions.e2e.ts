// Extensions in the browser edition: the host frames plugin-sandbox.html in
// the real entry page, and the frame runs the extension's code in a worker
// of its own, which reaches neither the network, nor the page, nor a peer
// connection, and whose endless loop leaves the page running.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { bundleForPage } from './bundle';
import { openLight, pageIdle, type LightSession } from './harness';

let session: LightSession;
let listener: Server;
let listenerOrigin: string;
const reached: string[] = [];

beforeAll(async () => {
  listener = createServer((request, response) => {
    reached.push(request.url ?? '');
    response.writeHead(200, { 'content-type': 'text/html' }).end('<p>reached</p>');
  });
  await new Promise<void>((listening) => listener.listen(0, '127.0.0.1', listening));
  listenerOrigin = `http://127.0.0.1:${(listener.address() as AddressInfo).port}`;
  const host = await bundleForPage(resolve(__dirname, '../../web/extensions/host/index.ts'), 'extensionHost');
  session = await openLight('/');
  await session.page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
  await session.page.addScriptTag({ content: host });
}, 120_000);

afterAll(async () => {
  await session?.close();
  await new Promise((closed) => listener?.close(closed));
});

declare global {
  interface Window {
    extensionHost: typeof import('../../web/extensions/host/index');
    probeHost: import('../../web/extensions/host/index').PluginHost;
    endlessHost: import('../../web/extensions/host/index').PluginHost;
    violations: string[];
  }
}

/** Installs an extension with `source` and waits for it to start; it reports through command registrations. */
function run(id: string, source: string): Promise<void> {
  return session.page.evaluate(
    async ([pluginId, code]) => {
      if (!window.probeHost) {
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (event) => window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`));
        // A start on a busy machine may take longer than the program allows one.
        window.probeHost = new window.extensionHost.PluginHost({ startupTimeout: 120_000 });
      }
      const handle = window.probeHost.install(
        { id: pluginId, name: pluginId, version: '1.0.0', source: code, capabilities: ['command.register'] },
        { grants: ['command.register'] },
      );
      await handle.ready;
    },
    [id, source] as const,
  );
}

const reports = () => session.page.evaluate(() => Object.fromEntries(window.probeHost.list('command').map((entry) => [entry.id, entry.title])));

test('extension code runs in a worker that reaches no listener, no page, no window and no peer connection', async () => {
  const page = session.page;
  const address = page.url();
  await run(
    'probe',
    `const report = (id, title) => brindlemar.register('command', { id, title });
     fetch('${listenerOrigin}/fetch').then(() => report('fetch', 'answered'), (error) => report('fetch', 'refused ' + error.name));
     try { importScripts('${listenerOrigin}/script.js'); report('import', 'loaded'); } catch (error) { report('import', 'refused ' + error.name); }
     report('globals', ['document', 'window', 'parent', 'top', 'Image', 'RTCPeerConnection', 'webkitRTCPeerConnection']
       .filter((name) => typeof self[name] !== 'undefined').join(' ') || 'none');`,
  );
  await expect.poll(reports, { timeout: 20_000 }).toEqual({
    fetch: 'refused TypeError',
    import: 'refused NetworkError',
    globals: 'none',
  });
  expect(reached).toEqual([]);
  expect(page.url()).toBe(address);
  expect(page.context().pages()).toHaveLength(1);
  // The entry page itself still has the API: the worker, not the engine, is what takes it away.
  expect(await page.evaluate(() => typeof RTCPeerConnection)).toBe('function');
});

test('an endless extension does not stop the page; its action is stopped with a message', async () => {
  const page = session.page;
  await page.evaluate(async () => {
    window.endlessHost = new window.extensionHost.PluginHost({ invocationTimeout: 3_000, startupTimeout: 120_000 });
    const handle = window.endlessHost.install(
      {
        id: 'endless',
        name: 'Endless',
        version: '1.0.0',
        source: `brindlemar.register('command', { id: 'spin', title: 'Spin' });
          brindlemar.on('command', () => new Promise(() => undefined));
          setTimeout(() => { brindlemar.register('command', { id: 'looping', title: 'Looping' }); for (;;) {} }, 0);`,
        capabilities: ['command.register'],
      },
      { grants: ['command.register'] },
    );
    await handle.ready;
  });
  // Once the loop has begun, the page still runs out of work, answers and runs its timers.
  await expect.poll(() => page.evaluate(() => window.endlessHost.list('command').some((command) => command.id === 'looping'))).toBe(true);
  await pageIdle(page);
  expect(await page.evaluate(() => new Promise((answered) => setTimeout(() => answered('awake'), 10)))).toBe('awake');
  const outcome = await page.evaluate(() => window.endlessHost.invoke('endless', 'command', 'spin').then(() => 'answered', (error: Error) => error.message));
  expect(outcome).toBe('Endless stopped responding and was stopped');
  expect(await page.evaluate(() => document.querySelectorAll('iframe[title="Endless extension sandbox"]').length)).toBe(0);
  expect(await page.evaluate(() => document.querySelector('#editor') !== null)).toBe(true);
});

test('an extension that floods the page with messages is ended, and the page learns why', async () => {
  const page = session.page;
  const error = await page.evaluate(
    () =>
      new Promise<string>((reported) => {
        const host = new window.extensionHost.PluginHost({ startupTimeout: 120_000, onPluginError: (failure) => reported(failure.message) });
        host.install(
          {
            id: 'flood',
            name: 'Flood',
            version: '1.0.0',
            source: `setTimeout(() => { for (let i = 0; i < 200000; i += 1) brindlemar.register('command', { id: 'c' + (i % 10), title: 'T' }); }, 0);`,
            capabilities: ['command.register'],
          },
          { grants: ['command.register'] },
        );
      }),
  );
  expect(error).toBe('The extension sent more than 1000 messages in a second and was stopped');
  expect(await page.evaluate(() => new Promise((answered) => setTimeout(() => answered('awake'), 10)))).toBe('awake');
});
