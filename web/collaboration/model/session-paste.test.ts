// The convergence model after a 15,000-character paste, in a file of its own:
// every replica of every run takes the paste, so these runs take a while and
// go beside the other session tests. Their limit is for a hung test: on a busy
// machine each takes minutes.
import { describe, it } from 'vitest';
import { expectConvergence, type RunOptions } from './convergence-model';

describe('convergence after a large paste', { timeout: 600_000 }, () => {
  it.each([
    ['when a peer is away after it', { drop: true, paste: true }],
    ['when a peer is away after it and the owner shares the document once it is back', { drop: true, paste: true, share: true }],
  ] as [string, RunOptions][])('ends every replica equal over 40 seeds %s', (_name, options) => expectConvergence(40, options));
});
