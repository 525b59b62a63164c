// Diagrams in rendered pages and in the editor's code-block previews.

import { lookupMessage } from '../i18n';
import { isDiagramFence, renderPendingMermaidBlocks, type MermaidRenderRecord, type MermaidRenderRequest } from './diagram-fence';
import { diagramErrorElement, renderDiagram } from './diagram-render';
import { loadMermaid } from './mermaid-loader';

async function renderIntoPlaceholder({ source, placeholder, output }: MermaidRenderRequest): Promise<void> {
  const status = placeholder.querySelector('.mermaid-status');
  try {
    const rendered = await renderDiagram(source);
    output?.replaceChildren(rendered);
    if (status) status.textContent = lookupMessage('compose.diagram');
  } catch (error) {
    output?.replaceChildren(diagramErrorElement(error));
    if (status) status.textContent = lookupMessage('compose.diagramSource');
    throw error;
  }
}

export function hydrateMermaid(root: ParentNode): Promise<MermaidRenderRecord[]> {
  return renderPendingMermaidBlocks(root, async () => {
    await loadMermaid();
    return renderIntoPlaceholder;
  });
}

export async function renderMermaidInHtml(html: string): Promise<string> {
  if (!html.includes('data-brindlemar-mermaid="pending"')) return html;
  const page = new DOMParser().parseFromString(html, 'text/html');
  await hydrateMermaid(page);
  return `<!DOCTYPE html>\n${page.documentElement.outerHTML}`;
}

export function renderMermaidCodePreview(
  language: string,
  source: string,
  callback: (element: HTMLElement) => void,
): null {
  if (!isDiagramFence(language ?? '')) return null;
  renderDiagram(source).then(callback, (error: unknown) => callback(diagramErrorElement(error)));
  return null;
}
