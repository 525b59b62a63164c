// Heavy notes beside their floor, run by hand under Xvfb after `make bench`:
//   xvfb-run -a -s '-screen 0 1400x1000x24' dbus-run-session -- node bench/heavy-notes-bench.mjs [--only=NAME] [--runs=3] [--program-cores=LIST]
// For each heavy note (a 5 MB paragraph, a 20 MB note of ordinary paragraphs,
// 50,000 open brackets, emphasis and HTML in one paragraph, 20,000 nested
// quotes), launches the bare window of build/bench/bare_window (the note's
// text as an editable page, Ctrl+S writing it back) and then the built
// program (BRIN_BINARY, else build/src/lib/brindlemar) on it, each in a fresh
// home, and measures for both:
// - text shown: from launch to when the window shows, and keeps showing,
//   about the dark pixels it shows once settled (build/bench/paint_watch),
//   once its title names the note;
// - key to disk: a click on the text, then Ctrl+Home, two letters and Ctrl+S
//   as real X keys, until the file on disk starts with them; every key must
//   be there;
// - the longest main-loop stall: the longest time the window left the window
//   manager's ping unanswered (build/bench/ping_watch), from its first
//   showing until the save;
// Runs are interleaved (bare, program, bare, ...) so that a passing load
// falls on both; the medians over the runs are reported, the first two as
// ratios to the bare window's, whose own times vary widely between runs.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PAINT_WATCH, PING_WATCH, firstWindow, launch, limit, loadAverage, median, paintedAt, requireBuilt, sleep, startsWith, titleHolds, wallClock, watch } from './window-watch.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const PROGRAMS = {
  bare: join(root, 'build/bench/bare_window'),
  program: resolve(process.env.BRIN_BINARY ?? join(root, 'build/src/lib/brindlemar')),
};
const LIMIT_MS = 300_000;
const RUNS = Number(option('runs', '3'));

requireBuilt([...Object.values(PROGRAMS), PAINT_WATCH, PING_WATCH]);

const NOTES = {
  paragraph: () => `# Long\n\n${'word '.repeat(1_000_000)}\n`,
  twenty: () => Array.from({ length: 230_000 }, (_, i) => `Paragraph ${i}: ordinary words that wrap over the line as prose does, then end.\n`).join('\n'),
  brackets: () => `# Brackets\n\n${[['[', 50_000], ['*a', 50_000], ['<div>', 20_000]].map(([piece, count]) => Array(count).fill(piece).join(' ')).join(' ')}\n`,
  quotes: () => `Start here.\n\n${'>'.repeat(20_000)} deep\n`,
};

/**
 * Where a click lands on the note's text: in the program, on the source
 * view's first line, below the menu bar, the title bar and the notice above
 * the document; in the bare window, on its first line.
 */
const TEXT_AT = { bare: ['60', '20'], program: ['600', '158'] };

async function keyToDisk(kind, id, note, text) {
  execFileSync('xdotool', ['mousemove', '--window', id, ...TEXT_AT[kind], 'click', '1']);
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  const typed = wallClock();
  execFileSync('xdotool', ['key', 'ctrl+Home', 'Q', 'Z', 'ctrl+s']);
  while (!startsWith(note, 'QZ')) {
    if (wallClock() - typed > LIMIT_MS) return { keyToDisk: null, keysKept: false };
    await sleep(20);
  }
  return { keyToDisk: wallClock() - typed, keysKept: readFileSync(note, 'utf8') === `QZ${text}` };
}

async function run(kind, name, text) {
  const home = mkdtempSync(join(tmpdir(), 'brin-heavy-bench-'));
  const note = join(home, `${name}.md`);
  writeFileSync(note, text);
  const env = { ...process.env, HOME: home };
  for (const variable of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[variable];
  const started = wallClock();
  // A group of its own, so that the engine's helper processes end with it.
  const child = launch(PROGRAMS[kind], [note], { env, stdio: 'ignore', detached: true });
  try {
    const id = await firstWindow(child.pid, started, LIMIT_MS);
    const paint = watch(PAINT_WATCH, id, started);
    const pings = watch(PING_WATCH, id, started);
    await Promise.race([titleHolds(id, name, started), limit(LIMIT_MS).then(() => Promise.reject(new Error(`${kind} never titled`)))]);
    // Settled: the dark pixels have not changed by more than a blinking caret's in two seconds.
    const dark = () => paint.changes.at(-1)?.[1] ?? 0;
    for (let before = -1; wallClock() - started < LIMIT_MS; ) {
      await sleep(2000);
      const now = dark();
      if (now > 0 && Math.abs(now - before) <= now * 0.01) break;
      before = now;
    }
    const shown = paintedAt(await paint.stop());
    const keys = await keyToDisk(kind, id, note, text);
    const stall = (await pings.stop()).at(-1)?.[1] ?? null;
    return { shown, ...keys, stall };
  } finally {
    child.kill('SIGTERM');
    const ended = await Promise.race([new Promise((done) => child.once('exit', () => done(true))), limit(10_000).then(() => false)]);
    if (!ended) child.kill('SIGKILL');
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // The whole group has ended already.
    }
    // A helper process may still be writing its storage there for a moment.
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const ms = (value) => (value === null ? '—' : `${Math.round(value)} ms`);
const ratio = (program, bare) => (program !== null && bare ? `${(program / bare).toFixed(2)}×` : '—');
const only = option('only', null);
console.log(`load average before: ${loadAverage()}`);
for (const [name, make] of Object.entries(NOTES)) {
  if (only && only !== name) continue;
  const text = make();
  const results = { bare: [], program: [] };
  for (let index = 0; index < RUNS; index += 1) {
    for (const kind of ['bare', 'program']) {
      const result = await run(kind, name, text);
      results[kind].push(result);
      console.log(`${name} run ${index + 1}, ${kind}: text shown ${ms(result.shown)}, key to disk ${ms(result.keyToDisk)}, every key kept: ${result.keysKept}, longest stall ${ms(result.stall)}`);
    }
  }
  const [program, bare] = ['program', 'bare'].map((kind) => ({
    ...Object.fromEntries(['shown', 'keyToDisk', 'stall'].map((key) => [key, median(results[kind].map((result) => result[key]))])),
    keysKept: results[kind].every((result) => result.keysKept),
  }));
  console.log(
    `${name} (${(text.length / 1e6).toFixed(2)} MB), median of ${RUNS}: text shown ${ms(program.shown)} vs bare ${ms(bare.shown)} (${ratio(program.shown, bare.shown)});` +
      ` key to disk ${ms(program.keyToDisk)} vs bare ${ms(bare.keyToDisk)} (${ratio(program.keyToDisk, bare.keyToDisk)}), every key kept: ${program.keysKept} (bare ${bare.keysKept});` +
      ` longest main-loop stall ${ms(program.stall)} (bare ${ms(bare.stall)})`,
  );
}
console.log(`load average after: ${loadAverage()}`);
