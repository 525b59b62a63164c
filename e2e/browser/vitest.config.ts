import { defineConfig } from 'vitest/config';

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
  },
});
