// Replaces every diagram fence of a document by an image of a generated
// SVG file, for exports through the outside converter.

import { isDiagramFence } from './diagram-fence';
import { renderDiagramSvgMarkup } from './diagram-render';
import { parseMarkdownBlocks } from './markdown-blocks';

/** A generated SVG file: its name (diagram-N.svg) and markup. */
export interface DiagramAsset {
  name: string;
  content: string;
}

/** The document with diagram images in place of the fences, and the files they name. */
export interface DiagramExportRewrite {
  markdown: string;
  assets: DiagramAsset[];
}

/** `renderSvg` turns one diagram source into SVG markup; by default the diagram library draws it. */
export interface DiagramExportOptions {
  renderSvg?: ((source: string) => string | Promise<string>) | null;
}

/** Folder the generated diagram files are referenced from. */
export const EXPORT_DIAGRAM_FOLDER = 'brindlemar-export-diagrams';

const MAX_DIAGRAMS = 128;
const MAX_SOURCE_CHARACTERS = 1_000_000;
const MAX_SVG_BYTES = 16_777_216;

interface DiagramFence {
  start: number;
  end: number;
  content: string;
  prefix: string;
}

function findDiagramFences(markdown: string): DiagramFence[] {
  const lineStarts = [0];
  for (const line of markdown.split(/(?<=\n)/)) lineStarts.push(lineStarts[lineStarts.length - 1] + line.length);
  const offset = (line: number) => lineStarts[Math.min(line, lineStarts.length - 1)];
  return parseMarkdownBlocks(markdown)
    .filter((token) => token.type === 'fence' && token.map && isDiagramFence(token.info))
    .map((token) => {
      const [first, last] = token.map!;
      const start = offset(first);
      const firstLine = markdown.slice(start, offset(first + 1));
      return {
        start,
        end: offset(last),
        content: token.content,
        prefix: firstLine.slice(0, Math.max(0, firstLine.indexOf(token.markup))),
      };
    });
}

export async function renderMermaidInMarkdown(
  markdown: string,
  options: DiagramExportOptions = {},
): Promise<DiagramExportRewrite> {
  const renderSvg = options.renderSvg === undefined ? renderDiagramSvgMarkup : options.renderSvg;
  if (typeof renderSvg !== 'function') throw new Error('A Mermaid SVG renderer is required.');
  const fences = findDiagramFences(markdown);
  if (!fences.length) return { markdown, assets: [] };
  if (fences.length > MAX_DIAGRAMS) throw new Error('A single export can render at most 128 diagrams.');
  if (fences.reduce((total, fence) => total + fence.content.length, 0) > MAX_SOURCE_CHARACTERS) {
    throw new Error('The diagrams in this document are too large to render safely in one export.');
  }
  const encoder = new TextEncoder();
  const assets: DiagramAsset[] = [];
  let output = '';
  let cursor = 0;
  let svgBytes = 0;
  for (const [index, fence] of fences.entries()) {
    const number = index + 1;
    output += markdown.slice(cursor, fence.start);
    const svg = String(await renderSvg(fence.content)).trim();
    if (!/^<svg(?=[\s/>])/i.test(svg)) throw new Error('Diagram rendering returned invalid SVG.');
    svgBytes += encoder.encode(svg).length;
    if (svgBytes > MAX_SVG_BYTES) throw new Error('The rendered diagrams are too large to export safely.');
    const name = `diagram-${number}.svg`;
    assets.push({ name, content: svg });
    const lineEnd = /\r?\n$/.exec(markdown.slice(fence.start, fence.end))?.[0] ?? '';
    output += `${fence.prefix}![Diagram ${number}](<${EXPORT_DIAGRAM_FOLDER}/${name}>)${lineEnd}`;
    cursor = fence.end;
  }
  return { markdown: output + markdown.slice(cursor), assets };
}
