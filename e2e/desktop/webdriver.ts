// Drives the real desktop program through WebKitGTK's WebDriver: the driver
// launches the binary with --automation, which hands it the main web view.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const binary = resolve(process.env.BRIN_BINARY ?? 'build/src/lib/brindlemar');

/** A fresh home folder, so every launch starts with its own data. */
export function freshHome(): string {
  return mkdtempSync(join(tmpdir(), 'brin-home-'));
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

export interface DesktopSession {
  /** Runs `script` as a function body in the page and returns its value. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Like execute, but the body receives a `done(value)` callback last. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  title(): Promise<string>;
  quit(): Promise<void>;
}

export interface LaunchOptions {
  home: string;
  args?: string[];
  cwd?: string;
}

export async function launchDesktop(options: LaunchOptions): Promise<DesktopSession> {
  const port = await freePort();
  const env = { ...process.env, HOME: options.home };
  delete env.XDG_DATA_HOME;
  const driver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, cwd: options.cwd, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;

  async function call(method: string, path: string, body?: unknown): Promise<any> {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await response.json()) as { value: any };
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  for (let attempt = 0; ; attempt++) {
    try {
      await call('GET', '/status');
      break;
    } catch (error) {
      if (attempt > 100) throw error;
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  const session = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...(options.args ?? [])] },
      },
    },
  });
  const id = session.sessionId as string;

  return {
    execute: (script, args = []) => call('POST', `/session/${id}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => call('POST', `/session/${id}/execute/async`, { script, args }),
    title: () => call('GET', `/session/${id}/title`),
    async quit() {
      await call('DELETE', `/session/${id}`).catch(() => undefined);
      driver.kill();
    },
  };
}

/** Polls `probe` until it returns a truthy value. */
export async function waitFor<T>(probe: () => Promise<T>, timeout = 20_000): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for the page');
    await new Promise((done) => setTimeout(done, 100));
  }
}
