// The loopback server behind `make serve` and these tests: only the build's
// files, typed as the desktop types them, and the entry files revalidated.
import type { AddressInfo } from 'node:net';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startStaticServer } from '../../scripts/static-server.mjs';

let server: Awaited<ReturnType<typeof startStaticServer>>;
let origin = '';

beforeAll(async () => {
  const root = mkdtempSync(join(tmpdir(), 'brin-static-'));
  mkdirSync(join(root, 'assets'));
  for (const name of ['index.html', 'sw.js', 'sw-version.js', 'manifest.webmanifest', 'assets/index-1a2b3c4d.js', 'favicon.ico']) writeFileSync(join(root, name), name);
  server = await startStaticServer(root, 0);
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(async () => server.stop());

test.each([
  ['/', 200, 'index.html', 'text/html; charset=utf-8', 'no-cache'],
  ['/?lang=de', 200, 'index.html', 'text/html; charset=utf-8', 'no-cache'],
  ['/sw.js', 200, 'sw.js', 'text/javascript', 'no-cache'],
  ['/sw-version.js', 200, 'sw-version.js', 'text/javascript', 'no-cache'],
  ['/manifest.webmanifest', 200, 'manifest.webmanifest', 'application/manifest+json', 'no-cache'],
  ['/assets/index-1a2b3c4d.js', 200, 'assets/index-1a2b3c4d.js', 'text/javascript', 'public, max-age=31536000, immutable'],
  ['/favicon.ico', 200, 'favicon.ico', 'image/x-icon', 'public, max-age=31536000, immutable'],
  ['/assets/missing-00000000.js', 404, '', null, null],
  ['/notes/', 404, '', null, null],
  ['/assets/..%2f..%2fetc%2fpasswd', 404, '', null, null],
])('%s answers %i', async (path, status, body, type, cacheControl) => {
  const response = await fetch(origin + path);
  expect([response.status, await response.text(), response.headers.get('content-type'), response.headers.get('cache-control')]).toEqual([status, body, type, cacheControl]);
});

test('a failure switch answers every request with its status until it is cleared', async () => {
  server.failWith(503);
  expect((await fetch(`${origin}/`)).status).toBe(503);
  server.failWith(null);
  expect((await fetch(`${origin}/`)).status).toBe(200);
});
