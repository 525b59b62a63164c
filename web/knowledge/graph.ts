// The knowledge graph: which scanned notes link to which, computed from the
// scan alone with a light link resolution of its own, bounded in notes and
// connections and laid out on fixed rings around the best-connected note.
import type { IndexDocument, IndexLink } from './index-types';
import { fileNameOf } from './state';
import { splitWikiLink } from '../render/wiki-link';

export const GRAPH_NODE_LIMIT = 80;
export const GRAPH_EDGE_LIMIT = 180;
const CENTRE = { x: 320, y: 220 };
const RING_SIZE = 14;

export interface GraphNode {
  id: string;
  path: string;
  title: string;
  relativePath: string;
  root: string;
  tags: string[];
  degree: number;
  x: number;
  y: number;
}

export interface GraphEdge {
  source: string;
  target: string;
  kind: 'wiki' | 'markdown';
}

export interface KnowledgeGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
  omittedNodes: number;
  limited: boolean;
}

export interface GraphOptions {
  nodeLimit?: number;
  edgeLimit?: number;
  /** The interface's word for an untitled note. */
  untitled?: string;
  locale?: string;
}

export type GraphKeyMap = Map<string, IndexDocument[]>;
export type GraphPathMap = Map<string, IndexDocument>;

const slashes = (value: string) => value.replace(/\\/g, '/');

