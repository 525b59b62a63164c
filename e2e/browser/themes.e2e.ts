import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

test('switching the built-in theme changes the colours the page is drawn with', async () => {
  session = await openLight('/');
  await session.page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
  // Start-up restores the stored theme before it shows the first document; a
  // switch made earlier would be undone by it.
  await session.page.waitForSelector('#editor h1');
  // Theme changes ease in; the test reads the end state directly.
  await session.page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
  const colours = () =>
    session!.page.evaluate(() => {
      const style = getComputedStyle(document.body);
      return { background: style.backgroundColor, text: style.color, scheme: style.colorScheme };
    });
  await expect.poll(colours, { timeout: 15_000 }).toEqual({ background: 'rgb(255, 255, 255)', text: 'rgb(31, 35, 40)', scheme: 'light' });
  await session.page.evaluate(() => {
    document.body.dataset.theme = 'midnight';
  });
  await expect.poll(colours, { timeout: 15_000 }).toEqual({ background: 'rgb(13, 17, 23)', text: 'rgb(201, 209, 217)', scheme: 'dark' });
});
