// Reaches pages that WebDriver cannot drive (a print window is not handed to
// the automation session) through WebKit's remote inspector: the program is
// started with developer extras and WEBKIT_INSPECTOR_HTTP_SERVER, and each
// page it shows is listed there with a socket that evaluates scripts. The
// inspector's server and a WebDriver session do not mix, so a program
// inspected this way is started without the driver.
import { spawn } from 'node:child_process';
import WebSocket from 'ws';
import { binary, freePort, processName, waitFor } from './webdriver';

export interface InspectedPage {
  /** Evaluates `expression` in the page; a promise is awaited. Answers its value, or throws what the page threw. */
  evaluate<T = unknown>(expression: string): Promise<T>;
  close(): void;
}

/** The socket of the listed page whose address matches `address`. */
async function socketOf(port: number, address: RegExp): Promise<string> {
  return waitFor(async () => {
    const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
    for (const [, url, socket] of listing.matchAll(/class="targeturl">([^<]*)<[\s\S]*?'(\/socket\/[^']+)'/g)) {
      if (address.test(url)) return `ws://127.0.0.1:${port}${socket}`;
    }
    return '';
  });
}

async function inspectPage(port: number, address: RegExp): Promise<InspectedPage> {
  const socket = new WebSocket(await socketOf(port, address));
  const waiting = new Map<number, { done(value: any): void; fail(error: Error): void }>();
  let nextId = 1;
  let target: (id: string) => void;
  const targetId = new Promise<string>((done) => (target = done));
  socket.on('message', (data: Buffer) => {
    const message = JSON.parse(data.toString());
    if (message.method === 'Target.targetCreated') target(message.params.targetInfo.targetId);
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const answer = JSON.parse(message.params.message);
    const pending = waiting.get(answer.id);
    if (!pending) return;
    waiting.delete(answer.id);
    if (answer.error) pending.fail(new Error(answer.error.message));
    else pending.done(answer.result);
  });

  async function send(method: string, params: unknown): Promise<any> {
    const id = nextId++;
    const answered = new Promise((done, fail) => waiting.set(id, { done, fail }));
    const message = JSON.stringify({ id, method, params });
    socket.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: await targetId, message } }));
    return answered;
  }

  return {
    async evaluate(expression) {
      let answer = await send('Runtime.evaluate', { expression: `Promise.resolve((${expression}))` });
      if (!answer.wasThrown) answer = await send('Runtime.awaitPromise', { promiseObjectId: answer.result.objectId, returnByValue: true });
      if (answer.wasThrown) throw new Error(answer.result.description ?? String(answer.result.value));
      return answer.result.value;
    },
    close: () => socket.close(),
  };
}

export interface InspectedProgram {
  pid: number;
  /** Attaches to the page whose address matches `address`, waiting for it to be listed. */
  inspect(address: RegExp): Promise<InspectedPage>;
  quit(): Promise<void>;
}

/** Starts the program in `home` with its pages open to the inspector. */
export async function launchInspected(options: { home: string; args?: string[]; cwd?: string }): Promise<InspectedProgram> {
  const port = await freePort();
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: options.home, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, BRINDLEMAR_DEVTOOLS: '1' };
  delete env.XDG_DATA_HOME;
  const program = spawn(binary, options.args ?? [], { env, cwd: options.cwd, stdio: 'ignore' });
  const pages: InspectedPage[] = [];
  return {
    pid: program.pid!,
    async inspect(address) {
      const page = await inspectPage(port, address);
      pages.push(page);
      return page;
    },
    async quit() {
      for (const page of pages) page.close();
      // Unsaved work would make a polite request wait for an answer.
      program.kill('SIGKILL');
      await waitFor(async () => processName(program.pid!) !== 'brindlemar');
    },
  };
}
