// Callouts: a blockquote whose first line is "[!type]" (with an optional
// "+" or "-" for a collapsible box and an optional title).

import type { MarkdownIt, RendererRule, StateCore, Token } from 'markdown-it';
import { escapeHtml } from './escape';

/** What the callout open token carries. */
export type Callout = {
  type: string;
  title: string;
  collapsible: boolean;
  open: boolean;
  body: string;
};

const MARKER = /^\[!([A-Za-z][A-Za-z0-9_-]{0,31})\]([+-])?[ \t]*(.*)$/;

function defaultTitle(type: string): string {
  return type
    .split(/[-_]/)
    .filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ');
}

/** The callout a quote's first line opens ("[!type]", "+"/"-", title), or null when the line is no marker. */
export function parseCalloutMarker(line: string): Omit<Callout, 'body'> | null {
  const match = MARKER.exec(line);
  if (!match) return null;
  const type = match[1].toLowerCase();
  return { type, title: match[3].trim() || defaultTitle(type), collapsible: match[2] !== undefined, open: match[2] === '+' };
}

function matchingClose(tokens: Token[], open: number): number {
  for (let index = open + 1; index < tokens.length; index += 1) {
    if (tokens[index].type === 'blockquote_close' && tokens[index].level === tokens[open].level) return index;
  }
  return -1;
}

function convert(md: MarkdownIt, state: StateCore, index: number): void {
  const tokens = state.tokens;
  const inline = tokens[index + 2];
  const [firstLine, ...rest] = inline.content.split('\n');
  const marker = parseCalloutMarker(firstLine);
  const close = matchingClose(tokens, index);
  if (!marker || close < 0) return;
  const body = rest.join('\n');
  const callout: Callout = { ...marker, body };
  const tag = callout.collapsible ? 'details' : 'aside';
  const opening = tokens[index];
  opening.type = 'brindlemar_callout_open';
  opening.tag = tag;
  opening.meta = callout;
  tokens[close].type = 'brindlemar_callout_close';
  tokens[close].tag = tag;
  const title = new state.Token('brindlemar_callout_title', '', 0);
  title.meta = callout;
  title.content = firstLine;
  title.block = true;
  if (body) {
    inline.content = body;
    inline.children = [];
    md.inline.parse(body, md, state.env, inline.children);
    tokens.splice(index + 1, 0, title);
  } else {
    // The marker was the paragraph's only line: the paragraph goes.
    tokens.splice(index + 1, 3, title);
  }
}

export function calloutRule(md: MarkdownIt): (state: StateCore) => void {
  return (state) => {
    for (let index = 0; index < state.tokens.length; index += 1) {
      const tokens = state.tokens;
      if (tokens[index].type === 'blockquote_open' && tokens[index + 1]?.type === 'paragraph_open') {
        convert(md, state, index);
      }
    }
  };
}

export const calloutOpenRenderer: RendererRule = (tokens, index) => {
  const callout = tokens[index].meta as Callout;
  const type = escapeHtml(callout.type);
  if (callout.collapsible) {
    return `<details class="callout callout-${type}" data-callout="${type}"${callout.open ? ' open' : ''}>\n`;
  }
  return `<aside class="callout callout-${type}" data-callout="${type}" role="note">\n`;
};

export const calloutTitleRenderer: RendererRule = (tokens, index) => {
  const callout = tokens[index].meta as Callout;
  const title = escapeHtml(callout.title);
  return callout.collapsible ? `<summary>${title}</summary>\n` : `<p class="callout-title">${title}</p>\n`;
};

export const calloutCloseRenderer: RendererRule = (tokens, index) => `</${tokens[index].tag}>\n`;
