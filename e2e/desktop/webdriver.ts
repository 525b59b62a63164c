// Drives the real desktop program through WebKitGTK's WebDriver: the driver
// launches the binary with --automation, which hands it the main web view.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const binary = resolve(process.env.BRIN_BINARY ?? 'build/src/lib/brindlemar');

/** A fresh home folder, so every launch starts with its own data. */
export function freshHome(): string {
  return mkdtempSync(join(tmpdir(), 'brin-home-'));
}

/** A free loopback port. */
export function freePort(): Promise<number> {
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
  /** Loads an address in the window, as the driver's Navigate To. */
  navigate(url: string): Promise<void>;
  /** A PNG of the window, as the driver's Take Screenshot. */
  screenshot(): Promise<Buffer>;
  /** Clicks the element found by a CSS selector, as the user would. */
  click(selector: string): Promise<void>;
  /** Gives a file input the file at `path`, as choosing it in the desktop's chooser does (WebDriver's Element Send Keys). */
  chooseFile(selector: string, path: string): Promise<void>;
  /** Presses keys in the focused element; WebDriver key codes (e.g. "\uE009" for Control) are held until the end. */
  typeKeys(text: string): Promise<void>;
  /** The handles of the windows the session can drive, the main window's first. */
  windowHandles(): Promise<string[]>;
  /** Directs the following calls to another window. */
  switchToWindow(handle: string): Promise<void>;
  /** The text of the page's open alert, prompt or confirm; null while none is open. */
  alertText(): Promise<string | null>;
  /** Types `text` into the open prompt and accepts it. */
  answerPrompt(text: string): Promise<void>;
  /** The program's process id (the driver's child). */
  programPid(): number;
  quit(): Promise<void>;
}

export interface LaunchOptions {
  home: string;
  args?: string[];
  cwd?: string;
  /** Variables set in the program's environment (PATH, for a stand-in program). */
  env?: Record<string, string>;
}

