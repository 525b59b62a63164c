// The Graph view: the scan's notes and their connections as a picture whose
// notes are buttons in the keyboard order.
import { bindAttribute, currentInterfaceLocale, lookupMessage } from '../../i18n';
import { el } from '../dom';
import { buildKnowledgeGraph, type GraphNode } from '../graph';
import { graphLabel, graphViewBox, nodeRadius, placeGraphLabels, type LabelPlacement } from './graph-labels';
import type { PanelContext } from '../panel-context';

const SVG = 'http://www.w3.org/2000/svg';

function svg<K extends keyof SVGElementTagNameMap>(tag: K, attributes: Record<string, string | number>): SVGElementTagNameMap[K] {
  const element = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

function nodeElement(context: PanelContext, node: GraphNode, place: LabelPlacement): SVGGElement {
  const group = svg('g', { class: 'sk-node', transform: `translate(${node.x} ${node.y})`, tabindex: 0, role: 'button', 'data-path': node.path });
  bindAttribute(group, 'aria-label', 'knowledge.openNamed', { name: node.title });
  const label = svg('text', { x: place.x, y: place.y, 'text-anchor': place.anchor, class: place.shown ? 'sk-label' : 'sk-label sk-label-on-demand' });
  label.textContent = graphLabel(node.title);
  group.append(svg('circle', { r: nodeRadius(node) }), label);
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
  const labels = placeGraphLabels(graph.nodes);
  const viewBox = graphViewBox(graph.nodes, labels);
  const [, , width, height] = viewBox.split(' ');
  const picture = svg('svg', { class: 'sk-graph', viewBox, width: width!, height: height!, role: 'group' });
  bindAttribute(picture, 'aria-label', 'knowledge.graphLabel');
  const position = new Map(graph.nodes.map((node) => [node.id, node]));
  for (const edge of graph.edges) {
    const from = position.get(edge.source)!;
    const to = position.get(edge.target)!;
    picture.append(svg('line', { class: `sk-edge sk-edge-${edge.kind}`, x1: from.x, y1: from.y, x2: to.x, y2: to.y }));
  }
  graph.nodes.forEach((node, index) => picture.append(nodeElement(context, node, labels[index]!)));
  return [status, el('div', { className: 'sk-graph-frame' }, [picture as unknown as HTMLElement])];
}
