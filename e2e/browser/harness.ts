// Debian's Chromium on loopback servers: the browser edition built into
// build/web-dist, or a test-only page built by a Vite config of its own.
// Console errors and page errors are collected so a test can require a
// clean load.
import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build } from 'vite';
import { startStaticServer } from '../../scripts/static-server.mjs';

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

export function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: [...chromiumArgs, ...extraArgs] });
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
 * Builds a test-only page with `viteConfig` into `outDir` (whatever folder the
 * config names: test files that build at once each need a folder of their own),
 * serves it and starts a browser with `extraArgs`.
 */
export async function openFixtureSite(viteConfig: string, outDir: string, extraArgs: string[] = []): Promise<FixtureSite> {
  await build({ configFile: viteConfig, build: { outDir: resolve(outDir) } });
  const { server, origin } = await serve(resolve(outDir));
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
}

/** Serves the built browser edition and opens `path` in a window of `viewport` (the browser's default without). */
export async function openLight(path = '/', viewport?: { width: number; height: number }, { locale, chromiumArgs }: LightOptions = {}): Promise<LightSession> {
  const { server, origin } = await serve('build/web-dist');
  const browser = await launchChromium(chromiumArgs);
  const page = await (await browser.newContext({ ...(viewport ? { viewport } : {}), ...(locale ? { locale } : {}) })).newPage();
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
