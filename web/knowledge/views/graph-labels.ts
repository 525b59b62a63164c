// Where each note's title goes in the graph picture. The notes sit on fixed
// rings, close together near the centre, so a title beside every note would
// run over its neighbours. Each title takes the first place around its note
// that is clear of the titles placed before it and of every note: outside the
// ring first, then the other side, then above and below. Notes are taken in
// the graph's order, so the best-connected keep their titles; a title with no
// clear place is shown only while its note is pointed at or focused.
import type { GraphNode } from '../graph';

/** A title cut to 23 characters and "…" when longer than 24. */
export function graphLabel(title: string): string {
  return title.length > 24 ? `${title.slice(0, 23)}…` : title;
}

/** The radius of a note's circle. */
export const nodeRadius = (node: GraphNode): number => Math.min(13, 5 + node.degree);

// Titles are drawn at 11px (knowledge.css).
const LABEL_SIZE = 11;
const ASCENT = 9;
const DESCENT = 3;
const GAP = 4;
const CLEARANCE = 2;
const MARGIN = 6;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface LabelPlacement {
  /** The title's anchor, relative to its note's centre. */
  x: number;
  y: number;
  anchor: 'start' | 'end' | 'middle';
  /** False when no clear place was found: the title shows on pointing or focus only. */
  shown: boolean;
  /** The box the title takes, in picture coordinates. */
  box: Box;
}

/** A generous width of `text` at the title size: wide scripts take a full em, the rest 0.62 em. */
function labelWidth(text: string): number {
  let width = 0;
  for (const character of text) width += (character.codePointAt(0) ?? 0) >= 0x2e80 ? LABEL_SIZE : LABEL_SIZE * 0.62;
  return width;
}

function candidates(node: GraphNode, centre: { x: number; y: number }): Omit<LabelPlacement, 'shown' | 'box'>[] {
  const r = nodeRadius(node);
  const side = Math.max(10, r + GAP);
  const right = { x: side, y: 4, anchor: 'start' as const };
  const left = { x: -side, y: 4, anchor: 'end' as const };
  const above = { x: 0, y: -r - GAP - DESCENT, anchor: 'middle' as const };
  const below = { x: 0, y: r + GAP + ASCENT, anchor: 'middle' as const };
  const sides = node.x >= centre.x ? [right, left] : [left, right];
  const vertical = node.y <= centre.y ? [above, below] : [below, above];
  return [...sides, ...vertical];
}

function boxOf(node: GraphNode, place: Omit<LabelPlacement, 'shown' | 'box'>, width: number): Box {
  const start = place.anchor === 'start' ? place.x : place.anchor === 'end' ? place.x - width : place.x - width / 2;
  return { left: node.x + start, right: node.x + start + width, top: node.y + place.y - ASCENT, bottom: node.y + place.y + DESCENT };
}

const circleBox = (node: GraphNode): Box => {
  const r = nodeRadius(node);
  return { left: node.x - r, right: node.x + r, top: node.y - r, bottom: node.y + r };
};

const overlaps = (a: Box, b: Box) =>
  a.left < b.right + CLEARANCE && b.left < a.right + CLEARANCE && a.top < b.bottom + CLEARANCE && b.top < a.bottom + CLEARANCE;

/** A place for each note's title, in the order of `nodes`. */
export function placeGraphLabels(nodes: readonly GraphNode[]): LabelPlacement[] {
  const centre = nodes[0] ?? { x: 0, y: 0 };
  const circles = nodes.map(circleBox);
  const taken: Box[] = [];
  return nodes.map((node, index) => {
    const width = labelWidth(graphLabel(node.title));
    const places = candidates(node, centre).map((place) => ({ ...place, box: boxOf(node, place, width) }));
    const clear = places.find(({ box }) => !taken.some((other) => overlaps(box, other)) && !circles.some((circle, at) => at !== index && overlaps(box, circle)));
    if (clear) taken.push(clear.box);
    return { ...(clear ?? places[0]!), shown: clear !== undefined };
  });
}

/** The picture's view box: every note and every title in its place (shown or not), with a margin. */
export function graphViewBox(nodes: readonly GraphNode[], labels: readonly LabelPlacement[]): string {
  if (nodes.length === 0) return '0 0 640 440';
  const boxes = [...nodes.map(circleBox), ...labels.map((label) => label.box)];
  const left = Math.min(...boxes.map((box) => box.left));
  const top = Math.min(...boxes.map((box) => box.top));
  const right = Math.max(...boxes.map((box) => box.right));
  const bottom = Math.max(...boxes.map((box) => box.bottom));
  const round = (value: number) => Math.round(value * 10) / 10;
  return [left - MARGIN, top - MARGIN, right - left + 2 * MARGIN, bottom - top + 2 * MARGIN].map(round).join(' ');
}