/** The key a wiki link target and a note's names are compared by. */
export function graphLinkKey(value: string): string {
  return slashes(value.trim())
    .replace(/^\.\//, '')
    .replace(/\.(md|markdown|mdown|mkd)$/i, '')
    .toLocaleLowerCase('en');
}

function documentKeys(document: IndexDocument): string[] {
  const relative = graphLinkKey(document.relativePath ?? '');
  const keys = [relative, graphLinkKey(document.name ?? ''), graphLinkKey(document.title ?? ''), relative.split('/').pop() ?? ''];
  return [...new Set(keys.filter(Boolean))];
}

const normalRoot = (root: string) => slashes(root ?? '').replace(/\/+$/, '');
const normalRelative = (path: string) => slashes(path ?? '').split('/').filter((segment) => segment && segment !== '.').join('/');
const rootKey = (root: string, relative: string) => `${normalRoot(root)}\u0000${normalRelative(relative)}`;

/** Joins `target` to `folder`; null when ".." climbs above the root. */
function joinSegments(folder: string[], target: string): string | null {
  const segments = [...folder];
  for (const segment of target.split('/')) {
    if (!segment || segment === '.') continue;
    if (segment === '..') {
      if (segments.length === 0) return null;
      segments.pop();
    } else {
      segments.push(segment);
    }
  }
  return segments.join('/');
}

function decodeTarget(target: string): string {
  try {
    return decodeURIComponent(target);
  } catch {
    return target;
  }
}

/** The document `link` of `document` reaches among the graph's notes, else null. */
export function resolveGraphLink(document: IndexDocument, link: IndexLink & { kind?: string }, keyMap: GraphKeyMap, pathMap: GraphPathMap, kind: 'wiki' | 'markdown' = link.kind === 'wiki' ? 'wiki' : 'markdown'): IndexDocument | null {
  if (link.external) return null;
  // A wiki target may still hold the label, after "|" or the table form "\|".
  const raw = String(link.target ?? '');
  const target = (kind === 'wiki' ? splitWikiLink(raw).target : raw).trim().split(/[?#|]/, 1)[0] ?? '';
  if (!target || /^[a-z][a-z0-9+.-]*:/i.test(target) || target.startsWith('//')) return null;
  if (kind === 'wiki') {
    const found = keyMap.get(graphLinkKey(target)) ?? [];
    return found.length === 1 ? found[0]! : null;
  }
  const decoded = slashes(decodeTarget(target));
  if (decoded.startsWith('/')) return pathMap.get(normalRoot(decoded)) ?? null;
  const folder = normalRelative(document.relativePath).split('/').filter(Boolean).slice(0, -1);
  const joined = joinSegments(folder, decoded);
  if (joined === null || !joined) return null;
  return pathMap.get(rootKey(document.root, joined)) ?? pathMap.get(rootKey(document.root, `${joined}.md`)) ?? null;
}

/** The graph of the first notes of a scan, in scan order. */
export function buildKnowledgeGraph(documents: IndexDocument[], options: GraphOptions = {}): KnowledgeGraph {
  const nodeLimit = Math.max(1, Math.min(GRAPH_NODE_LIMIT, Math.floor(options.nodeLimit ?? GRAPH_NODE_LIMIT)));
  const edgeLimit = Math.max(0, Math.min(GRAPH_EDGE_LIMIT, Math.floor(options.edgeLimit ?? GRAPH_EDGE_LIMIT)));
  const kept = documents.slice(0, nodeLimit);
  const pathMap: GraphPathMap = new Map();
  const keyMap: GraphKeyMap = new Map();
  const position = new Map<IndexDocument, number>();
  kept.forEach((document, index) => {
    position.set(document, index);
    pathMap.set(rootKey(document.root, document.relativePath), document);
    pathMap.set(normalRoot(document.path), document);
    for (const key of documentKeys(document)) keyMap.set(key, [...(keyMap.get(key) ?? []), document]);
  });
  const nodes: GraphNode[] = kept.map((document, index) => ({
    id: document.path?.trim() || document.relativePath?.trim() || `note-${index}`,
    path: document.path,
    title: document.title?.trim() || fileNameOf(document.relativePath ?? '') || options.untitled || 'Untitled',
    relativePath: document.relativePath,
    root: document.root,
    tags: (document.tags ?? []).map((tag) => String(tag).trim()).filter(Boolean).slice(0, 24),
    degree: 0,
    x: 0,
    y: 0,
  }));
  const edges: GraphEdge[] = [];
  const pairs = new Set<string>();
  let limited = documents.length > kept.length;
  walk: for (const [sourceIndex, document] of kept.entries()) {
    const links: Array<[IndexLink, 'wiki' | 'markdown']> = [
      ...(document.wikiLinks ?? []).map((link): [IndexLink, 'wiki'] => [link, 'wiki']),
      ...(document.markdownLinks ?? []).map((link): [IndexLink, 'markdown'] => [link, 'markdown']),
    ];
    for (const [link, kind] of links) {
      if (edges.length >= edgeLimit) {
        limited = true;
        break walk;
      }
      const target = resolveGraphLink(document, link, keyMap, pathMap, kind);
      if (!target || target === document) continue;
      const targetIndex = position.get(target)!;
      const pair = `${sourceIndex}:${targetIndex}`;
      if (pairs.has(pair)) continue;
      pairs.add(pair);
      edges.push({ source: nodes[sourceIndex]!.id, target: nodes[targetIndex]!.id, kind });
      nodes[sourceIndex]!.degree += 1;
      nodes[targetIndex]!.degree += 1;
    }
  }
  const collator = new Intl.Collator(options.locale);
  nodes.sort((a, b) => b.degree - a.degree || collator.compare(a.title, b.title));
  placeOnRings(nodes);
  return { nodes, edges, omittedNodes: documents.length - kept.length, limited };
}

function placeOnRings(nodes: GraphNode[]): void {
  nodes.forEach((node, index) => {
    if (index === 0) {
      node.x = CENTRE.x;
      node.y = CENTRE.y;
      return;
    }
    const ring = Math.floor((index - 1) / RING_SIZE);
    const onRing = Math.max(1, Math.min(RING_SIZE, nodes.length - 1 - ring * RING_SIZE));
    const angle = (2 * Math.PI * ((index - 1) % RING_SIZE)) / onRing - Math.PI / 2;
    const radius = 72 + 64 * ring;
    node.x = Math.round(CENTRE.x + radius * Math.cos(angle));
    node.y = Math.round(CENTRE.y + radius * Math.sin(angle));
  });
}
