// Diagram fences: the one rule that decides which fenced blocks are
// diagrams, the placeholder they render as, and the walk that renders
// pending placeholders through a hook.

import type { RendererRule, Token } from 'markdown-it';
import { lookupMessage } from '../i18n';
import { escapeHtml } from './escape';
import { keyHash } from './key-hash';

/** Selector of the diagram placeholders that still wait for rendering. */
export const PENDING_MERMAID_SELECTOR = '[data-brindlemar-mermaid="pending"]';

/** True when a fence's info string, trimmed and lower-cased, is "mermaid" or starts with "mermaid" and a blank. */
export function isDiagramFence(info: string): boolean {
  return /^mermaid(?:\s|$)/.test(info.trim().toLowerCase());
}

export function diagramPlaceholder(index: number, source: string): string {
  const id = escapeHtml(`mermaid-${index}-${keyHash(source)}`);
  return (
    `<figure class="mermaid-diagram" data-brindlemar-mermaid="pending" data-mermaid-id="${id}">` +
    `<div class="mermaid-output" id="${id}" role="img" aria-label="${escapeHtml(lookupMessage('compose.diagramPreview'))}"></div>` +
    `<pre class="mermaid-source"><code>${escapeHtml(source)}</code></pre>` +
    `<figcaption class="mermaid-status">${escapeHtml(lookupMessage('compose.diagramSource'))}</figcaption></figure>\n`
  );
}

export function wrapFenceRenderer(previous: RendererRule | undefined): RendererRule {
  return (tokens: Token[], index, options, env, self) => {
    const token = tokens[index];
    if (isDiagramFence(token.info)) return diagramPlaceholder(index, token.content);
    return previous ? previous(tokens, index, options, env, self) : self.renderToken(tokens, index, options);
  };
}

/** What a render hook receives for one placeholder. */
export interface MermaidRenderRequest {
  id: string;
  source: string;
  placeholder: HTMLElement;
  output: HTMLElement | null;
}

export type MermaidRenderHook = (request: MermaidRenderRequest) => unknown;

/** The outcome for one placeholder; `error` holds the failure's message. */
export interface MermaidRenderRecord {
  id: string;
  status: 'rendered' | 'error';
  error: string | null;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function renderPendingMermaidBlocks(
  root: ParentNode,
  loader: unknown,
): Promise<MermaidRenderRecord[]> {
  const placeholders = Array.from(root.querySelectorAll<HTMLElement>(PENDING_MERMAID_SELECTOR));
  if (!placeholders.length) return [];
  if (typeof loader !== 'function') throw new Error('A Mermaid render-hook loader is required.');
  const hook: unknown = await loader();
  if (typeof hook !== 'function') throw new Error('The Mermaid render-hook loader must resolve to a function.');
  const records: MermaidRenderRecord[] = [];
  for (const placeholder of placeholders) {
    const id = placeholder.getAttribute('data-mermaid-id') ?? '';
    const source = placeholder.querySelector('.mermaid-source code')?.textContent ?? '';
    const output = placeholder.querySelector<HTMLElement>('.mermaid-output');
    try {
      await (hook as MermaidRenderHook)({ id, source, placeholder, output });
      placeholder.setAttribute('data-brindlemar-mermaid', 'rendered');
      records.push({ id, status: 'rendered', error: null });
    } catch (error) {
      placeholder.setAttribute('data-brindlemar-mermaid', 'error');
      records.push({ id, status: 'error', error: messageOf(error) });
    }
  }
  return records;
}
