// Desktop start-up, run by hand under Xvfb:
//   xvfb-run -a -s '-screen 0 1400x1000x24' dbus-run-session -- node bench/startup-bench.mjs [--runs=3] [--settle=5000]
// Launches the built program (BRIN_BINARY, else build/src/lib/brindlemar)
// with a three-line note in a fresh home: the time from launch to the first
// window of the program (the window list read every 10 ms), and to the
// window titled with the note's name (told by the X server as it changes). Then, the program left alone for
// `settle` ms, the proportional set size (PSS) of the program and every
// process it started (WebKit's web and network processes), from
// /proc/<pid>/smaps_rollup. PSS shares a library's pages among every process
// that maps it, so other WebKit programs running at the time lower the figure;
// the private memory (pages no other process maps) does not depend on them.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const RUNS = Number(option('runs', '3'));
const SETTLE = Number(option('settle', '5000'));
const binary = resolve(process.env.BRIN_BINARY ?? join(root, 'build/src/lib/brindlemar'));
const NOTE = 'startup-bench-note';

if (!process.env.DISPLAY) throw new Error('Run under an X server (xvfb-run).');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** The first visible window of a process, or null. */
function windowOf(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\n')[0] || null;
  } catch {
    return null;
  }
}

/** Resolves with the time at which the window's title first holds `text`, told by the X server as it changes. */
function titleHolds(id, text, started) {
  const spy = spawn('xprop', ['-spy', '-id', id, '_NET_WM_NAME'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((done) => {
    spy.stdout.setEncoding('utf8');
    spy.stdout.on('data', (chunk) => {
      if (!chunk.includes(text)) return;
      done(performance.now() - started);
      spy.kill();
    });
  });
}

/** The process and all its descendants. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let index = 0; index < tree.length; index += 1) tree.push(...(children.get(tree[index]) ?? []));
  return tree;
}

function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { name, mib: kib('Pss') / 1024, privateMib: (kib('Private_Clean') + kib('Private_Dirty')) / 1024 };
}

async function run() {
  const home = mkdtempSync(join(tmpdir(), 'brin-startup-bench-'));
  const note = join(home, `${NOTE}.md`);
  writeFileSync(note, '# Start-up\n\nA short note.\n');
  const env = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_CACHE_HOME;
  const started = performance.now();
  const child = spawn(binary, [note], { env, stdio: 'ignore' });
  try {
    let id = null;
    while (!(id = windowOf(child.pid))) {
      if (performance.now() - started > 60_000) throw new Error('no window within a minute');
      await sleep(10);
    }
    const windowMs = performance.now() - started;
    const titledMs = await titleHolds(id, NOTE, started);
    await sleep(SETTLE);
    const memory = processTree(child.pid).map(memoryOf);
    return { windowMs, titledMs, memory };
  } finally {
    const tree = processTree(child.pid);
    child.kill('SIGTERM');
    await new Promise((done) => child.once('exit', done));
    // WebKit's processes outlive the program for a moment, still writing their data into the home.
    for (const waited = performance.now(); tree.some((pid) => existsSync(`/proc/${pid}`)) && performance.now() - waited < 10_000; ) await sleep(20);
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
console.log(`load average before: ${load()}`);
const results = [];
for (let index = 0; index < RUNS; index += 1) {
  const { windowMs, titledMs, memory } = await run();
  const total = memory.reduce((sum, part) => sum + part.mib, 0);
  const owned = memory.reduce((sum, part) => sum + part.privateMib, 0);
  results.push({ windowMs, titledMs, total, owned });
  const parts = memory.map((part) => `${part.name} ${part.mib.toFixed(0)}`).join(', ');
  console.log(
    `run ${index + 1}: window ${windowMs?.toFixed(0) ?? '-'} ms, titled ${titledMs?.toFixed(0) ?? 'never'} ms; PSS ${total.toFixed(0)} MiB (${parts}), private ${owned.toFixed(0)} MiB`,
  );
}
console.log(
  `median of ${RUNS}: window ${median(results.map((result) => result.windowMs)).toFixed(0)} ms, titled ${median(results.map((result) => result.titledMs)).toFixed(0)} ms; PSS ${median(results.map((result) => result.total)).toFixed(0)} MiB, private ${median(results.map((result) => result.owned)).toFixed(0)} MiB`,
);
console.log(`load average after: ${load()}`);
