// Extensions in the browser edition: the host frames plugin-sandbox.html in
// the real entry page, and code in the frame reaches neither the network,
// nor the page, nor a new window, and cannot move its own frame elsewhere.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { bundleForPage } from './bundle';
import { openLight, type LightSession } from './harness';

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
        window.probeHost = new window.extensionHost.PluginHost();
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

test('extension code reaches no listener, no page and no window, and its frame stays put', async () => {
  const page = session.page;
  const address = page.url();
  await run(
    'probe',
    `const report = (id, title) => brindlemar.register('command', { id, title });
     fetch('${listenerOrigin}/fetch').then(() => report('fetch', 'answered'), (error) => report('fetch', 'refused ' + error.name));
     const image = new Image();
     image.onload = () => report('image', 'loaded');
     image.onerror = () => report('image', 'refused');
     image.src = '${listenerOrigin}/image.png';
     try { report('parent', 'read ' + parent.document.title); } catch (error) { report('parent', 'refused ' + error.name); }
     try { top.location.href = '${listenerOrigin}/top'; report('top', 'assigned'); } catch (error) { report('top', 'refused ' + error.name); }
     report('open', 'opened ' + (window.open('${listenerOrigin}/open') === null ? 'nothing' : 'a window'));`,
  );
  await expect.poll(reports, { timeout: 20_000 }).toEqual({
    fetch: 'refused TypeError',
    image: 'refused',
    parent: 'refused SecurityError',
    top: 'refused SecurityError',
    open: 'opened nothing',
  });

  // Each navigation ends the code that asked for it, so each runs in a frame of its own.
  await run('by-location', `setTimeout(() => { location.href = '${listenerOrigin}/location'; });`);
  await run('by-link', `setTimeout(() => { const link = document.createElement('a'); link.href = '${listenerOrigin}/link'; document.body.append(link); link.click(); });`);
  await run('by-refresh', `document.head.insertAdjacentHTML('beforeend', '<meta http-equiv="refresh" content="0;url=${listenerOrigin}/refresh">');`);
  // The entry page's policy refuses each; a report names only the origin of an address elsewhere.
  await expect.poll(() => page.evaluate(() => window.violations), { timeout: 20_000 }).toEqual(Array(3).fill(`frame-src ${listenerOrigin}`));

  expect(reached).toEqual([]);
  expect(page.url()).toBe(address);
  expect(page.context().pages()).toHaveLength(1);
  expect(await page.locator('#editor').count()).toBe(1);
});
