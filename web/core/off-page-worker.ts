// Long work on a text (a 20 MB note's block parse takes seconds) done in a
// worker, so that the page keeps taking keys, saves and the window's close
// meanwhile. One worker per kind of work, started on first use and let go
// once idle a few seconds (it holds a script engine of its own); a request
// answers null where workers are unavailable or the worker failed, and the
// caller then does the work itself.

/** How long a worker is kept with nothing to do. */
const IDLE_WORKER_MS = 3000;

interface Envelope<T> {
  id: number;
  body: T;
}

/** The page's side: `run` hands a request to the worker started by `start`. */
export function offPageWorker<Request, Reply>(start: () => Worker): { run(request: Request): Promise<Reply | null> } {
  let worker: Worker | null | undefined;
  let nextId = 0;
  const waiting = new Map<number, (reply: Reply | null) => void>();
  let idleTimer: ReturnType<typeof setTimeout> | undefined;

  function stop(): void {
    clearTimeout(idleTimer);
    worker?.terminate();
    worker = null;
    for (const settle of waiting.values()) settle(null);
    waiting.clear();
  }

  function started(): Worker | null {
    if (worker !== undefined) return worker;
    if (typeof Worker !== 'function') return (worker = null);
    try {
      worker = start();
    } catch (error) {
      console.error('A worker could not start:', error);
      return (worker = null);
    }
    worker.onmessage = ({ data }: MessageEvent<Envelope<Reply | null>>) => {
      const settle = waiting.get(data.id);
      waiting.delete(data.id);
      settle?.(data.body);
      if (waiting.size > 0) return;
      idleTimer = setTimeout(() => {
        if (waiting.size > 0 || !worker) return;
        worker.terminate();
        worker = undefined;
      }, IDLE_WORKER_MS);
    };
    worker.onerror = (event) => {
      console.error('A worker failed:', event.message);
      stop();
    };
    worker.onmessageerror = stop;
    return worker;
  }

  return {
    run(request) {
      const running = started();
      if (!running) return Promise.resolve(null);
      clearTimeout(idleTimer);
      const id = (nextId += 1);
      const reply = new Promise<Reply | null>((settle) => waiting.set(id, settle));
      running.postMessage({ id, body: request } satisfies Envelope<Request>);
      return reply;
    },
  };
}

/** The worker's side: answers each request with `work`'s reply, or null when it throws. */
export function serveRequests<Request, Reply>(work: (request: Request) => Reply): void {
  self.onmessage = ({ data }: MessageEvent<Envelope<Request>>) => {
    let body: Reply | null = null;
    try {
      body = work(data.body);
    } catch (error) {
      // The page does the work itself then.
      console.error('Work away from the page failed:', error);
    }
    self.postMessage({ id: data.id, body } satisfies Envelope<Reply | null>);
  };
}
