import { defineConfig } from 'vitest/config';
import { slowFirst } from '../../scripts/slow-first.ts';

export default defineConfig({
  test: {
    include: ['e2e/browser/**/*.e2e.ts'],
    environment: 'node',
    // Test-only pages are built once per run (e2e/page-builds.ts).
    globalSetup: ['e2e/page-builds.ts'],
    // Limits for a hung test, not for speed: on a machine busy with other suites
    // a test of a few page loads took over a minute.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    // A poll that names no limit would give up after one second; pages on a
    // busy machine settle later than that.
    expect: { poll: { timeout: 30_000 } },
    // The files that take longest start first: the corpus passes are small
    // files, which Vitest, ordering by size, would otherwise leave to the end.
    sequence: {
      sequencer: slowFirst([
        'e2e/browser/typed-corpus-pause.e2e.ts',
        'e2e/browser/long-document.e2e.ts',
        'e2e/browser/handover.e2e.ts',
        'e2e/browser/collaboration.e2e.ts',
        'e2e/browser/typed-corpus-',
      ]),
    },
  },
});
