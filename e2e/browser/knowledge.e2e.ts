// The Library panel in a real browser: dragging board cards, the narrow
// layout, the focus kept inside the dialog, the graph's keyboard use and a
// tool's preview brought into view.
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let browser: Browser;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'knowledge.vite.config.ts'));
  browser = site.browser;
}, 240_000);

afterAll(async () => {
  await site?.close();
});

async function openPage(width: number, height = 900): Promise<void> {
  errors.length = 0;
  page = await browser.newPage({ viewport: { width, height } });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.origin}/knowledge.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}

afterEach(async () => {
  await page?.close();
  expect(errors).toEqual([]);
});

const openView = (view: string) => page.evaluate((name) => (window as unknown as { knowledgeFixture: { panel: { open(o: object): Promise<void> } } }).knowledgeFixture.panel.open({ view: name }), view);
const closePanel = () => page.evaluate(() => (window as unknown as { knowledgeFixture: { panel: { close(): void } } }).knowledgeFixture.panel.close());
const storedCard = () => page.evaluate(() => JSON.parse(localStorage.getItem('brindlemar:knowledge-tools:v1')!).board.cards[0]);

test('a dragged card stops at the board edge and keeps its place after reopening', async () => {
  await openPage(1300);
  await openView('board');
  const card = page.locator('.sk-card[data-card="card-1"]');
  await card.waitFor();
  await card.scrollIntoViewIfNeeded();
  const box = (await card.locator('.sk-card-title').boundingBox())!;
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x + 400, box.y + 300, { steps: 5 });
  await page.mouse.up();
  await expect.poll(storedCard, { timeout: 30_000 }).toMatchObject({ x: 1800, y: 1200 });
  await closePanel();
  await openView('board');
  await expect.poll(() => card.evaluate((element) => [element.style.left, element.style.top]), { timeout: 30_000 }).toEqual(['1800px', '1200px']);
});

test('below 720 pixels the dialog fills the window', async () => {
  await openPage(600, 800);
  await openView('notes');
  const box = (await page.locator('.sk-dialog').boundingBox())!;
  expect([box.x, box.y, box.width, box.height]).toEqual([0, 0, 600, 800]);
});

test('Tab cycles inside the dialog; Escape closes it and gives the focus back', async () => {
  await openPage(1300);
  await page.focus('#outside');
  await openView('graph');
  await page.locator('.sk-node').first().waitFor();
  expect(await page.evaluate(() => document.activeElement?.className)).toBe('sk-close');
  const seen = new Set<string>();
  for (let step = 0; step < 20; step += 1) {
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.querySelector('.sk-dialog')!.contains(document.activeElement))).toBe(true);
    seen.add(await page.evaluate(() => document.activeElement?.getAttribute('class') ?? ''));
  }
  expect(seen).toContain('sk-close');
  await page.keyboard.press('Shift+Tab');
  expect(await page.evaluate(() => document.querySelector('.sk-dialog')!.contains(document.activeElement))).toBe(true);
  await page.keyboard.press('Escape');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id), { timeout: 30_000 }).toBe('outside');
  expect(await page.locator('.sk-dialog').count()).toBe(0);
});

test('Enter on a graph node opens its note', async () => {
  await openPage(1300);
  await openView('graph');
  const hub = page.locator('.sk-node[data-path="/w/Hub.md"]');
  await hub.focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => page.evaluate(() => (window as unknown as { knowledgeFixture: { opened: string[] } }).knowledgeFixture.opened), { timeout: 30_000 }).toEqual(['/w/Hub.md']);
});

test('the preview a tool shows below the fold is scrolled into view', async () => {
  await openPage(1300, 700);
  await openView('tools');
  await page.getByRole('button', { name: 'Open or create' }).click();
  const preview = page.locator('.sk-preview');
  await preview.waitFor();
  await expect.poll(async () => {
    const box = await preview.boundingBox();
    return !!box && box.y >= 0 && box.y + box.height <= 700;
  }).toBe(true);
});

test('a choice holding a very long note name stays inside its card', async () => {
  await openPage(1300);
  await openView('tools');
  await page.locator('.sk-card-tool select').nth(1).waitFor();
  const overflowing = await page.evaluate(() =>
    [...document.querySelectorAll('.sk-card-tool')].flatMap((card) => {
      const edge = card.getBoundingClientRect().right;
      return [...card.querySelectorAll('select, input, textarea, button')].filter((field) => field.getBoundingClientRect().right > edge).map((field) => field.outerHTML.slice(0, 60));
    }),
  );
  expect(overflowing).toEqual([]);
});

test('beside a long folder path, the Remove button keeps its word whole (de)', async () => {
  await openPage(1300);
  await page.evaluate(() => (window as unknown as { knowledgeFixture: { setInterfaceLanguage(id: string): Promise<void> } }).knowledgeFixture.setInterfaceLanguage('de'));
  await openView('tools');
  await page.locator('.sk-folder button').first().waitFor();
  const lines = await page.evaluate(() =>
    [...document.querySelectorAll('.sk-folder button')].map((button) => {
      const range = document.createRange();
      range.selectNodeContents(button);
      return `${button.textContent}: ${new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size}`;
    }),
  );
  expect(lines).toEqual(['Entfernen: 1', 'Entfernen: 1']);
});

test.each([
  ['en', 'Find notes, headings, or values'],
  ['de', 'Notizen, Überschriften oder Werte finden'],
  ['fr', 'Chercher des notes, des titres ou des valeurs'],
])('the hints of the Notes filters show whole (%s)', async (language, searchHint) => {
  await openPage(1300);
  await page.evaluate((id) => (window as unknown as { knowledgeFixture: { setInterfaceLanguage(id: string): Promise<void> } }).knowledgeFixture.setInterfaceLanguage(id), language);
  await openView('notes');
  await expect.poll(() => page.locator('.sk-form input.sk-field').first().getAttribute('placeholder')).toBe(searchHint);
  const cut = await page.evaluate(() => {
    const measure = document.createElement('canvas').getContext('2d')!;
    return [...document.querySelectorAll<HTMLInputElement>('.sk-form input.sk-field')]
      .filter((field) => {
        const style = getComputedStyle(field);
        measure.font = `${style.fontSize} ${style.fontFamily}`;
        const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return measure.measureText(field.placeholder).width > room;
      })
      .map((field) => field.placeholder);
  });
  expect(cut).toEqual([]);
});
