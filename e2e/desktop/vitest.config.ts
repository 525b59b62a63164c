import { defineConfig } from 'vitest/config';
import { slowFirst } from '../../scripts/slow-first.ts';

export default defineConfig({
  test: {
    include: ['e2e/desktop/**/*.e2e.ts'],
    environment: 'node',
    // Test-only pages are built once per run (e2e/page-builds.ts).
    globalSetup: ['e2e/page-builds.ts'],
    // Each file has a display and a session bus of its own, so files run side by side.
    setupFiles: ['e2e/desktop/own-display.ts'],
    // Limits for a hung test, not for speed: on a machine busy with other suites
    // the program's start-up alone can take a minute.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    // A poll that names no limit would give up after one second; pages on a
    // busy machine settle later than that.
    expect: { poll: { timeout: 45_000 } },
    // The files that take longest start first, so that none is left to run alone at the end.
    sequence: { sequencer: slowFirst(['e2e/desktop/handover.e2e.ts', 'e2e/desktop/knowledge.e2e.ts', 'e2e/desktop/view-switch.e2e.ts', 'e2e/desktop/big-folders.e2e.ts']) },
  },
});
