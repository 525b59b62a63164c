// The end-to-end suites' global setup: a test-only page is built once per run
// (see openFixtureSite), and this folder records which builds the run has
// begun and finished. Clearing it at the start of a run makes every page of
// the run as new as its sources.
import { mkdirSync, rmSync } from 'node:fs';
import { resolve } from 'node:path';

export const PAGE_BUILDS = resolve('build/e2e-page-builds');

export default function clearPageBuilds(): void {
  rmSync(PAGE_BUILDS, { recursive: true, force: true });
  mkdirSync(PAGE_BUILDS, { recursive: true });
}
