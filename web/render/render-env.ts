// The per-render state of the Markdown extensions, carried in the
// markdown-it environment under one key.

import type { Env } from 'markdown-it';
import { normalizeBibliography, type BibliographyEntry, type BibliographyInput } from './bibliography';

/** A parsed wiki link: `[[target|label]]`, target split at its first "#". */
export type WikiLink = {
  target: string;
  path: string;
  fragment: string;
  label: string;
};

/** Maps a wiki link to an address; an empty answer or an exception leaves the link unresolved. */
export type WikiLinkResolver = (link: WikiLink) => string | null | undefined;

/** The per-render state: the bibliography, citation numbering and the wiki-link resolver. */
export interface MarkdownExtensionState {
  bibliography: Map<string, BibliographyEntry>;
  bibliographyTitle: string;
  citationNumbers: Map<string, number>;
  citationOrder: string[];
  occurrences: Map<string, string[]>;
  wikiLinkResolver: WikiLinkResolver | null;
  singleFile: SingleFileDocument | null;
}

/** A document handed on as one file, at its path (null when untitled). */
export interface SingleFileDocument {
  documentPath: string | null;
}

/** The environment key under which the extension state lives. */
export const EXTENSION_STATE_KEY = '__brindlemarMarkdownExtensions';

/** A markdown-it environment carrying the extension state. */
export type MarkdownRenderEnv = Env & { [EXTENSION_STATE_KEY]: MarkdownExtensionState };

/** What a render environment starts with; every field is optional. */
export interface MarkdownRenderEnvOptions {
  bibliography?: BibliographyInput;
  bibliographyTitle?: string;
  wikiLinkResolver?: WikiLinkResolver | null;
  /** Set for an export that is one file: wiki links to other notes become their labels as text. */
  singleFile?: SingleFileDocument | null;
}

export const DEFAULT_BIBLIOGRAPHY_TITLE = 'References';

function newState(options: MarkdownRenderEnvOptions): MarkdownExtensionState {
  return {
    bibliography: normalizeBibliography(options.bibliography),
    bibliographyTitle: options.bibliographyTitle || DEFAULT_BIBLIOGRAPHY_TITLE,
    citationNumbers: new Map(),
    citationOrder: [],
    occurrences: new Map(),
    wikiLinkResolver: typeof options.wikiLinkResolver === 'function' ? options.wikiLinkResolver : null,
    singleFile: options.singleFile ?? null,
  };
}

export function createMarkdownRenderEnv(options: MarkdownRenderEnvOptions = {}): MarkdownRenderEnv {
  return { [EXTENSION_STATE_KEY]: newState(options) };
}

/** The extension state of `env`, created with the defaults when the environment lacks it. */
export function extensionState(env: unknown): MarkdownExtensionState {
  const holder = (env && typeof env === 'object' ? env : {}) as Record<string, unknown>;
  const existing = holder[EXTENSION_STATE_KEY] as MarkdownExtensionState | undefined;
  if (existing) return existing;
  const state = newState({});
  holder[EXTENSION_STATE_KEY] = state;
  return state;
}
