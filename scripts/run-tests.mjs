// Runs the type and layer checks and every suite — CTest (beside the type
// check), Vitest, browser and desktop end-to-end — and ends with one line "N passed, N failed,
// N skipped" summing them all, after the names of the tests that failed.
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';

const reports = 'build/test-reports';
// The cores this run may use (fewer than the machine has when pinned with taskset).
const cores = availableParallelism();
/**
 * Vitest workers for a suite about to start. Vitest keeps a core for its own
 * process and would run one file at a time on two cores; its files spend much
 * of their time waiting (timers, pages, the browser's own processes), so two
 * at a time keeps both cores busy. On a machine already busy with other work,
 * only the cores left idle get a worker: more would not finish sooner, and
 * Vitest's own process, which serves every worker its modules, falls so far
 * behind that new workers give up waiting for it to start them.
 */
function vitestWorkers() {
  const idle = Math.floor(cores - loadavg()[0]);
  return String(Math.max(2, Math.min(cores - 1, idle)));
}
rmSync(reports, { recursive: true, force: true });
mkdirSync(reports, { recursive: true });
const totals = { passed: 0, failed: 0, skipped: 0 };
/** @type {string[]} */
let broken = [];
/** Each failed test, named so that a log's last lines say which. @type {string[]} */
const failures = [];

/**
 * @param {string} name
 * @param {string} command
 * @param {string[]} args
 * @param {Record<string, string>} env
 */
function run(name, command, args, env = {}) {
  console.log(`\n== ${name}`);
  const result = spawnSync(command, args, { stdio: 'inherit', env: { ...process.env, ...env } });
  return result.status ?? 1;
}

/**
 * @param {string} name
 * @param {string} file
 * @param {number} status
 */
function addVitest(name, file, status) {
  if (!existsSync(file)) {
    broken.push(`${name} (no report, exit ${status})`);
    return;
  }
  const report = JSON.parse(readFileSync(file, 'utf8'));
  totals.passed += report.numPassedTests;
  totals.failed += report.numFailedTests;
  totals.skipped += report.numPendingTests + report.numTodoTests;
  for (const file of report.testResults) {
    const where = file.name.replace(`${process.cwd()}/`, '');
    for (const test of file.assertionResults) {
      if (test.status !== 'failed') continue;
      const why = (test.failureMessages[0] ?? '').split('\n')[0];
      failures.push(`${name}: ${where} > ${test.fullName}: ${why}`);
    }
    // A file that failed without a failed test did not load or run to its end.
    if (file.status === 'failed' && !file.assertionResults.some((/** @type {{status: string}} */ t) => t.status === 'failed')) {
      failures.push(`${name}: ${where}: ${(file.message ?? '').split('\n')[0]}`);
    }
  }
  if (status !== 0 && report.numFailedTests === 0) broken.push(`${name} (exit ${status})`);
}

/**
 * Counts a check that passes or fails as a whole as one test.
 * @param {string} name
 * @param {number} status
 */
function count(name, status) {
  if (status === 0) totals.passed += 1;
  else {
    totals.failed += 1;
    failures.push(name);
  }
}

/**
 * @param {string} name
 * @param {string} command
 * @param {string[]} args
 */
function check(name, command, args) {
  count(name, run(name, command, args));
}

/**
 * Starts a check that runs beside the next steps, its output kept in a file
 * until `finish` shows it.
 * @param {string} name
 * @param {string} command
 * @param {string[]} args
 */
function start(name, command, args) {
  const log = `${reports}/${name.split(' ')[0]}.log`;
  const out = openSync(log, 'w');
  const child = spawn(command, args, { stdio: ['ignore', out, out] });
  closeSync(out);
  /** @type {Promise<number>} */
  const status = new Promise((resolve) => {
    child.on('error', () => resolve(1));
    child.on('close', (code) => resolve(code ?? 1));
  });
  return { name, log, status };
}

