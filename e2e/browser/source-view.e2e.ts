// The source view of the browser edition fills the editor area and scrolls
// inside it, at every window height.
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
