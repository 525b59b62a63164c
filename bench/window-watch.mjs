// Watching a launched program's X window, for the desktop benches run under
// Xvfb: finding the window, hearing its title change, and running the
// watchers of build/bench on it (paint_watch, ping_watch), whose lines are
// timed on the same wall clock as wallClock().
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, readSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const root = resolve(import.meta.dirname, '..');

/** The watcher of a window's dark pixels: prints the time and count whenever the count changes. */
export const PAINT_WATCH = join(root, 'build/bench/paint_watch');
/** The watcher of a window's answers to the window manager's ping: prints the time and longest round trip so far. */
export const PING_WATCH = join(root, 'build/bench/ping_watch');

/** The share of its final dark pixels at which a window counts as painted. */
const PAINTED_SHARE = 0.9;

/** @param {number} ms @returns {Promise<void>} */
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** A limit raced against a wait: unlike `sleep`, it does not keep the benchmark running once all else has ended. @param {number} ms @returns {Promise<void>} */
export const limit = (ms) => new Promise((done) => setTimeout(done, ms).unref());

/** The median of the values that are not null, or null when none is. @param {(number | null)[]} values */
export const median = (values) => {
  const sorted = values.filter((value) => value !== null).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** The machine's load averages over 1, 5 and 15 minutes, to print beside the figures. */
export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

/** Milliseconds since the epoch, as the watchers print them, to a fraction of a millisecond. */
export const wallClock = () => performance.timeOrigin + performance.now();

/**
 * Starts a measured program. With --program-cores=LIST it runs on those CPUs
 * alone, apart from the watchers, the X server and this script, whose work
 * would otherwise be counted against it; taskset becomes the program, so the
 * child's pid is the program's.
 * @param {string} binary @param {string[]} args @param {import('node:child_process').SpawnOptions} options
 */
export function launch(binary, args, options) {
  const cores = process.argv.find((arg) => arg.startsWith('--program-cores='))?.split('=')[1];
  return cores ? spawn('taskset', ['-c', cores, binary, ...args], options) : spawn(binary, args, options);
}

/**
 * Whether a file starts with `text`, read without reading the rest: a check
 * repeated every few milliseconds on a 20 MB note must not itself take the
 * time it measures.
 * @param {string} file @param {string} text
 */
export function startsWith(file, text) {
  const wanted = Buffer.from(text);
  const head = Buffer.alloc(wanted.length);
  const descriptor = openSync(file, 'r');
  try {
    return readSync(descriptor, head, 0, head.length, 0) === head.length && head.equals(wanted);
  } finally {
    closeSync(descriptor);
  }
}

/**
 * Throws unless an X server is there and every file (the programs and watchers
 * the bench runs) has been built.
 * @param {string[]} files
 */
export function requireBuilt(files) {
  if (!process.env.DISPLAY) throw new Error('Run under an X server (xvfb-run).');
  for (const file of files) {
    if (!existsSync(file)) throw new Error(`${file} is missing: run \`make bench\` first.`);
  }
}

/**
 * The first visible window of a process, or null.
 * @param {number} pid
 * @returns {string | null} the window's id
 */
export function windowOf(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\n')[0] || null;
  } catch {
    return null;
  }
}

/**
 * The first visible window of a process, looked for every 10 ms; throws once
 * `limitMs` have passed since `started` without one.
 * @param {number} pid
 * @param {number} started the wallClock() of the launch
 * @param {number} limitMs
 * @returns {Promise<string>} the window's id
 */
export async function firstWindow(pid, started, limitMs) {
  let id = null;
  while (!(id = windowOf(pid))) {
    if (wallClock() - started > limitMs) throw new Error(`no window within ${limitMs / 1000} s`);
    await sleep(10);
  }
  return id;
}

/**
 * Resolves with the time since `started` at which the window's title first
 * holds `text`, told by the X server as it changes.
 * @param {string} id
 * @param {string} text
 * @param {number} started
 * @returns {Promise<number>}
 */
export function titleHolds(id, text, started) {
  const spy = spawn('xprop', ['-spy', '-id', id, '_NET_WM_NAME'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((done) => {
    spy.stdout.setEncoding('utf8');
    spy.stdout.on('data', (chunk) => {
      if (!chunk.includes(text)) return;
      done(wallClock() - started);
      spy.kill();
    });
  });
}

/**
 * Runs a watcher program on the window. `changes` grows with each line it
 * prints, as [time since `started`, value]; `stop()` closes its input, which
 * ends it, and resolves with `changes` once it has exited.
 * @param {string} program
 * @param {string} id
 * @param {number} started
 * @returns {{ changes: [number, number][], stop: () => Promise<[number, number][]> }}
 */
export function watch(program, id, started) {
  const watcher = spawn(program, [id], { stdio: ['pipe', 'pipe', 'ignore'] });
  const changes = [];
  createInterface({ input: watcher.stdout }).on('line', (line) => {
    const [time, value] = line.split(' ').map(Number);
    changes.push([time - started, value]);
  });
  return {
    changes,
    stop: () =>
      new Promise((done) => {
        watcher.once('exit', () => done(changes));
        watcher.stdin.end();
      }),
  };
}

/**
 * When the window came to show, and kept showing, about the dark pixels it
 * shows at the end (within 1 - PAINTED_SHARE of them), from paint_watch's
 * changes; null if it never showed any. A window not yet drawn is black, far
 * more dark pixels than any text, so "the first time it showed enough" would
 * count that as painted.
 * @param {[number, number][]} changes
 * @returns {number | null}
 */
export function paintedAt(changes) {
  const final = changes.at(-1)?.[1] ?? 0;
  if (!final) return null;
  const near = (count) => Math.abs(count - final) <= final * (1 - PAINTED_SHARE);
  let at = changes.length - 1;
  while (at > 0 && near(changes[at - 1][1])) at -= 1;
  return changes[at][0];
}
