// Code highlighting of fenced blocks in rendered articles.

import hljs from 'highlight.js/lib/common';
import { escapeHtml } from './escape';

/** A fence as `pre.hljs > code`, highlighted when the language is one highlight.js knows. */
export function highlightFence(code: string, language: string): string {
  const name = language.trim().toLowerCase();
  const body = name && hljs.getLanguage(name)
    ? hljs.highlight(code, { language: name, ignoreIllegals: true }).value
    : escapeHtml(code);
  return `<pre class="hljs"><code>${body}</code></pre>`;
}
