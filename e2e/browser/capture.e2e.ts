// The capture queue in two tabs of one browser, over the real local storage
// and Web Locks: neither tab loses what the other wrote.
import { resolve } from 'node:path';
import type { BrowserContext, Frame, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
let context: BrowserContext;
let pages: Page[];

declare global {
  interface Window {
    captureFixture: {
      captureMany(prefix: string, count: number): Promise<void>;
      send(hold: boolean): Promise<{ flushed: number; pending: number; error: string | null }>;
      releaseSend(): void;
      stored(): string[];
    };
  }
}

const captureMany = (page: Page | Frame, prefix: string, count: number) => page.evaluate(([p, n]) => window.captureFixture.captureMany(p, n), [prefix, count] as const);
const send = (page: Page, hold: boolean) => page.evaluate((h) => window.captureFixture.send(h), hold);
const stored = (page: Page | Frame) => page.evaluate(() => window.captureFixture.stored());

beforeAll(async () => {
  site = await openFixtureSite(resolve(__dirname, 'capture.vite.config.ts'));
}, 240_000);

beforeEach(async () => {
  await context?.close();
  context = await site.browser.newContext();
  pages = [await context.newPage(), await context.newPage()];
  for (const page of pages) {
    await page.goto(`${site.origin}/capture.html`);
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  }
});

afterAll(async () => {
  await context?.close();
  await site?.close();
});

// Two queues of one storage area: two frames of one page. (Tabs in separate
// renderer processes see each other's local storage writes only later, in
// an order the lock does not govern; the inbox lives in one page.)
test('captures made in two windows of one page at the same moment are all kept', async () => {
  const frames: Frame[] = [];
  for (const name of ['left', 'right']) {
    await pages[0].evaluate(
      (frameName) =>
        new Promise((loaded) => {
          const frame = document.createElement('iframe');
          frame.name = frameName;
          frame.src = '/capture.html';
          frame.onload = loaded;
          document.body.append(frame);
        }),
      name,
    );
    const frame = pages[0].frame({ name })!;
    await frame.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    frames.push(frame);
  }
  await Promise.all([captureMany(frames[0], 'left', 25), captureMany(frames[1], 'right', 25)]);
  const kept = await stored(pages[0]);
  expect(kept).toHaveLength(50);
  expect(new Set(kept).size).toBe(50);
});

test('a note captured in one tab while the other sends survives and is sent once', async () => {
  await captureMany(pages[0], 'early', 2);
  const sending = send(pages[0], true);
  await pages[0].waitForSelector('body[data-holding="true"]', { state: 'attached' });
  await captureMany(pages[1], 'during', 1);
  // The second tab's own send waits for the first one's lock, then finds nothing left.
  const second = send(pages[1], false);
  await pages[0].evaluate(() => window.captureFixture.releaseSend());
  expect(await sending).toEqual({ flushed: 3, pending: 0, error: null });
  expect(await second).toEqual({ flushed: 0, pending: 0, error: null });
  const log = await pages[1].evaluate(() => JSON.parse(localStorage.getItem('sent-log') ?? '[]') as string[]);
  expect(log.sort()).toEqual(['during-0', 'early-0', 'early-1']);
  expect(await stored(pages[1])).toEqual([]);
});
