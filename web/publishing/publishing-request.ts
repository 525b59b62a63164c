// What an export profile asks of the host: for Word, EPUB, LaTeX and
// OpenDocument the exact Pandoc argument list the export run accepts, for
// HTML and PDF the settings the page's exporters take; and the one shape of
// a publishing result the panel reports.
import { validateExportProfile, isPandocFormat, type HtmlSettings, type PdfSettings } from './export-profiles';
import { checkSafePath, checkText, isRecord } from './text-rules';

export interface PublishingPaths {
  inputPath?: string;
  outputPath?: string;
  resourcePaths?: string[];
}

export interface PandocRequest {
  readonly kind: 'pandoc';
  readonly executable: 'pandoc';
  readonly args: readonly string[];
  readonly format: string;
  readonly inputPath: string;
  readonly outputPath: string;
  readonly profileId: string;
}

export type PublishingRequest =
  | PandocRequest
  | { kind: 'pdf'; profileId: string; settings: PdfSettings }
  | { kind: 'html'; profileId: string; settings: HtmlSettings };

export type PublishingResult =
  | { status: 'cancelled'; kind: string; message: null }
  | { status: 'complete'; kind: string; outputPath: string | null; filesWritten: number | null }
  | { status: 'error'; kind: string; message: string };

const DRIVE_PATH = /^[A-Za-z]:[\\/]/;

function planPandocArguments(profile: ReturnType<typeof validateExportProfile>, paths: PublishingPaths): PandocRequest {
  const pandoc = profile.pandoc!;
  const inputPath = checkSafePath(paths.inputPath, 'Input path');
  const outputPath = checkSafePath(paths.outputPath, 'Output path');
  const resourcePaths = (paths.resourcePaths ?? []).map((path) => checkSafePath(path, 'Resource path'));
  const extension = profile.format === 'latex' ? '.tex' : `.${profile.format}`;
  if (!outputPath.toLowerCase().endsWith(extension)) throw new Error(`Output path must end in ${extension}`);

  const citations = profile.document.includeCitations && pandoc.bibliography !== null;
  const args = [inputPath, '--from', citations ? 'markdown' : 'gfm', '--to', profile.format, '--output', outputPath];
  if (pandoc.standalone) args.push('--standalone');
  if (pandoc.toc) args.push('--toc');
  if (pandoc.numberSections) args.push('--number-sections');
  if (citations) {
    args.push('--citeproc', '--bibliography', pandoc.bibliography!);
    if (pandoc.csl) args.push('--csl', pandoc.csl);
  }
  if (pandoc.template) args.push('--template', pandoc.template);
  if (pandoc.metadataFile) args.push('--metadata-file', pandoc.metadataFile);
  if (resourcePaths.length) args.push('--resource-path', resourcePaths.join(resourcePaths.some((path) => DRIVE_PATH.test(path)) ? ';' : ':'));

  return Object.freeze({
    kind: 'pandoc',
    executable: 'pandoc',
    args: Object.freeze(args),
    format: profile.format,
    inputPath,
    outputPath,
    profileId: profile.id,
  });
}

/** The request a profile makes for these paths; the paths matter only to the Pandoc formats. */
export function buildPublishingRequest(profileValue: unknown, paths: PublishingPaths = {}): PublishingRequest {
  const profile = validateExportProfile(profileValue);
  if (isPandocFormat(profile.format)) return planPandocArguments(profile, paths);
  if (profile.format === 'pdf') return { kind: 'pdf', profileId: profile.id, settings: profile.pdf! };
  return { kind: 'html', profileId: profile.id, settings: profile.html! };
}

/** Plans a Pandoc request only; the HTML and PDF formats are refused. */
export function planPandocRequest(profileValue: unknown, paths: PublishingPaths): PandocRequest {
  const profile = validateExportProfile(profileValue);
  if (!isPandocFormat(profile.format)) throw new Error('Pandoc planning requires a DOCX, EPUB, LaTeX, or ODT profile');
  return planPandocArguments(profile, paths);
}

function errorMessage(value: unknown): string {
  try {
    return checkText(value, 'Error message', 500);
  } catch {
    return 'Publishing failed';
  }
}

/** Whatever a host answered for a request, as cancelled, complete or error. */
export function normalizePublishingResult(request: unknown, result: unknown): PublishingResult {
  if (!isRecord(request) || typeof request.kind !== 'string' || !request.kind) throw new Error('Publishing request is invalid');
  if (!isRecord(result)) throw new Error('Publishing result is invalid');
  const kind = request.kind;
  if (result.cancelled) return { status: 'cancelled', kind, message: null };
  if (result.ok !== true) return { status: 'error', kind, message: errorMessage(result.message ?? result.error) };
  const written = result.filesWritten;
  return {
    status: 'complete',
    kind,
    outputPath: result.outputPath == null ? null : checkSafePath(result.outputPath, 'Output path'),
    filesWritten: Number.isSafeInteger(written) && (written as number) >= 0 ? (written as number) : null,
  };
}
