// Citations "[@key; @other]" numbered in order of first citation, and the
// bibliography section with back-links to every citation.

import type { RendererRule, StateInline, Token } from 'markdown-it';
import { formatBibliographyEntry } from './bibliography';
import { escapeHtml } from './escape';
import { keyHash } from './key-hash';
import { extensionState } from './render-env';

const CITATION_KEY = '[\\p{L}\\p{N}_:.+/-]+';
const CITATION_LIST = new RegExp(`^[ \\t]*@${CITATION_KEY}[ \\t]*(?:;[ \\t]*@${CITATION_KEY}[ \\t]*)*$`, 'u');

/** The anchor slug of a citation key: a readable part, "-" and the key hash. */
export function citationSlug(key: string): string {
  const readable = key.toLowerCase().replace(/[^a-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '') || 'source';
  return `${readable}-${keyHash(key)}`;
}

export function citationRule(state: StateInline, silent: boolean): boolean {
  const start = state.pos;
  if (!state.src.startsWith('[@', start)) return false;
  const close = state.src.indexOf(']', start + 1);
  if (close < 0) return false;
  const inner = state.src.slice(start + 1, close);
  if (/[\r\n]/.test(inner) || !CITATION_LIST.test(inner)) return false;
  if (!silent) {
    const keys = inner.split(';').map((item) => item.trim().slice(1));
    state.push('brindlemar_citation', '', 0).meta = { keys };
  }
  state.pos = close + 1;
  return true;
}

export const citationRenderer: RendererRule = (tokens: Token[], index: number, _options, env) => {
  const state = extensionState(env);
  const items = (tokens[index].meta as { keys: string[] }).keys.map((key) => {
    if (!state.bibliography.has(key)) {
      return `<span class="citation-missing" data-cite-key="${escapeHtml(key)}">@${escapeHtml(key)}</span>`;
    }
    let number = state.citationNumbers.get(key);
    if (number === undefined) {
      number = state.citationOrder.push(key);
      state.citationNumbers.set(key, number);
    }
    const occurrences = state.occurrences.get(key) ?? [];
    state.occurrences.set(key, occurrences);
    const slug = citationSlug(key);
    const id = `cite-${slug}-${occurrences.length + 1}`;
    occurrences.push(id);
    return `<a id="${escapeHtml(id)}" href="#ref-${escapeHtml(slug)}" aria-label="Citation ${number}: ${escapeHtml(key)}">${number}</a>`;
  });
  return `<span class="citation">[${items.join(', ')}]</span>`;
};

/** The bibliography section for the keys cited so far in `env`; empty text when nothing known was cited. */
export function renderBibliography(env: unknown): string {
  const state = extensionState(env);
  const cited = state.citationOrder.filter((key) => state.bibliography.has(key));
  if (!cited.length) return '';
  const items = cited.map((key) => {
    const backLinks = (state.occurrences.get(key) ?? []).map(
      (id, position) =>
        `<a class="citation-backref" href="#${escapeHtml(id)}" aria-label="Back to citation ${position + 1}">↩</a>`,
    );
    const entry = formatBibliographyEntry(state.bibliography.get(key)!);
    return `<li id="ref-${escapeHtml(citationSlug(key))}">${[entry, ...backLinks].join(' ')}</li>`;
  });
  return (
    `<section class="bibliography" aria-labelledby="references-heading">\n` +
    `<h2 id="references-heading">${escapeHtml(state.bibliographyTitle)}</h2>\n` +
    `<ol>\n${items.join('\n')}\n</ol>\n</section>\n`
  );
}
