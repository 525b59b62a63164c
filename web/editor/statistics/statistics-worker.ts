// Counts a long text's statistics away from the page (document-statistics.ts);
// the worker keeps the counts of the lines it counted last while it lives.
import { serveRequests } from '../../core/off-page-worker';
import { documentStatistics } from './document-statistics';

serveRequests(documentStatistics);
