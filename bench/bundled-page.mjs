// A blank headless Chromium page holding one bench entry bundled as a single
// script, for the benchmarks that time pure functions in the page.
import { chromium } from 'playwright-core';
import { build } from 'vite';

/**
 * Bundles `entry` so that its exports are `window[name]` in the page, loads it
 * into a blank page of a Chromium started with `extraArgs`, and resolves to
 * what `measure(page)` resolves to; the browser is closed whatever happens.
 */
export async function measureInBundledPage({ entry, name, extraArgs = [] }, measure) {
  const bundle = await build({
    configFile: false,
    logLevel: 'error',
    build: { write: false, minify: false, lib: { entry, formats: ['iife'], name } },
  });
  const code = (Array.isArray(bundle) ? bundle[0] : bundle).output[0].code;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', ...extraArgs],
  });
  try {
    const page = await browser.newPage();
    await page.addScriptTag({ content: code });
    return await measure(page);
  } finally {
    await browser.close();
  }
}
