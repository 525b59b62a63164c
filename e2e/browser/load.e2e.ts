import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

test('the entry page loads with no console errors', async () => {
  session = await openLight('/');
  // The ready mark comes before start-up runs; the welcome document is shown once it has.
  await session.page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
  await session.page.waitForSelector('#editor h1');
  expect(await session.page.title()).toMatch(/Brindlemar Light$/);
  expect(session.errors).toEqual([]);
});
