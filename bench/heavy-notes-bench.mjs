// Heavy notes beside their floor, run by hand under Xvfb after `make bench`:
//   xvfb-run -a -s '-screen 0 1400x1000x24' dbus-run-session -- node bench/heavy-notes-bench.mjs [--only=NAME]
// For each heavy note (a 5 MB paragraph, a 20 MB note of ordinary paragraphs,
// 50,000 open brackets, emphasis and HTML in one paragraph, 20,000 nested
// quotes), launches the bare window of build/bench/bare_window and then the
// built program (BRIN_BINARY, else build/src/lib/brindlemar) on it, each in a
// fresh home, and measures:
// - titled: from launch to the window's title naming the note (the bare
//   window's once its page has loaded);
// - text shown: from launch to the window first showing 90 % of the dark
//   pixels it shows once settled (build/bench/paint_watch), after its title
//   names the note;
// - key to disk (the program only; the bare window does not edit): Ctrl+Home,
//   two letters and Ctrl+S as real X keys, until the file on disk starts with
//   them; every key must be there;
// - the longest main-loop stall (the program only: the probe is a D-Bus call
//   its main loop answers, to the object the single-instance hand-over
//   registers): calls back to back from launch until the save, the longest
//   round trip less the median one.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PAINT_WATCH, firstWindow, paintedAt, requireBuilt, sleep, wallClock, watch } from './window-watch.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const PROGRAMS = {
  bare: join(root, 'build/bench/bare_window'),
  program: resolve(process.env.BRIN_BINARY ?? join(root, 'build/src/lib/brindlemar')),
};
const LIMIT_MS = 300_000;

requireBuilt([...Object.values(PROGRAMS), PAINT_WATCH]);

const NOTES = {
  paragraph: () => `# Long\n\n${'word '.repeat(1_000_000)}\n`,
  twenty: () => Array.from({ length: 180_000 }, (_, i) => `Paragraph ${i}: ordinary words that wrap over the line as prose does, then end.\n`).join('\n'),
  brackets: () => `# Brackets\n\n${['['.repeat(1), '*a', '<div>'].map((piece, kind) => Array(kind === 2 ? 20_000 : 50_000).fill(piece).join(' ')).join(' ')}\n`,
  quotes: () => `Start here.\n\n${'>'.repeat(20_000)} deep\n`,
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function titleOf(id) {
  try {
    return execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

/** Round trips through the program's main loop, back to back, until `stop()`; answers their durations. */
function probeMainLoop() {
  const trips = [];
  let running = true;
  const done = (async () => {
    while (running) {
      const begun = wallClock();
      await new Promise((settle) => {
        const call = spawn('gdbus', ['call', '--session', '--timeout', '600', '--dest', 'app.brindlemar.SingleInstance', '--object-path', '/app/brindlemar/SingleInstance', '--method', 'app.brindlemar.SingleInstance.Probe'], { stdio: 'ignore' });
        call.once('exit', (code) => settle(code));
      });
      trips.push(wallClock() - begun);
      await sleep(20);
    }
  })();
  return { stop: async () => ((running = false), await done, trips) };
}

async function run(kind, name, text) {
  const home = mkdtempSync(join(tmpdir(), 'brin-heavy-bench-'));
  const note = join(home, `${name}.md`);
  writeFileSync(note, text);
  const env = { ...process.env, HOME: home };
  for (const variable of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[variable];
  const started = wallClock();
  const child = spawn(PROGRAMS[kind], [note], { env, stdio: 'ignore' });
  const probe = kind === 'program' ? probeMainLoop() : null;
  const result = { titled: null, shown: null, keyToDisk: null, keysKept: null, stall: null };
  try {
    const id = await firstWindow(child.pid, started, LIMIT_MS);
    const paint = watch(PAINT_WATCH, id, started);
    while (!titleOf(id).includes(name)) {
      if (wallClock() - started > LIMIT_MS) throw new Error('never titled');
      await sleep(20);
    }
    result.titled = wallClock() - started;
    // Settled: the pixels have not changed for two seconds.
    for (let last = paint.changes.length; ; ) {
      await sleep(2000);
      if (paint.changes.length === last || wallClock() - started > LIMIT_MS) break;
      last = paint.changes.length;
    }
    await paint.stop();
    result.shown = paintedAt(paint.changes);
    if (kind === 'program') {
      // The source view takes the focus from a click on its text.
      execFileSync('xdotool', ['mousemove', '--window', id, '400', '300', 'click', '1']);
      const typed = wallClock();
      execFileSync('xdotool', ['windowfocus', '--sync', id]);
      execFileSync('xdotool', ['key', 'ctrl+Home', 'Q', 'Z', 'ctrl+s']);
      while (!readFileSync(note, 'utf8').startsWith('QZ')) {
        if (wallClock() - typed > LIMIT_MS) break;
        await sleep(20);
      }
      result.keyToDisk = wallClock() - typed;
      result.keysKept = readFileSync(note, 'utf8') === `QZ${text}`;
    }
  } finally {
    const trips = probe ? await probe.stop() : [];
    if (trips.length) result.stall = Math.max(...trips) - median(trips);
    child.kill('SIGTERM');
    await sleep(1000);
    child.kill('SIGKILL');
  }
  return result;
}

const ms = (value) => (value === null ? '—' : `${Math.round(value)} ms`);
const only = option('only', null);
for (const [name, make] of Object.entries(NOTES)) {
  if (only && only !== name) continue;
  const text = make();
  const bare = await run('bare', name, text);
  const program = await run('program', name, text);
  console.log(
    `${name} (${(text.length / 1e6).toFixed(2)} MB): titled ${ms(program.titled)} vs bare ${ms(bare.titled)}` +
      ` (${(program.titled / bare.titled).toFixed(2)}×); text shown ${ms(program.shown)} vs bare ${ms(bare.shown)}` +
      ` (${program.shown && bare.shown ? (program.shown / bare.shown).toFixed(2) : '—'}×);` +
      ` key to disk ${ms(program.keyToDisk)}, every key kept: ${program.keysKept}; longest main-loop stall ${ms(program.stall)}`,
  );
}
