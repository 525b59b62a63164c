import { lookupMessage } from '../../i18n';
import type { ReviewCounts } from './markdown-review';

/** The one-line summary of a review's counts, in the active language. */
export function reviewSummary(counts: Pick<ReviewCounts, 'added' | 'removed'>, frontMatterChanged = false): string {
  const { added, removed } = counts;
  let summary: string;
  if (added === 0 && removed === 0) summary = lookupMessage('review.noChanges');
  else if (added === removed) summary = lookupMessage('review.changed', { count: added });
  else if (added > 0 && removed > 0) {
    summary = lookupMessage('review.both', {
      added: lookupMessage('review.added', { count: added }),
      removed: lookupMessage('review.removed', { count: removed }),
    });
  } else if (removed > 0) summary = lookupMessage('review.removed', { count: removed });
  else summary = lookupMessage('review.added', { count: added });
  return frontMatterChanged ? lookupMessage('review.frontMatterChanged', { summary }) : summary;
}
