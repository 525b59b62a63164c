// The open document as one record, with the bytes of its local images.
import { baseName, parentPath, stemName } from '../../core/paths';
import { decodeDataUrl } from './data-url';
import type { ExportDependencies } from './ports';

export interface PublishingAsset {
  /** The image's path relative to the document, "/"-separated. */
  path: string;
  /** The address as the document writes it. */
  reference: string;
  mime: string;
  content: Uint8Array;
}

export interface PublishingDocument {
  markdown: string;
  title: string;
  sourcePath: string | null;
  sourceName: string;
  assets: PublishingAsset[];
  assetDirectories: string[];
  bibliography: string;
  bibliographyPath: string | null;
}

/** The title of a document: its file name without the last extension, or "Untitled". */
export function documentTitle(path: string | null, message: ExportDependencies['message']): string {
  return path ? stemName(path) : message('document.untitled');
}

export function createPublishingDocumentReader(deps: ExportDependencies) {
  /** The open document; images that cannot be read or decoded are left out without a message. */
  return async function getPublishingDocument(): Promise<PublishingDocument> {
    const { markdown, path, bibliography, bibliographyPath } = deps.document();
    const assets: PublishingAsset[] = [];
    const read = deps.host.readAssetDataUrl;
    if (path && read) {
      const { extractLocalImageReferences } = await deps.loadRender();
      for (const { reference, path: relative } of extractLocalImageReferences(markdown)) {
        const answer = await read(path, reference).catch(() => null);
        const decoded = answer?.ok ? decodeDataUrl(answer.dataUrl) : null;
        if (decoded) assets.push({ path: relative, reference, mime: decoded.mime, content: decoded.bytes });
      }
    }
    return {
      markdown,
      title: documentTitle(path, deps.message),
      sourcePath: path,
      sourceName: path ? baseName(path) : `${deps.message('document.untitled')}.md`,
      assets,
      assetDirectories: path ? [parentPath(path)] : [],
      bibliography,
      bibliographyPath,
    };
  };
}
