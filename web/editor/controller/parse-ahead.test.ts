import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ParseReply, ParseRequest } from './parse-worker';

/** A worker that keeps the bodies it is given and, when `answer` is called, sends those asked for, one piece per line. */
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((event: MessageEvent<ParseReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  terminated = false;
  /** The bodies parsed and not yet sent or dropped, by request. */
  readonly kept = new Map<number, string>();
  private readonly asked: number[] = [];
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(request: ParseRequest): void {
    if (this.terminated) throw new Error('posted to a terminated worker');
    if ('body' in request) this.kept.set(request.id, request.body);
    else if ('send' in request) this.asked.push(request.id);
    else this.kept.delete(request.id);
  }
  terminate(): void {
    this.terminated = true;
  }
  answer(): void {
    for (const id of this.asked.splice(0)) {
      const body = this.kept.get(id);
      this.kept.delete(id);
      if (body === undefined) throw new Error(`request ${id} was asked for unparsed or dropped`);
      for (const text of body.split('\n')) this.reply({ id, piece: { text, tree: { type: 'root', children: [] } } } as ParseReply);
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
    expect((await first)?.take('two')).toBeDefined();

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
    expect([...worker.kept.values()]).toEqual(['shown\ntext']);

    const parsed = parseAhead('shown\ntext');
    worker.answer();
    const trees = await parsed;
    expect([trees?.take('shown'), trees?.take('text')]).not.toContain(undefined);
    expect(worker.kept.size).toBe(0);
  });
});