export async function launchDesktop(options: LaunchOptions): Promise<DesktopSession> {
  const port = await freePort();
  const env: NodeJS.ProcessEnv = { ...process.env, ...options.env, HOME: options.home };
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
    navigate: (url) => call('POST', `/session/${id}/url`, { url }),
    screenshot: async () => Buffer.from((await call('GET', `/session/${id}/screenshot`)) as string, 'base64'),
    async click(selector) {
      const found = await call('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
      await call('POST', `/session/${id}/element/${Object.values(found as Record<string, string>)[0]}/click`, {});
    },
    async chooseFile(selector, path) {
      const found = await call('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
      await call('POST', `/session/${id}/element/${Object.values(found as Record<string, string>)[0]}/value`, { text: path });
    },
    async typeKeys(text) {
      // Modifiers (Shift, Control, Alt, Meta) stay pressed from their place to the end.
      const modifiers = new Set(['\uE008', '\uE009', '\uE00A', '\uE03D']);
      const keys = [...text];
      const actions = keys.flatMap((value) => (modifiers.has(value) ? [{ type: 'keyDown', value }] : [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
      for (const value of keys.filter((key) => modifiers.has(key)).reverse()) actions.push({ type: 'keyUp', value });
      await call('POST', `/session/${id}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
    },
    alertText: () => call('GET', `/session/${id}/alert/text`).catch(() => null),
    async answerPrompt(text) {
      await call('POST', `/session/${id}/alert/text`, { text });
      await call('POST', `/session/${id}/alert/accept`, {});
    },
    windowHandles: () => call('GET', `/session/${id}/window/handles`),
    switchToWindow: (handle) => call('POST', `/session/${id}/window`, { handle }),
    programPid() {
      const pid = childProcesses(driver.pid!).find((child) => processName(child) === 'brindlemar');
      if (pid === undefined) throw new Error('the program is not running');
      return pid;
    },
    async quit() {
      // The program must be gone before the next launch: a survivor would
      // hold the single-instance name and take that launch over.
      const program = childProcesses(driver.pid!).find((child) => processName(child) === 'brindlemar');
      await call('DELETE', `/session/${id}`).catch(() => undefined);
      driver.kill();
      if (program === undefined) return;
      const end = Date.now() + 5_000;
      while (processName(program) === 'brindlemar' && Date.now() < end) await new Promise((done) => setTimeout(done, 50));
      if (processName(program) === 'brindlemar') process.kill(program, 'SIGKILL');
    },
  };
}

/** Starts the program once in `home` to store `folder` as the last folder, so the next launch shows it in the sidebar. */
export async function rememberLastFolder(home: string, folder: string): Promise<void> {
  const session = await launchDesktop({ home });
  try {
    // The entry page's own markup already names a title; wait for the page's script to have started.
    await waitForStart(session);
    const saved = await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.brindlemar.setSettings({ lastFolder: arguments[0] }).then(() => done(true), (error) => done(String(error)));`, [folder]);
    if (saved !== true) throw new Error(`the last folder was not stored: ${String(saved)}`);
  } finally {
    await session.quit();
  }
}

/** The command name of a process ("" once it has ended). */
export function processName(pid: number): string {
  try {
    // An ended process stays listed, a zombie, until its parent collects it; a
    // program whose driver was killed waits for the system's first process, which
    // may take a second or more.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const end = stat.lastIndexOf(')');
    return 'ZX'.includes(stat[end + 2]) ? '' : stat.slice(stat.indexOf('(') + 1, end);
  } catch {
    return '';
  }
}

function parentOf(pid: number): number | undefined {
  try {
    // The name in parentheses may hold blanks; the fields after it do not.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined;
  }
}

/** The processes whose parent is `pid`. */
export function childProcesses(pid: number): number[] {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((child) => parentOf(child) === pid);
}

/** Every process below `pid`, children first. */
export function descendantProcesses(pid: number): number[] {
  const children = childProcesses(pid);
  return children.flatMap((child) => [child, ...descendantProcesses(child)]);
}

/**
 * Polls `probe` until it returns a truthy value; the generous limit only
 * matters on a busy machine. On a time-out the error names the condition and,
 * when `seen` is given, what it reads of the page then.
 */
export async function waitFor<T>(probe: () => Promise<T>, timeout = 45_000, seen?: () => Promise<unknown>): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    // Name the condition: on a busy machine the failure report is all there is to go on.
    if (Date.now() > end) {
      const state = seen ? `; the page showed ${JSON.stringify(await seen().catch((error: unknown) => String(error)))}` : '';
      throw new Error(`timed out waiting for the page: ${String(probe).replace(/\s+/g, ' ').slice(0, 300)}${state}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Clicks the sidebar's entry for the note at `path` once the sidebar lists it. */
export async function openFromSidebar(session: DesktopSession, path: string, timeout = 90_000): Promise<void> {
  const label = `#file-tree .tree-label[data-path="${path}"]`;
  await waitFor(() => session.execute<boolean>('return document.querySelector(arguments[0]) !== null', [label]), timeout);
  await session.click(label);
}

/**
 * Replaces the value of the input `selector` by typing, as a user would
 * (select all, Backspace, the text), until the input holds exactly `value`:
 * a key lost on a loaded machine would otherwise send a wrong address or key.
 */
export async function typeIntoInput(session: DesktopSession, selector: string, value: string): Promise<void> {
  const holds = () => session.execute<boolean>('return document.querySelector(arguments[0])?.value === arguments[1]', [selector, value]);
  for (let attempt = 1; ; attempt += 1) {
    await session.click(selector);
    await session.typeKeys('\uE009a');
    await session.typeKeys(`\uE003${value}`);
    if (await waitFor(holds, 5_000).catch(() => false)) return;
    if (attempt === 3) throw new Error(`${selector} never held "${value}"`);
  }
}

/**
 * Waits until every start-up step has run: the menu's items are enabled as
 * their modules register, and the window's key and focus handlers exist.
 */
export async function waitForStart(session: DesktopSession): Promise<void> {
  // On a machine busy with other suites start-up alone can take a minute.
  await waitFor(() => session.execute<boolean>('return document.getElementById("app")?.dataset.brinStarted === "true"'), 90_000);
}

/**
 * Keeps every text the status bar flashes from now on, so that a test can wait
 * for a message shown only for a moment. Answers a reader of the texts kept.
 */
export async function keepFlashes(session: DesktopSession): Promise<() => Promise<string[]>> {
  await session.execute(`const area = document.getElementById('status-flash');
    const kept = (window.__keptFlashes = []);
    new MutationObserver(() => area.textContent && kept.push(area.textContent)).observe(area, { childList: true, characterData: true, subtree: true });`);
  return () => session.execute<string[]>('return window.__keptFlashes');
}

/** Keeps a picture of the window when BRIN_SCREENSHOTS names a folder, to look at by eye. */
export async function keepScreenshot(session: DesktopSession | undefined, name: string): Promise<void> {
  const folder = process.env.BRIN_SCREENSHOTS;
  if (!folder || !session) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), await session.screenshot());
}
