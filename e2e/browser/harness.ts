// Debian's Chromium on loopback servers: the browser edition built into
// build/web-dist, or a test-only page built by a Vite config of its own.
// Console errors and page errors are collected so a test can require a
// clean load.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { relative, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll } from 'vitest';
import { startStaticServer } from '../../scripts/static-server.mjs';
import { PAGE_BUILDS } from '../page-builds';

export interface LightSession {
  page: Page;
  origin: string;
  errors: string[];
  close(): Promise<void>;
}

// Flags that keep Chromium from reaching out to the network at start.
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
];

// How long a page's waits and actions may take before they fail, where a
// test names no limit: a page on a busy two-core machine took over the
// engine's default of 30 s to show a chosen folder.
const PAGE_PATIENCE_MS = 90_000;

export async function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArgs, ...extraArgs] });
  // Every page of the browser, also those of `newPage`, comes from a new context.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(PAGE_PATIENCE_MS);
    return context;
  };
  return browser;
}

type StaticServer = Awaited<ReturnType<typeof startStaticServer>>;

async function serve(root: string): Promise<{ server: StaticServer; origin: string }> {
  const server = await startStaticServer(root, 0);
  return { server, origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}` };
}

export interface FixtureSite {
  browser: Browser;
  origin: string;
  close(): Promise<void>;
}

/**
 * The folder of the test-only page `viteConfig` builds, built once per run:
 * test files run side by side, so the first to ask builds the page while the
 * others wait for that build to finish.
 */
async function builtPage(viteConfig: string): Promise<string> {
  // Loaded here, not with this module: most test files build no page, and Vite takes long to load on a busy machine.
  const { build, resolveConfig } = await import('vite');
  const config = await resolveConfig({ configFile: viteConfig, logLevel: 'warn' }, 'build');
  const outDir = resolve(config.root, config.build.outDir);
  const name = relative(process.cwd(), viteConfig).replace(/[^A-Za-z0-9]+/g, '-');
  const [lock, built, failed] = ['lock', 'built', 'failed'].map((end) => resolve(PAGE_BUILDS, `${name}.${end}`));
  mkdirSync(PAGE_BUILDS, { recursive: true });
  let first = true;
  try {
    mkdirSync(lock);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
    first = false;
  }
  if (first) {
    try {
      await build({ configFile: viteConfig });
    } catch (error) {
      writeFileSync(failed, String(error));
      throw error;
    }
    writeFileSync(built, '');
    return outDir;
  }
  // The limit only matters when the building file was stopped; the hook's own limit comes first otherwise.
  for (const end = Date.now() + 300_000; !existsSync(built); await new Promise((done) => setTimeout(done, 200))) {
    if (existsSync(failed)) throw new Error(`The test page of ${viteConfig} did not build: ${readFileSync(failed, 'utf8')}`);
    if (Date.now() > end) throw new Error(`The test page of ${viteConfig} was not built`);
  }
  return outDir;
}

/** Serves the test-only page `viteConfig` builds (see builtPage) and starts a browser with `extraArgs`. */
export async function openFixtureSite(viteConfig: string, extraArgs: string[] = []): Promise<FixtureSite> {
  const { server, origin } = await serve(await builtPage(viteConfig));
  const browser = await launchChromium(extraArgs);
  return {
    browser,
    origin,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

export interface LightOptions {
  /** The browser's language. */
  locale?: string;
  /** More Chromium switches. */
  chromiumArgs?: string[];
  /** A phone's touch screen: touch events and a coarse pointer. */
  touch?: boolean;
}

// The browsers of this test file's sessions, one for each set of switches. A
// session has a context of its own, with its own storage, cache and workers,
// as a new browser would; only Chromium's start, costly on a busy machine,
// is shared.
const browsers = new Map<string, Promise<Browser>>();

function browserWith(args: string[] = []): Promise<Browser> {
  const key = args.join(' ');
  let browser = browsers.get(key);
  if (!browser) {
    browser = launchChromium(args);
    browsers.set(key, browser);
    // A browser that crashed or failed to start is started again by the next session.
    browser.then((started) => started.on('disconnected', () => browsers.delete(key)), () => browsers.delete(key));
  }
  return browser;
}

afterAll(async () => {
  const started = [...browsers.values()];
  browsers.clear();
  await Promise.allSettled(started.map(async (browser) => (await browser).close()));
});

/** Serves the built browser edition and opens `path` in a window of `viewport` (the browser's default without). */
export async function openLight(path = '/', viewport?: { width: number; height: number }, { locale, chromiumArgs, touch }: LightOptions = {}): Promise<LightSession> {
  const { server, origin } = await serve('build/web-dist');
  const browser = await browserWith(chromiumArgs);
  const context = await browser.newContext({ ...(viewport ? { viewport } : {}), ...(locale ? { locale } : {}), ...(touch ? { hasTouch: true, isMobile: true } : {}) });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(origin + path);
  return {
    page,
    origin,
    errors,
    async close() {
      await context.close();
      // The browser lives on and may hold its connections open: end them with the server.
      await server.stop();
    },
  };
}

/**
 * A fresh page of the editor test page at `origin` in `context`, ready for its
 * fixture; its page errors go into `errors`. A test file opens its pages in one
 * context: the page keeps nothing between loads but the browser's cache of the
 * page's own files, so each load need not fetch and compile them again.
 */
export async function openEditorPage(context: BrowserContext, origin: string, errors: string[]): Promise<Page> {
  const page = await context.newPage();
  // With its stack: a page error seen once on a busy machine must say where it came from.
  page.on('pageerror', (error) => errors.push(error.stack || error.message));
  await page.goto(`${origin}/editor.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return page;
}

/**
 * Settles once `page` has run out of work: two idle periods in a row with
 * their full length, which no task due within them cut short. What a check
 * waits for not to happen (a timer, a frame's work) would have happened.
 */
export function pageIdle(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        let quiet = 0;
        const look = (deadline: IdleDeadline) => {
          quiet = deadline.timeRemaining() >= 40 ? quiet + 1 : 0;
          if (quiet === 2) done();
          else requestIdleCallback(look);
        };
        requestIdleCallback(look);
      }),
  );
}
