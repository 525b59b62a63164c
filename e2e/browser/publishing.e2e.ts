// Publishing in Chromium: the panel over the browser edition's callbacks
// builds a static site in the page, and the site's pages are then opened
// from a loopback server under their own content policy.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startStaticServer } from '../../scripts/static-server.mjs';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let page: Page;

interface FixtureWindow {
  publishingFixture: {
    open(): Promise<string[]>;
    publishSite(): Promise<{ status: string; files: { path: string; base64: string }[] }>;
  };
}

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'publishing.vite.config.ts'));
  page = await (await site.browser.newContext()).newPage();
  await page.goto(`${site.origin}/publishing.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}, 240_000);

afterAll(async () => {
  await site?.close();
});

test('the browser edition offers HTML, PDF and the site, no engine format', async () => {
  const offered = await page.evaluate(() => (window as unknown as FixtureWindow).publishingFixture.open());
  expect(offered).toEqual(['html', 'pdf', 'site']);
});

test('a two-page site with an image and a diagram opens under its own policy, link and image working', async () => {
  const result = await page.evaluate(() => (window as unknown as FixtureWindow).publishingFixture.publishSite());
  expect(result.status).toBe('Static site saved.');
  expect(result.files.map((file) => file.path)).toEqual(['guide.html', 'img/logo.png', 'other.html']);
  const folder = mkdtempSync(join(tmpdir(), 'brin-site-'));
  for (const file of result.files) {
    mkdirSync(dirname(join(folder, file.path)), { recursive: true });
    writeFileSync(join(folder, file.path), Buffer.from(file.base64, 'base64'));
  }
  const server: Server = await startStaticServer(folder, 0);
  try {
    const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const reader = await (await site.browser.newContext()).newPage();
    const problems: string[] = [];
    // Failed loads are told by their address; the browser's own favicon request is not the site's.
    reader.on('console', (message) => {
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) problems.push(message.text());
    });
    reader.on('response', (response) => {
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) problems.push(`${response.status()} ${response.url()}`);
    });
    reader.on('pageerror', (error) => problems.push(error.message));
    await reader.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`));
    });

    await reader.goto(`${origin}/guide.html`);
    expect(await reader.locator('meta[http-equiv="Content-Security-Policy"]').count()).toBe(1);
    await reader.waitForFunction(() => {
      const image = document.querySelector('img');
      return image?.complete && image.naturalWidth === 1;
    });
    await reader.click('a[href="other.html"]');
    await reader.waitForURL(`${origin}/other.html`);
    expect(await reader.locator('.mermaid-rendered svg').count()).toBe(1);
    expect(await reader.locator('a[href="guide.html"]').count()).toBe(1);
    expect(problems).toEqual([]);
  } finally {
    await new Promise((done) => server.close(done));
  }
});
