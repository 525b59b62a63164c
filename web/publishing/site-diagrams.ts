// Whether a site's diagrams are drawn: each Mermaid fence of each page gets
// an id ("page.md#mermaid-1", …) that a renderer reports once drawn.
import { isDiagramFence } from '../render/diagram-fence';
import { splitFrontMatter } from '../render/front-matter';
import { parseMarkdownBlocks } from '../render/markdown-blocks';
import { checkSiteWebPath } from './site-paths';

export interface DiagramReadiness {
  ready: boolean;
  /** Every diagram's id, in page order. */
  diagrams: string[];
  /** The ids not yet rendered. */
  pending: string[];
  reason: string | null;
}

export function checkDiagramReadiness(
  markdownFiles: { path: string; markdown?: string }[],
  { rendererAvailable = false, renderedIds = [] }: { rendererAvailable?: boolean; renderedIds?: Iterable<string> } = {},
): DiagramReadiness {
  const diagrams: string[] = [];
  for (const file of markdownFiles) {
    const path = checkSiteWebPath(file?.path, 'Markdown path');
    const fences = parseMarkdownBlocks(splitFrontMatter(String(file.markdown ?? '')).body).filter((token) => token.type === 'fence' && isDiagramFence(token.info));
    fences.forEach((_fence, index) => diagrams.push(`${path}#mermaid-${index + 1}`));
  }
  const rendered = new Set(renderedIds);
  const pending = diagrams.filter((id) => !rendered.has(id));
  const ready = diagrams.length === 0 || (rendererAvailable && pending.length === 0);
  let reason: string | null = null;
  if (!ready) {
    reason = rendererAvailable
      ? `${pending.length} ${pending.length === 1 ? 'diagram' : 'diagrams'} still need rendering`
      : 'A diagram renderer is required for this export';
  }
  return { ready, diagrams, pending, reason };
}
