import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts', 'scripts/**/*.test.ts'],
    environment: 'jsdom',
    passWithNoTests: true,
    // Limits for a hung test, not for speed: on a busy machine jsdom work on long documents
    // can take several seconds, and preparing an editor (which a page's end waits for) tens of seconds.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    setupFiles: ['web/core/testing/patient-waits.ts'],
    expect: { poll: { timeout: 15_000 } },
  },
});
