// Registers this program's Markdown syntax on a markdown-it instance.

import type { MarkdownIt } from 'markdown-it';
import { calloutCloseRenderer, calloutOpenRenderer, calloutRule, calloutTitleRenderer } from './callout';
import { citationRenderer, citationRule } from './citation';
import { installBlockDirection } from './block-direction';
import { wrapFenceRenderer } from './diagram-fence';
import { wikiEmbedRule, wikiLinkRenderer, wikiLinkRule } from './wiki-link';

export function installMarkdownExtensions(md: MarkdownIt): MarkdownIt {
  md.inline.ruler.before('link', 'brindlemar_wikiembed', wikiEmbedRule);
  md.inline.ruler.before('link', 'brindlemar_wikilink', wikiLinkRule);
  md.inline.ruler.before('link', 'brindlemar_citation', citationRule);
  md.core.ruler.after('inline', 'brindlemar_callouts', calloutRule(md));
  installBlockDirection(md);
  const rules = md.renderer.rules;
  rules.brindlemar_callout_open = calloutOpenRenderer;
  rules.brindlemar_callout_title = calloutTitleRenderer;
  rules.brindlemar_callout_close = calloutCloseRenderer;
  rules.brindlemar_citation = citationRenderer;
  rules.brindlemar_wikilink = wikiLinkRenderer(md);
  rules.fence = wrapFenceRenderer(rules.fence);
  return md;
}
