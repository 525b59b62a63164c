// Renders one diagram at a time through a page-wide queue and turns the
// result into the rendered element or the error element.

import { lookupMessage } from '../i18n';
import { loadMermaid } from './mermaid-loader';

let queueTail: Promise<unknown> = Promise.resolve();
let renderCounter = 0;

// Each job starts after the previous one settled; a failure does not stop the queue.
function enqueue<T>(job: () => Promise<T>): Promise<T> {
  const run = queueTail.then(job);
  // The caller gets `run` and its failure; the queue only waits for it to settle.
  queueTail = run.catch(() => undefined);
  return run;
}

interface ViewBoxSize {
  width: number;
  height: number;
}

export function viewBoxSize(svg: Element): ViewBoxSize | null {
  const numbers = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  if (numbers.length !== 4 || !numbers.every(Number.isFinite)) return null;
  const [, , width, height] = numbers;
  return width > 0 && height > 0 ? { width, height } : null;
}

function finishRenderedSvg(container: HTMLElement, svg: SVGSVGElement): void {
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', lookupMessage('compose.diagram'));
  svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
  const size = viewBoxSize(svg);
  if (size) {
    const width = Math.ceil(size.width);
    container.style.setProperty('--mermaid-canvas-width', `${width}px`);
    container.dataset.mermaidWidth = String(width);
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    svg.style.removeProperty('max-width');
    svg.style.width = 'var(--mermaid-canvas-width)';
    svg.style.height = 'auto';
  }
  container.tabIndex = 0;
  container.setAttribute('role', 'region');
  container.setAttribute('aria-label', lookupMessage('compose.diagramRegion'));
}

/** Renders a diagram source into a finished `div.mermaid-rendered`; rejects with the reason. */
export function renderDiagram(source: string): Promise<HTMLElement> {
  return enqueue(async () => {
    if (!source.trim()) throw new Error(lookupMessage('compose.diagramEmpty'));
    const mermaid = await loadMermaid();
    renderCounter += 1;
    const id = `brindlemar-mermaid-${Date.now().toString(36)}-${renderCounter}`;
    const { svg } = await mermaid.render(id, source);
    const container = document.createElement('div');
    container.className = 'mermaid-rendered';
    container.innerHTML = svg;
    const element = container.querySelector('svg');
    if (!element) throw new Error('Mermaid returned no SVG for this diagram.');
    finishRenderedSvg(container, element);
    return container;
  });
}

const MAX_ERROR_LENGTH = 1200;

export function diagramErrorMessage(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  const text = typeof message === 'string' ? message : String(error ?? '');
  const cleaned = text
    .replace(/^\s*Error:\s*/i, '')
    .replace(/\s*mermaid version[\s\S]*$/i, '')
    .trim()
    .slice(0, MAX_ERROR_LENGTH);
  return cleaned || 'Unknown Mermaid error';
}

/** The alert shown in place of a diagram that could not be drawn. */
export function diagramErrorElement(error: unknown): HTMLElement {
  const element = document.createElement('div');
  element.className = 'mermaid-error';
  element.setAttribute('role', 'alert');
  const heading = document.createElement('strong');
  heading.textContent = lookupMessage('compose.diagramFailed');
  const message = document.createElement('span');
  message.textContent = diagramErrorMessage(error);
  element.append(heading, message);
  return element;
}

/** Standalone SVG markup of a diagram, sized by its view box, for export files. */
export async function renderDiagramSvgMarkup(source: string): Promise<string> {
  const rendered = await renderDiagram(source);
  const svg = rendered.querySelector('svg')!.cloneNode(true) as SVGSVGElement;
  svg.setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns', 'http://www.w3.org/2000/svg');
  svg.removeAttribute('style');
  const size = viewBoxSize(svg);
  if (size) {
    svg.setAttribute('width', String(Math.ceil(size.width)));
    svg.setAttribute('height', String(Math.ceil(size.height)));
  }
  return new XMLSerializer().serializeToString(svg);
}
