// A Vitest sequencer that starts the files that take longest first, so that
// none of them is left to run alone at the end; a fresh checkout has no record
// of past durations, and Vitest would start the largest files first.
import { relative } from 'node:path';
import { BaseSequencer, type TestSpecification } from 'vitest/node';

/** A sequencer starting the files whose paths begin with one of `slowFirst`, in its order, before the others. */
export function slowFirst(slowFirst: readonly string[]): typeof BaseSequencer {
  return class SlowFirst extends BaseSequencer {
    override async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
      const rank = (file: TestSpecification) => {
        const path = relative(file.project.config.root, file.moduleId);
        const index = slowFirst.findIndex((start) => path.startsWith(start));
        return index < 0 ? slowFirst.length : index;
      };
      // Otherwise in Vitest's own order: the longest of the last run first, or the largest.
      const sorted = await super.sort(files);
      return sorted.map((file, order) => ({ file, order, rank: rank(file) })).sort((a, b) => a.rank - b.rank || a.order - b.order).map(({ file }) => file);
    }
  };
}
