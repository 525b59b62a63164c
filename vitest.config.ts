import { relative } from 'node:path';
import { defineConfig } from 'vitest/config';
import { BaseSequencer, type TestSpecification } from 'vitest/node';

// The files that take longest, started first so that none of them is left to
// run alone at the end; a fresh checkout has no record of past durations, and
// Vitest would start the largest files first, these small ones last.
const SLOW_FIRST = [
  'web/editor/controller/write-back-',
  'web/shell/start/actions-',
  'web/editor/controller/markdown-sections.test.ts',
  'web/collaboration/model/session-size.test.ts',
  'web/shell/start/start-app.test.ts',
  'web/trust/private-folder/private-folder.test.ts',
  'web/shell/start/knowledge-tools.test.ts',
  'web/editor/controller/write-back.test.ts',
];

class SlowFirst extends BaseSequencer {
  override async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const rank = (file: TestSpecification) => {
      const path = relative(file.project.config.root, file.moduleId);
      const index = SLOW_FIRST.findIndex((start) => path.startsWith(start));
      return index < 0 ? SLOW_FIRST.length : index;
    };
    // Otherwise in Vitest's own order: the longest of the last run first, or the largest.
    const sorted = await super.sort(files);
    return sorted.map((file, order) => ({ file, order, rank: rank(file) })).sort((a, b) => a.rank - b.rank || a.order - b.order).map(({ file }) => file);
  }
}

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts', 'scripts/**/*.test.ts'],
    environment: 'jsdom',
    passWithNoTests: true,
    // Limits for a hung test, not for speed: on a busy machine jsdom work on long documents
    // can take several seconds, and preparing an editor (which a page's end waits for) tens
    // of seconds; under a load of 70 several tests took over half a minute.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    setupFiles: ['web/core/testing/patient-waits.ts'],
    expect: { poll: { timeout: 15_000 } },
    sequence: { sequencer: SlowFirst },
  },
});
