// A note in a folder of 200,000 files, beside the floor, run by hand under Xvfb after `make bench`:
//   xvfb-run -a -s '-screen 0 1400x1000x24' dbus-run-session -- node bench/big-folder-bench.mjs [--runs=3] [--settle=8000] [--program-cores=LIST]
// Generates once a folder of 400 subfolders × 500 notes and, at its top, a
// note with prose and 40 pictures named where no file is (![[missing-N.png]]).
// Launches, interleaved, the built program (BRIN_BINARY, else
// build/src/lib/brindlemar) and the bare window of build/bench/bare_window on
// that note, each with fresh settings. For each: the time from launch to the
// window titled with the note's name, to the note painted (from when it shows
// about the dark pixels it shows once settled, read by build/bench/paint_watch), and the
// longest time the window left the window manager's ping unanswered from its
// first showing until `settle` ms later (build/bench/ping_watch: the longest
// main-loop stall). Then, for the program only (the bare window does not
// save): a click in the text, End, a key and Ctrl+S as X input, and the time
// until the key is in the file on disk. The medians are printed side by side,
// with the program's as a ratio of the bare window's.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PAINT_WATCH, PING_WATCH, firstWindow, launch, limit, loadAverage, median, paintedAt, requireBuilt, sleep, titleHolds, wallClock, watch } from './window-watch.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const RUNS = Number(option('runs', '3'));
const SETTLE = Number(option('settle', '8000'));
const PROGRAMS = {
  program: resolve(process.env.BRIN_BINARY ?? join(root, 'build/src/lib/brindlemar')),
  bare: join(root, 'build/bench/bare_window'),
};
const NOTE = 'big-folder-bench-note';

requireBuilt([...Object.values(PROGRAMS), PAINT_WATCH, PING_WATCH]);

function noteText() {
  const words = ['harbour', 'lantern', 'meadow', 'ledger', 'copper', 'signal', 'quiet', 'orbit', 'marsh', 'brindle'];
  const lines = ['# Big folder', ''];
  for (let paragraph = 0; paragraph < 6; paragraph += 1) {
    lines.push(Array.from({ length: 60 }, (_, index) => words[(paragraph * 3 + index * 7) % words.length]).join(' '), '');
  }
  for (let picture = 0; picture < 40; picture += 1) lines.push(`![[missing-${picture}.png]]`, '');
  return lines.join('\n');
}

/** The home holding the generated folder, made once and kept between runs of the bench. */
function generatedHome() {
  const home = join(tmpdir(), 'brin-big-folder-bench');
  const vault = join(home, 'vault');
  const done = join(home, '.generated');
  if (!existsSync(done)) {
    rmSync(home, { recursive: true, force: true });
    for (let folder = 0; folder < 400; folder += 1) {
      const path = join(vault, `folder-${folder}`);
      mkdirSync(path, { recursive: true });
      for (let file = 0; file < 500; file += 1) writeFileSync(join(path, `note-${file}.md`), `# Note ${folder}-${file}\n`);
    }
    writeFileSync(done, '');
  }
  return { home, vault };
}

/**
 * A click in the note's text, which starts editing there; then End, a key and
 * Ctrl+S: the time from the key until it is in the file.
 */
async function keyToDisk(id, note) {
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)`, 'm').exec(geometry)[1]);
  execFileSync('xdotool', ['mousemove', String(value('X') + Math.round(value('WIDTH') * 0.6)), String(value('Y') + 200), 'click', '1']);
  await sleep(2000);
  execFileSync('xdotool', ['windowfocus', '--sync', id, 'key', 'End']);
  const started = wallClock();
  execFileSync('xdotool', ['key', 'Q', 'ctrl+s']);
  while (!readFileSync(note, 'utf8').includes('Q')) {
    if (wallClock() - started > 120_000) return null;
    await sleep(10);
  }
  return wallClock() - started;
}

async function run(name, binary, vault) {
  const note = join(vault, `${NOTE}.md`);
  writeFileSync(note, noteText());
  const settings = mkdtempSync(join(tmpdir(), 'brin-big-folder-settings-'));
  const env = { ...process.env, HOME: join(vault, '..'), XDG_CONFIG_HOME: join(settings, 'config'), XDG_DATA_HOME: join(settings, 'data'), XDG_CACHE_HOME: join(settings, 'cache') };
  const started = wallClock();
  const child = launch(binary, [note], { env, stdio: 'ignore' });
  try {
    const id = await firstWindow(child.pid, started, 60_000);
    const paint = watch(PAINT_WATCH, id, started);
    const pings = watch(PING_WATCH, id, started);
    const titledMs = await titleHolds(id, NOTE, started);
    await sleep(SETTLE);
    const paintedMs = paintedAt(await paint.stop());
    const stallMs = (await pings.stop()).at(-1)?.[1] ?? null;
    const keyMs = name === 'program' ? await keyToDisk(id, note) : null;
    return { titledMs, paintedMs, stallMs, keyMs };
  } finally {
    child.kill('SIGTERM');
    const ended = await Promise.race([new Promise((done) => child.once('exit', () => done(true))), limit(10_000).then(() => false)]);
    if (!ended) {
      child.kill('SIGKILL');
      await new Promise((done) => child.once('exit', done));
    }
    rmSync(settings, { recursive: true, force: true, maxRetries: 5 });
  }
}

const shown = (value) => (value === null ? '—' : `${value.toFixed(0)} ms`);

const { vault } = generatedHome();
console.log(`load average before: ${loadAverage()}`);
const results = { program: [], bare: [] };
for (let index = 0; index < RUNS; index += 1) {
  for (const [name, binary] of Object.entries(PROGRAMS)) {
    const result = await run(name, binary, vault);
    results[name].push(result);
    console.log(`run ${index + 1}, ${name}: titled ${shown(result.titledMs)}, painted ${shown(result.paintedMs)}, longest stall ${shown(result.stallMs)}, key to disk ${shown(result.keyMs)}`);
  }
}
console.log(`\nmedian of ${RUNS}        program    bare window    ratio`);
for (const [label, key] of [['titled', 'titledMs'], ['painted', 'paintedMs'], ['longest stall', 'stallMs'], ['key to disk', 'keyMs']]) {
  const [program, bare] = ['program', 'bare'].map((name) => median(results[name].map((result) => result[key])));
  const ratio = program !== null && bare ? `${(program / bare).toFixed(2)}×` : '';
  console.log(`${label.padEnd(16)} ${shown(program).padStart(10)} ${shown(bare).padStart(14)} ${ratio.padStart(8)}`);
}
console.log(`load average after: ${loadAverage()}`);
