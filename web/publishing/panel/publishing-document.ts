// The record of the document being published, cleaned so that the panel can
// trust every field whatever the host handed over.

export interface PublishingAsset {
  /** The image's path relative to the document, "/"-separated. */
  path: string;
  /** The address as the document writes it. */
  reference: string;
  mime: string;
  content: Uint8Array | string;
}

export interface PublishingDocument {
  markdown: string;
  title: string;
  sourceName: string;
  sourcePath: string | null;
  assets: PublishingAsset[];
  assetDirectories: string[];
  bibliography: string;
  bibliographyPath: string | null;
}

const TITLE_LIMIT = 200;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** Trimmed, without NUL, CR and LF, at most 200 characters. */
function cleanLine(value: unknown): string {
  return Array.from(text(value).replace(/[\0\r\n]/g, '').trim()).slice(0, TITLE_LIMIT).join('').trim();
}

function lastSegment(path: unknown): string {
  const segments = text(path).split(/[\\/]/);
  return segments[segments.length - 1];
}

function copyContent(content: unknown): Uint8Array | string {
  if (typeof content === 'string') return content;
  if (content instanceof Uint8Array) return new Uint8Array(content);
  if (content instanceof ArrayBuffer) return new Uint8Array(content.slice(0));
  return new Uint8Array(0);
}

function copyAsset(value: unknown): PublishingAsset | null {
  if (!value || typeof value !== 'object') return null;
  const asset = value as Record<string, unknown>;
  return { path: text(asset.path), reference: text(asset.reference), mime: text(asset.mime), content: copyContent(asset.content) };
}

/**
 * The publishing document with every field in its expected form. A missing
 * title becomes "Untitled"; a missing source name is made from the title
 * (letters, digits, ".", "_", blank and "-" kept) plus ".md".
 */
export function normalizePublishingDocument(value: unknown): PublishingDocument {
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error('Publishing document must be an object');
  const source = value as Record<string, unknown>;
  const title = cleanLine(source.title) || 'Untitled';
  const sourcePath = typeof source.sourcePath === 'string' ? source.sourcePath : null;
  let sourceName = cleanLine(lastSegment(text(source.sourceName) || sourcePath));
  if (!sourceName) sourceName = `${title.replace(/[^\p{L}\p{N}._ -]/gu, '').trim() || 'Untitled'}.md`;
  return {
    markdown: text(source.markdown),
    title,
    sourceName,
    sourcePath,
    assets: Array.isArray(source.assets) ? source.assets.map(copyAsset).filter((asset): asset is PublishingAsset => asset !== null) : [],
    assetDirectories: Array.isArray(source.assetDirectories) ? source.assetDirectories.filter((entry): entry is string => typeof entry === 'string') : [],
    bibliography: text(source.bibliography),
    bibliographyPath: typeof source.bibliographyPath === 'string' && source.bibliographyPath ? source.bibliographyPath : null,
  };
}
