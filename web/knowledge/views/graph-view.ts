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

const radius = (node: GraphNode) => Math.min(13, 5 + node.degree);

// Labels are drawn at 11px (knowledge.css) from 10px right of their note.
const LABEL_GAP = 10;
const LABEL_SIZE = 11;
const MARGIN = 6;

/** A generous width of `text` at the label size: wide scripts take a full em, the rest 0.62 em. */
function labelWidth(text: string): number {
  let width = 0;
  for (const character of text) width += (character.codePointAt(0) ?? 0) >= 0x2e80 ? LABEL_SIZE : LABEL_SIZE * 0.62;
  return width;
}

/** The picture's view box: every note, its circle and its label, with a margin. */
export function graphViewBox(nodes: readonly GraphNode[]): string {
  if (nodes.length === 0) return '0 0 640 440';
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const node of nodes) {
    const r = radius(node);
    left = Math.min(left, node.x - r);
    right = Math.max(right, node.x + LABEL_GAP + labelWidth(graphLabel(node.title)), node.x + r);
    top = Math.min(top, node.y - r, node.y + 4 - LABEL_SIZE);
    bottom = Math.max(bottom, node.y + r, node.y + 4 + LABEL_SIZE * 0.3);
  }
  const round = (value: number) => Math.round(value * 10) / 10;
  return [left - MARGIN, top - MARGIN, right - left + 2 * MARGIN, bottom - top + 2 * MARGIN].map(round).join(' ');
}

function nodeElement(context: PanelContext, node: GraphNode): SVGGElement {
  const group = svg('g', { class: 'sk-node', transform: `translate(${node.x} ${node.y})`, tabindex: 0, role: 'button', 'data-path': node.path });
  bindAttribute(group, 'aria-label', 'knowledge.openNamed', { name: node.title });
  const label = svg('text', { x: LABEL_GAP, y: 4 });
  label.textContent = graphLabel(node.title);
  group.append(svg('circle', { r: radius(node) }), label);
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
  const picture = svg('svg', { class: 'sk-graph', viewBox: graphViewBox(graph.nodes), role: 'group' });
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
