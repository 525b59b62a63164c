// The find bar's marks in the browser edition follow the text: typing and
// Replace all renew them, closing removes them for good.
import { afterEach, expect, test } from 'vitest';
import { openLight, pageIdle, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

/** The text under each mark of the find highlights, and under the current one. */
const marks = (session: LightSession) =>
  session.page.evaluate(() => {
    const texts = (name: string) => [...(CSS.highlights.get(name) ?? [])].map((range) => range.toString().toLowerCase());
    return { all: texts('brindlemar-find'), active: texts('brindlemar-find-active') };
  });

test('typing and Replace all renew the marks; closing removes them and a later change brings none back', async () => {
  session = await openLight('/', { width: 1280, height: 900 });
  const { page } = session;
  await page.waitForSelector('#editor h1');
  const words = await page.evaluate(() => document.querySelector('#editor .ProseMirror')!.textContent!.toLowerCase().split('plain').length - 1);
  expect(words).toBeGreaterThan(0);

  await page.click('#editor h1');
  await page.keyboard.press('End');
  await page.keyboard.press('Control+f');
  await page.waitForSelector('#findbar:not([hidden])');
  await page.keyboard.type('plain');
  await expect.poll(async () => (await marks(session!)).all.length).toBe(words);
  expect(await page.textContent('#find-count')).toBe(`1 of ${words}`);

  // Typing in the document while the bar is open marks the new word too.
  await page.click('#editor h1');
  await page.keyboard.press('End');
  await page.keyboard.type(' plain');
  await expect.poll(async () => (await marks(session!)).all.length).toBe(words + 1);
  await expect.poll(() => page.textContent('#find-count')).toBe(`1 of ${words + 1}`);
  expect((await marks(session)).all.every((text) => text === 'plain')).toBe(true);

  // Replace all changes every word; no mark stays on the new text.
  await page.keyboard.press('Control+Shift+H');
  await page.waitForSelector('#replace-overlay:not([hidden])');
  await page.fill('#replace-panel [data-find]', 'plain');
  await page.fill('#replace-panel [data-replace]', 'simple');
  await page.click('#replace-panel [data-action="all"]');
  await expect.poll(() => page.evaluate(() => document.querySelector('#editor .ProseMirror')!.textContent!.includes('simple'))).toBe(true);
  await expect.poll(() => marks(session!)).toEqual({ all: [], active: [] });

  // Closing both removes every mark; changing the text afterwards adds none.
  await page.keyboard.press('Escape');
  await page.waitForSelector('#replace-overlay', { state: 'hidden' });
  await page.fill('#find-input', 'simple');
  await expect.poll(async () => (await marks(session!)).all.length).toBe(words + 1);
  await page.click('#find-close');
  expect(await marks(session)).toEqual({ all: [], active: [] });
  await page.click('#editor h1');
  await page.keyboard.press('End');
  await page.keyboard.type(' simple');
  await expect.poll(() => page.evaluate(() => document.querySelector('#editor h1')!.textContent!.endsWith('simple simple'))).toBe(true);
  await pageIdle(page);
  expect(await marks(session)).toEqual({ all: [], active: [] });
  expect(session.errors).toEqual([]);
});