/** @param {{ name: string, log: string, status: Promise<number> }} started */
async function finish({ name, log, status }) {
  const code = await status;
  console.log(`\n== ${name}`);
  process.stdout.write(readFileSync(log, 'utf8'));
  count(name, code);
}

// The type check keeps one core busy for a minute; the native tests mostly
// wait on files and child processes, so the two run side by side.
const types = start('types (tsc, strict)', 'npx', ['tsc', '--noEmit', '-p', '.']);
check('layers', 'node', ['scripts/check-layers.mjs']);
check('entry chunk', 'node', ['scripts/check-entry-chunk.mjs']);

// Native suites.
const junit = `${reports}/ctest.xml`;
const ctestStatus = run('native (CTest)', 'ctest', ['--test-dir', 'build', '--output-on-failure', '-j', String(cores), '--output-junit', `${process.cwd()}/${junit}`]);
if (existsSync(junit)) {
  const head = readFileSync(junit, 'utf8').match(/<testsuite[^>]*>/)?.[0] ?? '';
  const attr = (/** @type {string} */ key) => Number(head.match(new RegExp(`${key}="(\\d+)"`))?.[1] ?? 0);
  const failed = attr('failures') + attr('errors');
  const skipped = attr('skipped') + attr('disabled');
  totals.failed += failed;
  totals.skipped += skipped;
  totals.passed += attr('tests') - failed - skipped;
  if (ctestStatus !== 0 && failed === 0) broken.push(`CTest (exit ${ctestStatus})`);
  for (const [, test] of readFileSync(junit, 'utf8').matchAll(/<testcase name="([^"]*)"[^>]*status="fail"/g)) {
    failures.push(`CTest: ${test}`);
  }
} else {
  broken.push('CTest (no report)');
}
await finish(types);

const vitest = ['vitest', 'run', '--reporter=default', '--reporter=json'];
const parallelVitest = () => [...vitest, `--maxWorkers=${vitestWorkers()}`];
const unitFile = `${reports}/web.json`;
addVitest('web (Vitest)', unitFile, run('web (Vitest)', 'npx', [...parallelVitest(), `--outputFile=${unitFile}`]));

const browserFile = `${reports}/browser.json`;
addVitest('browser end-to-end', browserFile,
  run('browser end-to-end', 'npx', [...parallelVitest(), '-c', 'e2e/browser/vitest.config.ts', `--outputFile=${browserFile}`]));

// Each file starts a display and a session bus of its own (e2e/desktop/own-display.ts),
// so files run side by side; but the files whose program works through a
// note of a megabyte or more, or a folder of tens of thousands of files, need
// the cores to themselves to answer within their tests' limits on two cores.
const desktopAlone = ['e2e/desktop/handover-long.e2e.ts', 'e2e/desktop/heavy-notes.e2e.ts', 'e2e/desktop/big-folders.e2e.ts'];
const desktop = [...vitest, '-c', 'e2e/desktop/vitest.config.ts'];
const aloneFile = `${reports}/desktop-alone.json`;
addVitest('desktop end-to-end (heavy, one at a time)', aloneFile,
  run('desktop end-to-end (heavy, one at a time)', 'npx', [...desktop, '--maxWorkers=1', `--outputFile=${aloneFile}`, ...desktopAlone]));
const desktopFile = `${reports}/desktop.json`;
addVitest('desktop end-to-end', desktopFile,
  run('desktop end-to-end', 'npx', [...parallelVitest(), '-c', 'e2e/desktop/vitest.config.ts', ...desktopAlone.flatMap((file) => ['--exclude', file]), `--outputFile=${desktopFile}`]));

if (failures.length) console.log(`\nfailed:\n${failures.map((line) => `  ${line}`).join('\n')}`);
for (const suite of broken) console.log(`suite did not finish cleanly: ${suite}`);
if (broken.length) totals.failed += broken.length;
console.log(`\n${totals.passed} passed, ${totals.failed} failed, ${totals.skipped} skipped`);
process.exit(totals.failed > 0 ? 1 : 0);
