// The Graph view: the scan's notes and their connections as a picture whose
// notes are buttons in the keyboard order.
import { bindAttribute, currentInterfaceLocale, lookupMessage } from '../../i18n';
import { el } from '../dom';
import { buildKnowledgeGraph, type GraphNode } from '../graph';
import type { PanelContext } from '../panel-context';

const SVG = 'http://www.w3.org/2000/svg';

function svg<K extends keyof SVGElementTagNameMap>(tag: K, attributes: Record<string, string | number>): SVGElementTagNameMap[K] {
  const element = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

/** A title cut to 23 characters and "…" when longer than 24. */
export function graphLabel(title: string): string {
  return title.length > 24 ? `${title.slice(0, 23)}…` : title;
}

function nodeElement(context: PanelContext, node: GraphNode): SVGGElement {
  const group = svg('g', { class: 'sk-node', transform: `translate(${node.x} ${node.y})`, tabindex: 0, role: 'button', 'data-path': node.path });
  bindAttribute(group, 'aria-label', 'knowledge.openNamed', { name: node.title });
  const label = svg('text', { x: 10, y: 4 });
  label.textContent = graphLabel(node.title);
  group.append(svg('circle', { r: Math.min(13, 5 + node.degree) }), label);
  group.addEventListener('click', () => context.openFile(node.path));
  group.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    context.openFile(node.path);
  });
  return group;
}

export function drawGraphView(context: PanelContext): HTMLElement[] {
  const graph = buildKnowledgeGraph(context.index?.documents ?? [], { untitled: lookupMessage('document.untitled'), locale: currentInterfaceLocale() });
  const count = lookupMessage('knowledge.graphCount', { notes: graph.nodes.length, edges: graph.edges.length });
  const status = el('p', { className: 'sk-status', text: graph.limited ? `${count} · ${lookupMessage('knowledge.bounded')}` : count });
  const picture = svg('svg', { class: 'sk-graph', viewBox: '0 0 640 440', role: 'group' });
  bindAttribute(picture, 'aria-label', 'knowledge.graphLabel');
  const position = new Map(graph.nodes.map((node) => [node.id, node]));
  for (const edge of graph.edges) {
    const from = position.get(edge.source)!;
    const to = position.get(edge.target)!;
    picture.append(svg('line', { class: `sk-edge sk-edge-${edge.kind}`, x1: from.x, y1: from.y, x2: to.x, y2: to.y }));
  }
  for (const node of graph.nodes) picture.append(nodeElement(context, node));
  return [status, el('div', { className: 'sk-graph-frame' }, [picture as unknown as HTMLElement])];
}
