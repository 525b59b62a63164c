// What the publishing panel asks of its host. Every member is optional: a
// missing one switches off the target or button that needs it.
import type { PublishingDocument } from './publishing-document';

/** Options of the host's file chooser. */
export interface ChooseFilesOptions {
  mode: 'open' | 'save';
  purpose: string;
  accept?: string[];
  multiple?: boolean;
  format?: string;
  suggestedName?: string;
  read?: boolean;
}

/** A chosen file with its text, when the chooser was asked to read it. */
export interface ChosenFile {
  path?: string;
  name?: string;
  relativePath?: string;
  content?: string;
}

export interface SaveBundleRequest {
  kind: 'static-site' | 'encrypted-site';
  bundle?: unknown;
  envelope?: unknown;
  signal: AbortSignal;
  suggestedName: string;
}

export interface StaticRenderOptions {
  sourcePath?: string | null;
  outputPath?: string;
  title?: string;
  wikiLinkResolver?: unknown;
  bibliography?: string;
}

export interface PublishingApi {
  loadProfiles?(): unknown;
  saveProfiles?(text: string): unknown;
  detectPandoc?(): unknown;
  installExportEngine?(): unknown;
  cancelExportEngineInstall?(): unknown;
  removeExportEngine?(): unknown;
  onExportEngineProgress?(listener: (payload: unknown) => void): unknown;
  openExportEngineDownload?(): unknown;
  cancelPandocExport?(): unknown;
  renderPandocDiagrams?(request: { markdown: string; sourceName: string }): unknown;
  executePandoc?(request: { request: unknown; document: PublishingDocument; generatedAssets: unknown[]; options: { signal: AbortSignal } }): unknown;
  readAssetDataUrl?(sourcePath: string, reference: string): unknown;
  chooseFiles?(options: ChooseFilesOptions): unknown;
  saveBundle?(request: SaveBundleRequest): unknown;
  renderStaticMarkdown?(markdown: string, options: StaticRenderOptions): unknown;
  renderBundleDiagrams?(request: { bundle: unknown; markdownFiles: unknown[]; diagrams: unknown[] }): unknown;
}

/** The request an HTML or PDF exporter receives. */
export interface ExporterRequest {
  document: PublishingDocument;
  signal: AbortSignal;
  profile: unknown;
  includeCitations: boolean;
  renderDiagrams: boolean;
}

export interface PennaFoldOption {
  destination?: unknown;
  send?(request: unknown, options: { assets: unknown[]; signal: AbortSignal }): unknown;
}

/** The first path among what a chooser answered: a path, a list, or file records. */
export function chosenPath(answer: unknown): string | null {
  const first = Array.isArray(answer) ? answer[0] : answer;
  if (typeof first === 'string') return first || null;
  const path = (first as ChosenFile | null | undefined)?.path;
  return typeof path === 'string' && path ? path : null;
}
