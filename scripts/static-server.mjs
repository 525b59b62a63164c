// A loopback static server for the built web interface: `make serve`, the
// browser end-to-end tests and the benchmarks. It serves the files of one
// folder and nothing else: a missing file is a 404, never the entry page,
// so the offline worker can never store the page under a script's address.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// The desktop's table of content types, so both editions answer alike.
/** @type {Record<string, string>} */
export const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain',
  '.map': 'application/json',
};

// The files that name other files must be checked again on every visit;
// everything else carries a content hash in its name.
const revalidated = new Set(['index.html', 'sw.js', 'sw-version.js', 'manifest.webmanifest']);

/**
 * @typedef {import('node:http').Server & {
 *   failWith(status: number | null): void,
 *   hang(on: boolean): void,
 *   stop(): Promise<void>,
 * }} StaticServer
 * `failWith(503)` makes every request answer that status until `failWith(null)`;
 * `hang(true)` leaves every new request unanswered, as a dead network does, until `hang(false)`;
 * `stop()` closes the server and every open connection.
 */

/** @param {string} base @param {string} path @returns {Promise<string | null>} the file `path` names, or null */
async function fileFor(base, path) {
  const file = normalize(join(base, path));
  if (file !== base && !file.startsWith(base + sep)) return null;
  try {
    const info = await stat(file);
    if (info.isFile()) return file;
    if (info.isDirectory()) return (await stat(join(file, 'index.html'))).isFile() ? join(file, 'index.html') : null;
  } catch {
    // Missing.
  }
  return null;
}

/**
 * Starts serving `root` on 127.0.0.1:`port` (0 picks a free port).
 * @param {string} root
 * @returns {Promise<StaticServer>}
 */
export function startStaticServer(root, port = 0) {
  const base = resolve(root);
  /** @type {number | null} */
  let failure = null;
  let hanging = false;
  const server = createServer(async (request, response) => {
    if (hanging) return;
    if (failure !== null) {
      response.writeHead(failure, { 'content-type': 'text/plain' }).end(String(failure));
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = await fileFor(base, path);
    const body = file ? await readFile(file).catch(() => null) : null;
    if (!file || !body) {
      response.writeHead(404).end();
      return;
    }
    const name = file.slice(base.length + 1);
    response.writeHead(200, {
      'content-type': contentTypes[extname(file)] ?? 'application/octet-stream',
      'cache-control': revalidated.has(name) ? 'no-cache' : 'public, max-age=31536000, immutable',
    });
    response.end(body);
  });
  const controlled = /** @type {StaticServer} */ (server);
  controlled.failWith = (status) => {
    failure = status;
  };
  controlled.hang = (on) => {
    hanging = on;
  };
  controlled.stop = () =>
    new Promise((done) => {
      server.close(() => done());
      server.closeAllConnections();
    });
  return new Promise((done) => {
    server.listen(port, '127.0.0.1', () => done(controlled));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root = 'build/web-dist', port = '5178'] = process.argv.slice(2);
  const server = await startStaticServer(root, Number(port));
  const { port: bound } = /** @type {import('node:net').AddressInfo} */ (server.address());
  console.log(`Brindlemar Light: http://127.0.0.1:${bound}/`);
}
