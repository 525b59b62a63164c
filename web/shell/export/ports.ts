// What the document exports need of the shell.
import type { HostResult } from '../host/result';

/** The open document as the exports read it. */
export interface ExportedDocument {
  /** The editor's current text. */
  markdown: string;
  path: string | null;
  bibliography: string;
  bibliographyPath: string | null;
}

/** The host members the exports call; the optional ones are absent in editions that lack them. */
export interface ExportHost {
  readonly isNative: boolean;
  saveAsDialog?: (name?: string | null) => Promise<string | null>;
  /** The desktop's folder for exports without a document folder: the one last saved to; null for the home folder. */
  saveStartFolder?: () => Promise<string | null>;
  writeFile(path: string, text: string): Promise<HostResult<{ storage?: string }>>;
  readAssetDataUrl?: (documentPath: string | null, reference: string) => Promise<HostResult<{ dataUrl: string }>>;
  openPrintWindow(title: string, payload: unknown): Promise<boolean>;
}

export interface ExportDependencies {
  host: ExportHost;
  /** The open document now. */
  document(): ExportedDocument;
  /** Shows a short message in the status bar. */
  flash(text: string): void;
  message(key: string, values?: Record<string, unknown>): string;
  /** The interface locale of this window. */
  locale(): string;
  /** Loads the Markdown rendering library (a separate chunk). */
  loadRender(): Promise<typeof import('../../render')>;
}

/** A publishing profile, as far as the exports read it. */
export interface ExportProfile {
  html?: { includeToc?: boolean; theme?: string | null; selfContained?: boolean } | null;
  pdf?: {
    pageSize?: string;
    landscape?: boolean;
    printBackground?: boolean;
    marginsMm?: { top?: number; right?: number; bottom?: number; left?: number };
  } | null;
}
