// Bibliographies: the accepted input forms (BibTeX, CSL-JSON, maps, lists,
// keyed objects) and the formatting of one entry as HTML.

import { parseBibtex } from './bibtex';
import { escapeHtml } from './escape';
import { decodeLatexText } from './latex-text';

/** One bibliography entry; field names are lower-case. */
export interface BibliographyEntry {
  type: string;
  key: string;
  fields: Record<string, string>;
}

/** BibTeX or CSL-JSON text, a map or object keyed by citation key, or a list of entries or CSL items. */
export type BibliographyInput =
  | string
  | Map<string, unknown>
  | readonly unknown[]
  | Record<string, unknown>
  | null
  | undefined;

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

function cslNames(value: unknown): string {
  if (!Array.isArray(value)) return '';
  return value
    .filter(isObject)
    .map((name) => {
      const literal = text(name.literal);
      if (literal) return `{${literal}}`;
      const family = text(name.family);
      const given = text(name.given);
      return family && given ? `${family}, ${given}` : family || given;
    })
    .filter(Boolean)
    .join(' and ');
}

function fromCslItem(item: Loose, fallbackKey = ''): BibliographyEntry | null {
  const key = text(item.id) || text(item.key) || text(item['citation-key']) || fallbackKey;
  if (!key) return null;
  const issued = item.issued as { 'date-parts'?: unknown[][] } | undefined;
  const candidates: Record<string, string> = {
    author: cslNames(item.author) || cslNames(item.editor),
    title: text(item.title),
    journal: text(item['container-title']),
    publisher: text(item.publisher),
    year: text(issued?.['date-parts']?.[0]?.[0]),
    doi: text(item.DOI) || text(item.doi),
    url: text(item.URL) || text(item.url),
  };
  const fields = Object.fromEntries(Object.entries(candidates).filter(([, value]) => value));
  return { type: text(item.type).toLowerCase() || 'misc', key, fields };
}

function fromEntryLike(value: unknown, fallbackKey = ''): BibliographyEntry | null {
  if (!isObject(value)) return null;
  if (!isObject(value.fields)) return fromCslItem(value, fallbackKey);
  const key = text(value.key) || fallbackKey;
  if (!key) return null;
  const fields: Record<string, string> = {};
  for (const [name, field] of Object.entries(value.fields)) {
    const fieldText = text(field);
    if (fieldText) fields[name.toLowerCase()] = fieldText;
  }
  return { type: text(value.type).toLowerCase() || 'misc', key, fields };
}

function parseCslJson(source: string): BibliographyEntry[] {
  let data: unknown;
  try {
    data = JSON.parse(source);
  } catch {
    // Not CSL JSON: no entries, as for any other unreadable references file.
    return [];
  }
  const items = Array.isArray(data) ? data : [data];
  return items.filter(isObject).map((item) => fromCslItem(item)).filter((entry) => entry !== null);
}

function entriesOf(input: BibliographyInput): BibliographyEntry[] {
  if (typeof input === 'string') {
    return /^\s*[[{]/.test(input) ? parseCslJson(input) : parseBibtex(input);
  }
  if (input instanceof Map) return [...input].map(([key, value]) => fromEntryLike(value, key)).filter((e) => e !== null);
  if (Array.isArray(input)) return input.map((value) => fromEntryLike(value)).filter((e) => e !== null);
  if (isObject(input)) return Object.entries(input).map(([key, value]) => fromEntryLike(value, key)).filter((e) => e !== null);
  return [];
}

/** Reads any accepted bibliography form into a map by citation key; the first entry of a key wins. */
export function normalizeBibliography(input: BibliographyInput): Map<string, BibliographyEntry> {
  const byKey = new Map<string, BibliographyEntry>();
  for (const entry of entriesOf(input)) if (!byKey.has(entry.key)) byKey.set(entry.key, entry);
  return byKey;
}

// Splits at "and" between white space, outside braces.
function splitNames(value: string): string[] {
  const names: string[] = [];
  let depth = 0;
  let start = 0;
  for (let index = 0; index < value.length; index += 1) {
    const char = value[index];
    if (char === '{') depth += 1;
    else if (char === '}') depth -= 1;
    else if (depth === 0 && /\s/.test(char)) {
      const match = /^\s+and\s+/i.exec(value.slice(index));
      if (match) {
        names.push(value.slice(start, index));
        index += match[0].length - 1;
        start = index + 1;
      }
    }
  }
  names.push(value.slice(start));
  return names.map((name) => name.trim()).filter(Boolean);
}

function formatName(raw: string): string {
  const decoded = decodeLatexText(raw);
  if (/^\{.*\}$/s.test(raw)) return decoded;
  const comma = decoded.indexOf(',');
  if (comma < 0) return decoded;
  return `${decoded.slice(comma + 1).trim()} ${decoded.slice(0, comma).trim()}`.trim();
}

function joinNames(names: string[]): string {
  if (names.length <= 2) return names.join(' and ');
  return `${names.slice(0, -1).join(', ')}, and ${names[names.length - 1]}`;
}

function httpAddress(value: string): string | null {
  try {
    const address = new URL(value);
    return address.protocol === 'http:' || address.protocol === 'https:' ? address.href : null;
  } catch {
    // Not an address: the entry is shown without a link.
    return null;
  }
}

/** The formatted entry as HTML: names, title, venue and year, then a DOI or web link. */
export function formatBibliographyEntry(entry: BibliographyEntry): string {
  const fields = entry.fields;
  const field = (...names: string[]) => {
    for (const name of names) {
      const value = decodeLatexText(fields[name] ?? '');
      if (value) return value;
    }
    return '';
  };
  const parts: string[] = [];
  const names = splitNames(fields.author || fields.editor || '').map(formatName).filter(Boolean);
  if (names.length) parts.push(`${escapeHtml(joinNames(names))}.`);
  parts.push(`<cite>${escapeHtml(field('title') || entry.key || 'Untitled')}</cite>.`);
  const venue = [field('journal', 'booktitle', 'publisher', 'school'), field('year', 'date')].filter(Boolean);
  if (venue.length) parts.push(`${escapeHtml(venue.join(', '))}.`);
  const doi = field('doi').replace(/^https?:\/\/(?:dx\.)?doi\.org\//i, '');
  const url = httpAddress(field('url'));
  if (doi) {
    const href = `https://doi.org/${doi.split('/').map(encodeURIComponent).join('/')}`;
    parts.push(`<a href="${escapeHtml(href)}" rel="noopener noreferrer">doi:${escapeHtml(doi)}</a>.`);
  } else if (url) {
    parts.push(`<a href="${escapeHtml(url)}" rel="noopener noreferrer">${escapeHtml(url)}</a>.`);
  }
  return parts.join(' ');
}
