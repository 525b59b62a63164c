// The source view of the browser edition fills the editor area and scrolls
// inside it, at every window height.
import { resolve } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

test('the source view fills the editor area and scrolls inside it', async () => {
  session = await openLight('/', { width: 1280, height: 1000 });
  const { page } = session;
  await page.waitForSelector('#editor h1');
  await expect
    .poll(async () => {
      await page.keyboard.press('Control+/');
      return page.evaluate(() => !!document.querySelector('#source-editor:not([hidden]) .cm-content'));
    }, { interval: 500 })
    .toBe(true);
  const boxes = () =>
    page.evaluate(() => {
      const area = document.getElementById('editor-wrap')!.getBoundingClientRect();
      const scroller = document.querySelector('#source-editor .cm-scroller')!;
      const view = scroller.getBoundingClientRect();
      return { area: [area.top, area.height, area.width], view: [view.top, view.height, view.width], scrolls: scroller.scrollHeight > scroller.clientHeight };
    });
  const first = await boxes();
  expect(first.view.map(Math.round)).toEqual(first.area.map(Math.round));
  await page.setViewportSize({ width: 1000, height: 700 });
  await expect.poll(async () => { const now = await boxes(); return now.view.map(Math.round).join() === now.area.map(Math.round).join() && now.area[1] < first.area[1]; }).toBe(true);
  expect((await boxes()).scrolls).toBe(true);
});

test('in a dark theme every coloured piece of the source view reads on the page at 4.5:1 or more', async () => {
  session = await openLight('/', { width: 1280, height: 900 });
  const { page } = session;
  await page.waitForSelector('#editor h1');
  await page.evaluate(() => (document.body.dataset.theme = 'midnight'));
  await expect
    .poll(async () => {
      await page.keyboard.press('Control+/');
      return page.evaluate(() => !!document.querySelector('#source-editor:not([hidden]) .cm-content'));
    }, { interval: 500 })
    .toBe(true);
  // The source view colours its text once its language has loaded.
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('#source-editor .cm-line span[class]').length > 0)).toBe(true);
  const low = await page.evaluate(() => {
    const channels = (colour: string) => (colour.match(/[\d.]+/g) ?? []).slice(0, 3).map(Number);
    const luminance = (colour: string) => {
      const [r, g, b] = channels(colour).map((byte) => {
        const s = byte / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const page = getComputedStyle(document.querySelector('#source-editor .cm-editor')!).backgroundColor;
    const seen = new Map<string, string>();
    for (const span of document.querySelectorAll<HTMLElement>('#source-editor .cm-line span')) seen.set(getComputedStyle(span).color, span.textContent ?? '');
    return [...seen].flatMap(([colour, text]) => {
      const [a, b] = [luminance(colour), luminance(page)];
      const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      return ratio < 4.5 ? [`"${text}" in ${colour}: ${ratio.toFixed(2)}`] : [];
    });
  });
  await page.screenshot({ path: resolve(__dirname, '../../build/e2e-source/midnight.png') });
  expect(low).toEqual([]);
});
