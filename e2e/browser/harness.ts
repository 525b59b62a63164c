// Debian's Chromium on loopback servers: the browser edition built into
// build/web-dist, or a test-only page built by a Vite config of its own.
// Console errors and page errors are collected so a test can require a
// clean load.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { relative, resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build, resolveConfig } from 'vite';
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

async function serve(root: string): Promise<{ server: Server; origin: string }> {
  const server: Server = await startStaticServer(root, 0);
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

/** Serves the built browser edition and opens `path` in a window of `viewport` (the browser's default without). */
export async function openLight(path = '/', viewport?: { width: number; height: number }, { locale, chromiumArgs, touch }: LightOptions = {}): Promise<LightSession> {
  const { server, origin } = await serve('build/web-dist');
  const browser = await launchChromium(chromiumArgs);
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
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

/** A fresh page of the editor test page at `origin`, ready for its fixture; its page errors go into `errors`. */
export async function openEditorPage(browser: Browser, origin: string, viewport: { width: number; height: number }, errors: string[]): Promise<Page> {
  const page = await (await browser.newContext({ viewport })).newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/editor.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return page;
}
