// Help in the browser edition: nothing of help loads at start, the drawer
// layout at 760 px, and a language switch in the middle of a long article
// keeps the reader's place and focus.
import { resolve } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

/**
 * Presses F1 until help shows: the page takes its keys only at the end of
 * start-up, a moment after the first document is shown.
 */
async function pressF1(page: Page): Promise<void> {
  await expect
    .poll(
      async () => {
        await page.keyboard.press('F1');
        return page.evaluate(() => document.getElementById('help-overlay')?.hidden === false && !!document.querySelector('#help-article h1'));
      },
      { timeout: 30_000, interval: 300 },
    )
    .toBe(true);
}

async function open(width = 1280, height = 900) {
  session = await openLight('/', { width, height });
  const { page } = session;
  const loaded: string[] = [];
  page.on('request', (request) => loaded.push(new URL(request.url()).pathname));
  await page.waitForSelector('#editor h1');
  return { page, loaded };
}

test('no help chunk loads at start; F1 loads the panel once and shows Welcome', async () => {
  const { page, loaded } = await open();
  await page.waitForLoadState('networkidle');
  expect(loaded.filter((path) => /help-(panel|messages)/.test(path))).toEqual([]);
  await pressF1(page);
  expect(await page.evaluate(() => document.querySelector('#help-article h1')?.textContent)).toBe('Welcome to Brindlemar');
  expect(loaded.filter((path) => /help-panel-[0-9a-f]{8}\.js$/.test(path))).toHaveLength(1);
  expect(loaded.filter((path) => /help-messages-[0-9a-f]{8}\.js$/.test(path))).toHaveLength(1);
  expect(await page.evaluate(() => getComputedStyle(document.getElementById('help-overlay')!).zIndex)).toBe('1800');
});

test('at 760 px the dialog fills the window and the contents are a drawer opened by its button', async () => {
  const { page } = await open(760, 700);
  await pressF1(page);
  const layout = () =>
    page.evaluate(() => {
      const dialog = document.getElementById('help-dialog')!.getBoundingClientRect();
      const navigation = document.getElementById('help-navigation')!;
      const toggle = getComputedStyle(document.getElementById('help-contents-toggle')!).display !== 'none';
      return { width: dialog.width, height: dialog.height, drawer: getComputedStyle(navigation).visibility, toggle };
    });
  expect(await layout()).toEqual({ width: 760, height: 700, drawer: 'hidden', toggle: true });
  await page.click('#help-contents-toggle');
  await expect.poll(async () => (await layout()).drawer).toBe('visible');
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('help-search');
  await page.click('#help-toc [data-help-article="capture"]');
  await expect.poll(async () => (await layout()).drawer).toBe('hidden');
});

test('a language switch in the middle of an article keeps the same block at the same height and the focused button', async () => {
  const { page } = await open(1280, 480);
  await pressF1(page);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('brindlemar:help-topic', { detail: { article: 'publish-overview' } })));
  await page.waitForSelector('#help-article [data-help-block="5"]');
  const place = () =>
    page.evaluate(() => {
      const main = document.getElementById('help-main')!;
      const block = document.querySelector<HTMLElement>('#help-article [data-help-block="5"]')!;
      return {
        offset: Math.round(block.getBoundingClientRect().top - main.getBoundingClientRect().top),
        scrolled: main.scrollTop > 0,
        focus: (document.activeElement as HTMLElement).dataset.helpFocus,
      };
    });
  await page.evaluate(() => {
    const main = document.getElementById('help-main')!;
    const block = document.querySelector<HTMLElement>('#help-article [data-help-block="5"]')!;
    main.scrollTop += block.getBoundingClientRect().top - main.getBoundingClientRect().top - 120;
    document.querySelector<HTMLElement>('[data-help-focus="complete"]')!.focus({ preventScroll: true });
  });
  const before = await place();
  expect(before).toMatchObject({ scrolled: true, focus: 'complete' });
  // The language control sits under the help overlay; its change is what a pick in it does.
  await page.evaluate(() => {
    const choice = document.getElementById('app-language') as HTMLSelectElement;
    choice.value = 'de';
    choice.dispatchEvent(new Event('change'));
  });
  await expect.poll(() => page.evaluate(() => document.querySelector('#help-article h1')?.textContent)).toBe('Veröffentlichen und exportieren');
  const after = await place();
  expect(Math.abs(after.offset - before.offset)).toBeLessThanOrEqual(1);
  expect(after.focus).toBe('complete');
});

test('the search placeholder is shown whole in every language, in the wide layout and the drawer: it wraps in its field', async () => {
  const cut = async (page: Page) =>
    page.evaluate(() => {
      const input = document.getElementById('help-search') as HTMLInputElement;
      const hint = document.querySelector<HTMLElement>('.help-search-hint')!;
      const field = document.querySelector<HTMLElement>('.help-search-field')!.getBoundingClientRect();
      const box = hint.getBoundingClientRect();
      const whole = hint.textContent === input.placeholder && hint.scrollWidth <= hint.clientWidth && box.bottom <= field.bottom && box.right <= field.right;
      return whole && hint.checkVisibility() ? null : `${document.documentElement.lang}: "${input.placeholder}" is cut`;
    });
  const problems: string[] = [];
  for (const [width, height] of [
    [1280, 900],
    [760, 700],
  ]) {
    const { page } = await open(width, height);
    await pressF1(page);
    if (width < 1000) await page.click('#help-contents-toggle');
    for (const [locale, tag] of [
      ['en', 'en-CA'],
      ['fr', 'fr-CA'],
      ['es', 'es'],
      ['de', 'de-DE'],
      ['zh-TW', 'zh-TW'],
      ['pt-BR', 'pt-BR'],
    ]) {
      await page.evaluate((id) => {
        const choice = document.getElementById('app-language') as HTMLSelectElement;
        choice.value = id;
        choice.dispatchEvent(new Event('change'));
      }, locale);
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(tag);
      const found = await cut(page);
      if (found) problems.push(`${width} px, ${found}`);
    }
    await page.locator('#help-navigation').screenshot({ path: resolve(__dirname, `../../build/e2e-help/search-${width}.png`) });
    // Typed text hides the drawn placeholder.
    await page.fill('#help-search', 'Word');
    expect(await page.evaluate(() => document.querySelector<HTMLElement>('.help-search-hint')!.checkVisibility({ visibilityProperty: true }))).toBe(false);
    await session!.close();
    session = undefined;
  }
  expect(problems).toEqual([]);
});
