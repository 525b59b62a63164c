import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Root } from 'mdast';
import { parsedPieces } from './markdown-sections';
import { readPieces } from './markdown-syntax';
import type { ParseReply, ParseRequest } from './parse-worker';

/** A stand-in syntax tree: one block running over the text but its trailing blank lines. */
const read = (text: string): Root =>
  ({ type: 'root', children: [{ type: 'paragraph', children: [], position: { start: { line: 1, column: 1, offset: 0 }, end: { line: 1, column: 1, offset: text.trimEnd().length } } }] }) as Root;
const blocksOf = (text: string) => ({ starts: [0], lastEnd: text.trimEnd().length });

/** A worker that keeps the pieces of the text it is given and, when `answer` is called, sends those asked for. */
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((event: MessageEvent<ParseReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  terminated = false;
  /** The piece texts read and not yet sent or dropped, by request. */
  readonly kept = new Map<number, string[]>();
  private readonly asked: number[] = [];
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(request: ParseRequest): void {
    if (this.terminated) throw new Error('posted to a terminated worker');
    if ('body' in request) this.kept.set(request.id, readPieces(read, request.body, request.until).map((piece) => piece.text));
    else if ('send' in request && this.kept.has(request.id)) this.asked.push(request.id);
    else this.kept.delete(request.id);
  }
  terminate(): void {
    this.terminated = true;
  }
  answer(): void {
    for (const id of this.asked.splice(0)) {
      const texts = this.kept.get(id);
      this.kept.delete(id);
      if (texts === undefined) throw new Error(`request ${id} was asked for unparsed or dropped`);
      for (const text of texts) this.reply({ id, piece: { text, tree: read(text) } });
      this.reply({ id, done: true, fingerprint: 'syntax' });
    }
  }
  private reply(data: ParseReply): void {
    this.onmessage?.({ data } as MessageEvent<ParseReply>);
  }
}

async function freshParseAhead() {
  vi.resetModules();
  return import('./parse-ahead');
}

beforeEach(() => {
  FakeWorker.made = [];
  vi.useFakeTimers();
  vi.stubGlobal('Worker', FakeWorker);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the parse worker', () => {
  test('is let go once idle, and a later document starts another that still parses', async () => {
    const { IDLE_WORKER_MS, parseAhead } = await freshParseAhead();
    const first = parseAhead('one\ntwo');
    FakeWorker.made[0].answer();
    expect((await first)?.take('one\ntwo')).toBeDefined();

    vi.advanceTimersByTime(IDLE_WORKER_MS - 1);
    expect(FakeWorker.made[0].terminated).toBe(false);
    vi.advanceTimersByTime(1);
    expect(FakeWorker.made[0].terminated).toBe(true);

    const second = parseAhead('three');
    expect(FakeWorker.made).toHaveLength(2);
    FakeWorker.made[1].answer();
    const parsed = await second;
    expect(parsed?.fingerprint).toBe('syntax');
    expect(parsed?.take('three')).toBeDefined();
  });

  test('is kept while a parse is pending, and for documents opened one after another', async () => {
    const { IDLE_WORKER_MS, beginParse, parseAhead } = await freshParseAhead();
    beginParse('a');
    const [worker] = FakeWorker.made;
    vi.advanceTimersByTime(IDLE_WORKER_MS * 2);
    expect(worker.terminated).toBe(false);

    const first = parseAhead('a');
    worker.answer();
    expect((await first)?.take('a')).toBeDefined();
    vi.advanceTimersByTime(IDLE_WORKER_MS - 1);
    const next = parseAhead('b');
    vi.advanceTimersByTime(IDLE_WORKER_MS);
    expect(worker.terminated).toBe(false);
    expect(FakeWorker.made).toHaveLength(1);
    worker.answer();
    expect((await next)?.take('b')).toBeDefined();
  });

  test('keeps the trees of a begun parse until they are asked for, and drops those of a parse begun for other text', async () => {
    const { beginParse, parseAhead } = await freshParseAhead();
    beginParse('old');
    beginParse('shown\ntext');
    const [worker] = FakeWorker.made;
    worker.answer();
    expect([...worker.kept.values()]).toEqual([['shown\ntext']]);

    const parsed = parseAhead('shown\ntext');
    worker.answer();
    const trees = await parsed;
    expect(trees?.take('shown\ntext')).toBeDefined();
    expect(worker.kept.size).toBe(0);
  });

  test('shares a long body out among workers, which together read every piece the editor parses it in', async () => {
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    const { SHARE_CHARS, parseAhead } = await freshParseAhead();
    const section = (index: number) => `## Part ${index}\n\n${'words and more words '.repeat(60)}\n\n`;
    const body = Array.from({ length: Math.ceil((3 * SHARE_CHARS) / section(0).length) }, (_, index) => section(index)).join('');
    const parsed = parseAhead(body);
    const pieces = [...parsedPieces(body, blocksOf)];
    // Each piece read once: every worker stops where the next one's share begins.
    const counts = FakeWorker.made.map((worker) => [...worker.kept.values()].flat().length);
    expect(counts.length).toBeGreaterThan(1);
    expect(counts.reduce((sum, count) => sum + count)).toBe(pieces.length);
    for (const worker of FakeWorker.made) worker.answer();
    const trees = await parsed;
    expect(pieces.filter(({ from, to }) => !trees?.take(body.slice(from, to)))).toEqual([]);
  });
});
