// The shapes of the workspace index the host answers with, as the panel reads them.

export interface IndexLink {
  target: string;
  label?: string | null;
  line: number;
  embed: boolean;
  external: boolean;
}

export interface IndexHeading {
  level: number;
  text: string;
  slug: string;
  line: number;
}

export interface IndexProperty {
  key: string;
  values: string[];
}

export interface IndexDocument {
  root: string;
  path: string;
  relativePath: string;
  name: string;
  title: string;
  bytes: number;
  modifiedMs?: number | null;
  headings: IndexHeading[];
  wikiLinks: IndexLink[];
  markdownLinks: IndexLink[];
  tags: string[];
  properties: IndexProperty[];
  fieldsTruncated: boolean;
}

export interface IndexStats {
  directoriesVisited: number;
  entriesVisited: number;
  markdownFilesSeen: number;
  filesIndexed: number;
  skippedOversized: number;
  skippedUnreadable: number;
  duplicateFiles: number;
  bytesIndexed: number;
}

export interface WorkspaceIndex {
  roots: string[];
  documents: IndexDocument[];
  stats: IndexStats;
  truncated: boolean;
  warnings: string[];
}

export interface QueryResult {
  documents: IndexDocument[];
  totalMatches: number;
  truncated: boolean;
  indexTruncated: boolean;
}

export interface Backlink {
  sourcePath: string;
  sourceTitle: string;
  sourceRelativePath: string;
  line: number;
  kind: string;
  target: string;
  label?: string | null;
}

export interface BacklinksResult {
  targetPath: string;
  backlinks: Backlink[];
  totalMatches: number;
  truncated: boolean;
  indexTruncated: boolean;
}

/** A document known only by its names, with no extracted structure. */
export function bareDocument(names: Pick<IndexDocument, 'root' | 'path' | 'relativePath' | 'name' | 'title'>): IndexDocument {
  return { ...names, bytes: 0, headings: [], wikiLinks: [], markdownLinks: [], tags: [], properties: [], fieldsTruncated: false };
}

export function emptyIndexStats(): IndexStats {
  return { directoriesVisited: 0, entriesVisited: 0, markdownFilesSeen: 0, filesIndexed: 0, skippedOversized: 0, skippedUnreadable: 0, duplicateFiles: 0, bytesIndexed: 0 };
}

export function emptyIndex(): WorkspaceIndex {
  return { roots: [], documents: [], stats: emptyIndexStats(), truncated: false, warnings: [] };
}

/** The documents of a host answer, whatever it holds; missing lists become empty ones. */
export function indexDocuments(value: unknown): IndexDocument[] {
  const documents = (value as { documents?: unknown } | null)?.documents;
  if (!Array.isArray(documents)) return [];
  return documents
    .filter((document): document is Record<string, unknown> => typeof document === 'object' && document !== null && typeof (document as { path?: unknown }).path === 'string')
    .map((document) => ({
      ...(document as unknown as IndexDocument),
      relativePath: String(document.relativePath ?? ''),
      title: String(document.title ?? ''),
      name: String(document.name ?? ''),
      root: String(document.root ?? ''),
      tags: Array.isArray(document.tags) ? document.tags.map(String) : [],
      wikiLinks: Array.isArray(document.wikiLinks) ? (document.wikiLinks as IndexLink[]) : [],
      markdownLinks: Array.isArray(document.markdownLinks) ? (document.markdownLinks as IndexLink[]) : [],
      headings: Array.isArray(document.headings) ? (document.headings as IndexHeading[]) : [],
      properties: Array.isArray(document.properties) ? (document.properties as IndexProperty[]) : [],
    }));
}
