// The sidebar's layout in a real browser: the overlay on narrow screens with
// its focus trap, touch-sized controls, keyboard use of the tree and the
// bounds of the resize handle.
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let browser: Browser;
let page: Page;
let address: string;
const errors: string[] = [];

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'sidebar.vite.config.ts'));
  browser = site.browser;
  address = `${site.origin}/sidebar.html`;
}, 240_000);

afterAll(async () => {
  await site?.close();
});

async function openPage(width: number): Promise<void> {
  page = await browser.newPage({ viewport: { width, height: 800 } });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
}

beforeEach(() => void (errors.length = 0));
afterEach(async () => {
  await page?.close();
  expect(errors).toEqual([]);
});

const focusedInSidebar = () => page.evaluate(() => document.getElementById('sidebar')!.contains(document.activeElement));
const focusedId = () => page.evaluate(() => document.activeElement?.id ?? '');
const opened = () => page.evaluate(() => (window as unknown as { sidebarFixture: { opened: string[] } }).sidebarFixture.opened);

test('below 720 px the sidebar is a modal overlay that traps the focus and gives it back', async () => {
  await openPage(600);
  expect(await page.evaluate(() => document.body.className)).toContain('sidebar-overlay-mode');
  expect(await page.locator('#sidebar').isVisible()).toBe(false);

  await page.locator('#btn-sidebar').focus();
  await page.keyboard.press('Enter');
  const box = (await page.locator('#sidebar').boundingBox())!;
  expect(box).toMatchObject({ x: 0, y: 56, width: 330, height: 800 - 56 - 44 });
  expect(await page.locator('#sidebar-backdrop').isVisible()).toBe(true);
  expect(await page.locator('#sidebar').getAttribute('role')).toBe('dialog');

  for (let press = 0; press < 14; press += 1) {
    await page.keyboard.press(press % 3 === 0 ? 'Shift+Tab' : 'Tab');
    expect(await focusedInSidebar()).toBe(true);
  }
  const heights = await page.$$eval('#sidebar button', (buttons) =>
    buttons.filter((button) => button.getClientRects().length > 0).map((button) => [button.textContent, button.getBoundingClientRect().height] as const),
  );
  expect(heights.length).toBeGreaterThan(6);
  expect(heights.filter(([, height]) => height < 44)).toEqual([]);

  await page.keyboard.press('Escape');
  expect(await page.locator('#sidebar').isVisible()).toBe(false);
  expect(await focusedId()).toBe('btn-sidebar');

  // A click beside the panel lands on the backdrop, not on the page behind, and closes it.
  await page.locator('#btn-sidebar').click();
  await page.mouse.click(500, 400);
  expect(await page.locator('#sidebar').isVisible()).toBe(false);

  await page.setViewportSize({ width: 1200, height: 800 });
  await page.waitForFunction(() => !document.body.classList.contains('sidebar-overlay-mode'));
  expect(await page.locator('#sidebar').isVisible()).toBe(true);
});

test('the tree is used from the keyboard: Enter opens a folder, Tab reaches its documents, Enter opens one', async () => {
  await openPage(1200);
  const folder = page.locator('.tree-label.dir');
  await folder.focus();
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('packing.md');

  await folder.focus();
  await page.keyboard.press('Enter');
  expect(await folder.getAttribute('aria-expanded')).toBe('true');
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('day 1.md');
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Trash day 1.md');
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('day 2.md');
  await page.keyboard.press('Enter');
  expect(await opened()).toEqual(['web:/Trip/Notes/day 2.md']);

  // A folder's documents sit one step in from the folder and its siblings.
  const left = (name: string) => page.locator('.tree-label', { hasText: name }).evaluate((label) => label.getBoundingClientRect().left);
  const [folderLeft, siblingLeft, childLeft] = [await left('Notes'), await left('packing.md'), await left('day 1.md')];
  expect(siblingLeft).toBe(folderLeft);
  expect(childLeft - folderLeft).toBeGreaterThanOrEqual(12);
});

test('a name too long for the sidebar ends in an ellipsis, not a cut letter', async () => {
  await openPage(1200);
  const name = page.locator('.tree-label.file .name', { hasText: 'Everything to pack' });
  // The ellipsis is drawn only for text in a block of its own that overflows it.
  expect(
    await name.evaluate((element) => {
      const style = getComputedStyle(element);
      return { clipped: element.scrollWidth > element.clientWidth, display: style.display, ending: style.textOverflow, wrap: style.whiteSpace };
    }),
  ).toEqual({ clipped: true, display: 'block', ending: 'ellipsis', wrap: 'nowrap' });
});

test('dragging the edge resizes the sidebar between 180 and 480 pixels', async () => {
  await openPage(1200);
  const handle = (await page.locator('#sidebar-resize').boundingBox())!;
  const drag = async (toX: number) => {
    const start = (await page.locator('#sidebar-resize').boundingBox())!;
    await page.mouse.move(start.x + start.width / 2, start.y + 100);
    await page.mouse.down();
    await page.mouse.move(toX, start.y + 120, { steps: 4 });
    await page.mouse.up();
    return (await page.locator('#sidebar').boundingBox())!.width;
  };
  expect(handle.x).toBeGreaterThan(250);
  expect(await drag(350)).toBeCloseTo(350, -1);
  expect(await drag(5)).toBe(180);
  expect(await drag(1100)).toBe(480);
  expect(await page.evaluate(() => document.documentElement.style.getPropertyValue('--sidebar-width'))).toBe('480px');
});
