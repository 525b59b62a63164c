// The two engines the page benchmarks measure in: headless Chromium through
// playwright-core, and WebKitGTK (the desktop edition's engine) through
// WebKitWebDriver and its MiniBrowser under its own X server.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { chromium } from 'playwright-core';

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

/**
 * The page operations the measurements use: `evaluate` runs an (async)
 * function with one argument in the page, `clickAt` and `press` are user
 * input, `reload` loads the page again (settling once the new page exists).
 */
export async function chromiumEngine(viewport) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
  return {
    name: 'chromium',
    async open(url) {
      const page = await browser.newPage({ viewport });
      await page.goto(url);
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        clickAt: (x, y) => page.mouse.click(x, y),
        press: (key) => page.keyboard.press(key),
        reload: () => page.reload({ waitUntil: 'commit' }),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

/** WebKitGTK through WebKitWebDriver, which starts a MiniBrowser for each page, under its own X server. */
export async function webkitEngine(viewport) {
  const port = await freePort();
  const driver = spawn('xvfb-run', ['-a', '-s', '-screen 0 1400x1000x24', 'dbus-run-session', '--', 'WebKitWebDriver', `--port=${port}`], {
    stdio: 'ignore',
    detached: true,
  });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(base + path, { method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    const json = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  for (let attempt = 0; ; attempt += 1) {
    try {
      await call('GET', '/status');
      break;
    } catch (error) {
      if (attempt > 200) throw error;
      await pause(100);
    }
  }
  const browserOptions = { binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] };
  return {
    name: 'webkitgtk',
    async open(url) {
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } } });
      const session = `/session/${sessionId}`;
      await call('POST', `${session}/window/rect`, viewport).catch(() => undefined);
      await call('POST', `${session}/url`, { url });
      const evaluate = async (fn, arg) => {
        const script = `const done = arguments[arguments.length - 1];
          Promise.resolve().then(() => (${fn})(arguments[0])).then((value) => done({ value }), (error) => done({ error: String(error) }));`;
        const result = await call('POST', `${session}/execute/async`, { script, args: [arg ?? null] });
        if (result?.error) throw new Error(result.error);
        return result?.value;
      };
      const keys = (value) => ({ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] });
      return {
        evaluate,
        clickAt: (x, y) =>
          call('POST', `${session}/actions`, {
            actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
              { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerUp', button: 0 },
            ] }],
          }),
        press: (key) => call('POST', `${session}/actions`, { actions: [keys(key === 'Space' ? ' ' : key)] }),
        reload: () => call('POST', `${session}/refresh`, {}),
        close: () => call('DELETE', session).catch(() => undefined),
      };
    },
    close: async () => {
      try {
        process.kill(-driver.pid);
      } catch {
        // Already gone.
      }
    },
  };
}
