// A long note's outline is scanned in a worker, here a stand-in that answers
// when the test says; the outline shows the latest drawing asked for.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { scanMarkdownHeadings } from '../render/markdown-blocks';
import { SCAN_ON_PAGE_LIMIT } from '../render/headings-away';

class StandInWorker {
  static started: StandInWorker[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message: string }) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  asked: { id: number; body: string }[] = [];
  constructor() {
    StandInWorker.started.push(this);
  }
  postMessage(request: { id: number; body: string }) {
    this.asked.push(request);
  }
  /** Answers the request asked `index`-th as the real worker would. */
  answer(index: number) {
    const { id, body } = this.asked[index];
    this.onmessage?.({ data: { id, body: scanMarkdownHeadings(body) } });
  }
  terminate() {}
}

const long = (heading: string) => `# ${heading}\n\n${'word '.repeat(SCAN_ON_PAGE_LIMIT / 5)}\n`;
const shown = (container: HTMLElement) => [...container.children].map((item) => item.textContent).join(', ');
const settled = () => new Promise((done) => setTimeout(done, 0));

beforeEach(() => {
  vi.resetModules();
  StandInWorker.started = [];
  vi.stubGlobal('Worker', StandInWorker);
});
afterEach(() => vi.unstubAllGlobals());

test('a short note is outlined at once; a long one from the worker, the latest drawing winning over an earlier scan', async () => {
  const { drawOutline } = await import('./outline-view');
  const outline = document.createElement('div');
  drawOutline(outline, '# Short\n\ntext\n', () => undefined);
  expect(shown(outline)).toBe('Short');
  expect(StandInWorker.started).toHaveLength(0);

  drawOutline(outline, long('First'), () => undefined);
  drawOutline(outline, long('Second'), () => undefined);
  const [worker] = StandInWorker.started;
  worker.answer(1);
  await settled();
  expect(shown(outline)).toBe('Second');
  // The earlier scan, answered late, is not shown over it.
  worker.answer(0);
  await settled();
  expect(shown(outline)).toBe('Second');
});

test('a long note is still outlined when the worker fails', async () => {
  const { drawOutline } = await import('./outline-view');
  const outline = document.createElement('div');
  drawOutline(outline, long('Kept'), () => undefined);
  StandInWorker.started[0].onerror?.({ message: 'out of memory' });
  await settled();
  expect(shown(outline)).toBe('Kept');
});
