import { configDefaults, defineConfig } from 'vitest/config';
import { slowFirst } from './scripts/slow-first.ts';

// The files that take longest, started first (a fresh checkout has no record of past durations).
const SLOW_FIRST = [
  'web/collaboration/model/session-paste.test.ts',
  'web/editor/controller/write-back-',
  'web/shell/start/actions-',
  'web/editor/controller/markdown-sections.test.ts',
  'web/collaboration/model/session-size.test.ts',
  'web/shell/start/start-app.test.ts',
  'web/trust/private-folder/private-folder.test.ts',
  'web/shell/start/knowledge-tools.test.ts',
  'web/editor/controller/write-back.test.ts',
];

// Files that compare errors or load jsdom themselves, which differ inside jsdom's
// window (its errors come from Node's realm, not the window's), and those that
// start every action and leave some running (the editor's modules still
// loading) when they end, which cannot load once their window is gone: a
// process each.
const OWN_PROCESS = [
  'web/extensions/sandbox-page.test.ts',
  'web/shell/export/exports.test.ts',
  'web/shell/host/host-api.test.ts',
  'web/shell/start/actions-*.test.ts',
];

export default defineConfig({
  test: {
    environment: 'jsdom',
    // A worker whose heap outgrows this after a file is replaced by a new one,
    // so that two workers stay within a small machine's memory.
    vmMemoryLimit: '1GiB',
    projects: [
      // Each file runs in a fresh jsdom window of its own inside a worker that
      // stays up, rather than in a new process per file: most of a file's time
      // was starting that process and loading the editor's libraries into it.
      // With a single worker Vitest keeps one window for all its files, so the
      // suite runs with two or more (scripts/run-tests.mjs).
      { extends: true, test: { name: 'window', pool: 'vmForks', environment: './web/core/testing/jsdom-window.ts', include: ['web/**/*.test.ts', 'scripts/**/*.test.ts'], exclude: [...configDefaults.exclude, ...OWN_PROCESS] } },
      { extends: true, test: { name: 'process', pool: 'forks', include: OWN_PROCESS } },
    ],
    passWithNoTests: true,
    // Limits for a hung test, not for speed: on a busy machine jsdom work on long documents
    // can take several seconds, and preparing an editor (which a page's end waits for) tens
    // of seconds; under a load of 70 several tests took over half a minute.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    setupFiles: ['web/core/testing/patient-waits.ts', 'web/core/testing/web-crypto.ts'],
    expect: { poll: { timeout: 15_000 } },
    sequence: { sequencer: slowFirst(SLOW_FIRST) },
  },
});
