// Export profiles: one named set of options per output format, checked
// field by field, and their stored form (the setting `exportProfiles`).
import { canonicalJson } from './canonical-json';
import { checkNumber, checkText, isRecord, optionalSafePath } from './text-rules';

export const EXPORT_FORMATS = ['html', 'pdf', 'docx', 'epub', 'latex', 'odt'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];
export const PANDOC_FORMATS: readonly ExportFormat[] = ['docx', 'epub', 'latex', 'odt'];

const HTML_THEMES = ['publication', 'minimal', 'paper', 'dark'];
const PDF_PAGE_SIZES = ['A4', 'A5', 'Letter', 'Legal'];
const ID_PATTERN = /^[a-z0-9][a-z0-9_-]{0,63}$/;
const DEFAULT_MARGIN_MM = 16;

export interface HtmlSettings {
  selfContained: boolean;
  includeToc: boolean;
  includeSourceMap: boolean;
  theme: string;
}

export interface PdfSettings {
  pageSize: string;
  landscape: boolean;
  printBackground: boolean;
  marginsMm: { top: number; right: number; bottom: number; left: number };
}

export interface PandocSettings {
  standalone: boolean;
  toc: boolean;
  numberSections: boolean;
  bibliography: string | null;
  csl: string | null;
  template: string | null;
  metadataFile: string | null;
}

export interface ExportProfile {
  id: string;
  name: string;
  format: ExportFormat;
  overwrite: boolean;
  document: { includeCitations: boolean; renderDiagrams: boolean };
  html?: HtmlSettings;
  pdf?: PdfSettings;
  pandoc?: PandocSettings;
}

export function isPandocFormat(format: string): boolean {
  return (PANDOC_FORMATS as readonly string[]).includes(format);
}

/** A stored boolean's truth value, or the default when it is absent. */
const flag = (value: unknown, fallback: boolean) => (value === undefined ? fallback : Boolean(value));
const part = (value: unknown): Record<string, unknown> => (isRecord(value) ? value : {});

function checkFormat(value: unknown): ExportFormat {
  const text = checkText(value, 'Export format', 16);
  const format = text.toLowerCase();
  if (!(EXPORT_FORMATS as readonly string[]).includes(format)) throw new Error(`Unsupported export format: ${text}`);
  return format as ExportFormat;
}

function checkChoice(value: unknown, field: string, limit: number, choices: string[], fallback: string, refusal: string): string {
  if (value === undefined || value === null || value === '') return fallback;
  const text = checkText(value, field, limit);
  if (!choices.includes(text)) throw new Error(`${refusal}: ${text}`);
  return text;
}

function htmlSettings(value: unknown): HtmlSettings {
  const html = part(value);
  return {
    selfContained: flag(html.selfContained, true),
    includeToc: flag(html.includeToc, false),
    includeSourceMap: flag(html.includeSourceMap, false),
    theme: checkChoice(html.theme, 'HTML theme', 32, HTML_THEMES, 'publication', 'Unsupported HTML theme'),
  };
}

function pdfSettings(value: unknown): PdfSettings {
  const pdf = part(value);
  const margins = part(pdf.marginsMm);
  const margin = (side: unknown) => (side === undefined ? DEFAULT_MARGIN_MM : checkNumber(side, 0, 50));
  return {
    pageSize: checkChoice(pdf.pageSize, 'PDF page size', 16, PDF_PAGE_SIZES, 'A4', 'Unsupported PDF page size'),
    landscape: flag(pdf.landscape, false),
    printBackground: flag(pdf.printBackground, true),
    marginsMm: { top: margin(margins.top), right: margin(margins.right), bottom: margin(margins.bottom), left: margin(margins.left) },
  };
}

function pandocSettings(value: unknown): PandocSettings {
  const pandoc = part(value);
  return {
    standalone: flag(pandoc.standalone, true),
    toc: flag(pandoc.toc, false),
    numberSections: flag(pandoc.numberSections, false),
    bibliography: optionalSafePath(pandoc.bibliography, 'Bibliography path'),
    csl: optionalSafePath(pandoc.csl, 'CSL path'),
    template: optionalSafePath(pandoc.template, 'Template path'),
    metadataFile: optionalSafePath(pandoc.metadataFile, 'Metadata path'),
  };
}

/**
 * The profile with every field checked and defaults filled in; it holds only
 * the settings part of its own format.
 */
