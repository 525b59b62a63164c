// Scans the headings of a long text away from the page (headings-away.ts).
import { serveRequests } from '../core/off-page-worker';
import { scanMarkdownHeadings } from './markdown-blocks';

serveRequests(scanMarkdownHeadings);
