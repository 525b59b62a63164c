// Desktop start-up beside its floor, run by hand under Xvfb after `make bench`:
//   xvfb-run -a -s '-screen 0 1400x1000x24' dbus-run-session -- node bench/startup-bench.mjs [--runs=5] [--settle=5000] [--program-cores=LIST]
// Launches, interleaved, the built program (BRIN_BINARY, else
// build/src/lib/brindlemar) and the bare window of build/bench/bare_window (a
// GTK 3 window holding one WebKitGTK 4.1 view that shows the same note's text
// with no script, titled with the note's name once loaded), each with a
// screenful note in a fresh home. For each: the time from launch to the first
// window (the window list read every 10 ms), to the window titled with the
// note's name (told by the X server as it changes), and to the note painted:
// the moment from which the window shows about the dark pixels (text on a
// light page) it shows once settled, read by build/bench/paint_watch. Then, the
// program left alone for `settle` ms, the proportional set size (PSS) of the
// process and every process it started (WebKit's web and network processes),
// from /proc/<pid>/smaps_rollup. PSS shares a library's pages among every
// process that maps it, so other WebKit programs running at the time lower the
// figure; the private memory (pages no other process maps) does not depend on
// them. The medians are printed side by side, with the program's as a ratio
// of the bare window's.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PAINT_WATCH, firstWindow, launch, paintedAt, requireBuilt, sleep, titleHolds, wallClock, watch } from './window-watch.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const RUNS = Number(option('runs', '5'));
const SETTLE = Number(option('settle', '5000'));
const PROGRAMS = {
  program: resolve(process.env.BRIN_BINARY ?? join(root, 'build/src/lib/brindlemar')),
  bare: join(root, 'build/bench/bare_window'),
};
const NOTE = 'startup-bench-note';

requireBuilt([...Object.values(PROGRAMS), PAINT_WATCH]);

/** A note that fills the window with prose, so that its text outweighs the window's own. */
function noteText() {
  const words = ['harbour', 'lantern', 'meadow', 'ledger', 'copper', 'signal', 'quiet', 'orbit', 'marsh', 'brindle'];
  const lines = ['# Start-up', ''];
  for (let paragraph = 0; paragraph < 8; paragraph += 1) {
    lines.push(Array.from({ length: 60 }, (_, index) => words[(paragraph * 3 + index * 7) % words.length]).join(' '), '');
  }
  return lines.join('\n');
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

async function run(binary) {
  const home = mkdtempSync(join(tmpdir(), 'brin-startup-bench-'));
  const note = join(home, `${NOTE}.md`);
  writeFileSync(note, noteText());
  const env = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_CACHE_HOME;
  const started = wallClock();
  const child = launch(binary, [note], { env, stdio: 'ignore' });
  try {
    const id = await firstWindow(child.pid, started, 60_000);
    const windowMs = wallClock() - started;
    const paint = watch(PAINT_WATCH, id, started);
    const titledMs = await titleHolds(id, NOTE, started);
    await sleep(SETTLE);
    const paintedMs = paintedAt(await paint.stop());
    const memory = processTree(child.pid).map(memoryOf);
    return { windowMs, titledMs, paintedMs, memory };
  } finally {
    const tree = processTree(child.pid);
    child.kill('SIGTERM');
    await new Promise((done) => child.once('exit', done));
    // WebKit's processes outlive the program for a moment, still writing their data into the home.
    for (const waited = wallClock(); tree.some((pid) => existsSync(`/proc/${pid}`)) && wallClock() - waited < 10_000; ) await sleep(20);
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const FIGURES = [
  ['window', 'windowMs', 'ms'],
  ['titled', 'titledMs', 'ms'],
  ['painted', 'paintedMs', 'ms'],
  ['PSS', 'total', 'MiB'],
  ['private', 'owned', 'MiB'],
];

console.log(`load average before: ${load()}`);
const results = { program: [], bare: [] };
for (let index = 0; index < RUNS; index += 1) {
  for (const [name, binary] of Object.entries(PROGRAMS)) {
    const { windowMs, titledMs, paintedMs, memory } = await run(binary);
    const total = memory.reduce((sum, part) => sum + part.mib, 0);
    const owned = memory.reduce((sum, part) => sum + part.privateMib, 0);
    results[name].push({ windowMs, titledMs, paintedMs, total, owned });
    const parts = memory.map((part) => `${part.name} ${part.mib.toFixed(0)}`).join(', ');
    console.log(
      `run ${index + 1}, ${name}: window ${windowMs.toFixed(0)} ms, titled ${titledMs.toFixed(0)} ms, painted ${paintedMs?.toFixed(0) ?? 'never'} ms; PSS ${total.toFixed(0)} MiB (${parts}), private ${owned.toFixed(0)} MiB`,
    );
  }
}
console.log(`\nmedian of ${RUNS}      program    bare window    ratio`);
for (const [label, key, unit] of FIGURES) {
  const [program, bare] = ['program', 'bare'].map((name) => median(results[name].map((result) => result[key] ?? Infinity)));
  console.log(`${label.padEnd(16)} ${`${program.toFixed(0)} ${unit}`.padStart(10)} ${`${bare.toFixed(0)} ${unit}`.padStart(14)} ${(program / bare).toFixed(2).padStart(8)}×`);
}
console.log(`load average after: ${load()}`);
