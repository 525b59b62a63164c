import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

test('the entry page loads with no console errors', async () => {
  session = await openLight('/');
  await session.page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
  expect(await session.page.title()).toMatch(/Brindlemar Light$/);
  expect(session.errors).toEqual([]);
});