export function validateExportProfile(value: unknown): ExportProfile {
  if (!isRecord(value)) throw new Error('Export profile must be an object');
  const id = checkText(value.id, 'Profile id', 64);
  if (!ID_PATTERN.test(id)) throw new Error('Profile id must be URL-safe lowercase text');
  const name = checkText(value.name, 'Profile name', 80);
  const format = checkFormat(value.format);
  const document = part(value.document);
  const profile: ExportProfile = {
    id,
    name,
    format,
    overwrite: flag(value.overwrite, false),
    document: { includeCitations: flag(document.includeCitations, true), renderDiagrams: flag(document.renderDiagrams, true) },
  };
  if (format === 'html') profile.html = htmlSettings(value.html);
  else if (format === 'pdf') profile.pdf = pdfSettings(value.pdf);
  else profile.pandoc = pandocSettings(value.pandoc);
  return profile;
}

function validateAll(list: unknown[]): ExportProfile[] {
  const profiles = list.map(validateExportProfile);
  if (new Set(profiles.map((profile) => profile.id)).size !== profiles.length) throw new Error('Export profile ids must be unique');
  return profiles.sort((a, b) => a.id.localeCompare(b.id));
}

/** The stored text: {version: 1, profiles} sorted by id, canonical JSON. */
export function serializeExportProfiles(list: unknown): string {
  if (!Array.isArray(list)) throw new Error('Profiles must be an array');
  return canonicalJson({ version: 1, profiles: validateAll(list) });
}

/** The profiles of a stored text or object, sorted by id. */
export function parseExportProfiles(textOrObject: unknown): ExportProfile[] {
  let data = textOrObject;
  if (typeof textOrObject === 'string') {
    try {
      data = JSON.parse(textOrObject);
    } catch {
      throw new Error('Saved export profiles are not valid JSON');
    }
  }
  if (!isRecord(data) || data.version !== 1 || !Array.isArray(data.profiles)) throw new Error('Unsupported export profile data');
  return validateAll(data.profiles);
}

/** A name without NUL, CR and LF, trimmed, at most 200 characters. */
function cleanName(name: unknown): string {
  return String(name ?? '').replace(/[\u0000\r\n]/g, '').trim().slice(0, 200);
}

/**
 * A URL-safe id made from a name ("Mémoire — Été 2024" → "memoire-ete-2024"),
 * with "-2", "-3" … appended while it is among `existingIds`.
 */
export function profileIdForName(name: unknown, existingIds: Iterable<string> = []): string {
  const taken = new Set(existingIds);
  const slug = (cleanName(name) || 'export')
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 56);
  const base = slug || 'export';
  if (!taken.has(base)) return base;
  for (let number = 2; number <= 9999; number += 1) {
    const suffix = `-${number}`;
    const candidate = base.slice(0, 64 - suffix.length) + suffix;
    if (!taken.has(candidate)) return candidate;
  }
  throw new Error('Could not create a unique export profile name');
}

/** The panel's form values as they arrive; every field is optional. */
export interface PublishingDraft {
  id?: string | null;
  name?: string | null;
  format?: string | null;
  selfContained?: boolean;
  includeToc?: boolean;
  theme?: string;
  pageSize?: string;
  margin?: number;
  landscape?: boolean;
  printBackground?: boolean;
  numberSections?: boolean;
  includeCitations?: boolean;
  renderDiagrams?: boolean;
  bibliographyPath?: string | null;
  csl?: string | null;
  template?: string | null;
  metadataFile?: string | null;
}

/** The checked profile for the panel's form; a draft without an id gets a fresh one from its name. */
export function profileFromPublishingDraft(draft: unknown, existingIds: Iterable<string> = []): ExportProfile {
  if (!isRecord(draft)) throw new Error('Publishing draft must be an object');
  const values = draft as PublishingDraft;
  const format = String(values.format ?? '').toLowerCase();
  if (!(EXPORT_FORMATS as readonly string[]).includes(format)) throw new Error('Choose an export format first');
  const profile: Record<string, unknown> = {
    id: values.id || profileIdForName(values.name, existingIds),
    name: cleanName(values.name) || `${format.toUpperCase()} export`,
    format,
    overwrite: false,
    document: { includeCitations: values.includeCitations !== false, renderDiagrams: values.renderDiagrams !== false },
  };
  if (format === 'html') {
    profile.html = { selfContained: values.selfContained !== false, includeToc: Boolean(values.includeToc), includeSourceMap: false, theme: values.theme ?? 'publication' };
  } else if (format === 'pdf') {
    const margin = values.margin ?? DEFAULT_MARGIN_MM;
    profile.pdf = {
      pageSize: values.pageSize ?? 'A4',
      landscape: Boolean(values.landscape),
      printBackground: values.printBackground !== false,
      marginsMm: { top: margin, right: margin, bottom: margin, left: margin },
    };
  } else {
    profile.pandoc = {
      standalone: true,
      toc: Boolean(values.includeToc),
      numberSections: Boolean(values.numberSections),
      bibliography: values.bibliographyPath ?? null,
      csl: values.csl ?? null,
      template: values.template ?? null,
      metadataFile: values.metadataFile ?? null,
    };
  }
  return validateExportProfile(profile);
}
