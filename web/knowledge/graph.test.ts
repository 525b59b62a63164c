import { describe, expect, test } from 'vitest';
import { buildKnowledgeGraph, graphLinkKey } from './graph';
import { graphLabel, graphViewBox, placeGraphLabels } from './views/graph-labels';
import { doc, link } from './testing/documents';

const edgesOf = (graph: ReturnType<typeof buildKnowledgeGraph>) => graph.edges.map((edge) => `${edge.source.replace('/w/', '')}>${edge.target.replace('/w/', '')}`).sort();

describe('buildKnowledgeGraph', () => {
  test('keeps the first 80 of 100 documents', () => {
    const graph = buildKnowledgeGraph(Array.from({ length: 100 }, (_, n) => doc(`n${n}.md`)));
    expect([graph.nodes.length, graph.omittedNodes, graph.limited]).toEqual([80, 20, true]);
  });

  test('one connection per ordered pair, none to itself', () => {
    const graph = buildKnowledgeGraph([
      doc('a.md', { wikiLinks: [link('b'), link('a')], markdownLinks: [link('b.md')] }),
      doc('b.md', { wikiLinks: [link('a')] }),
    ]);
    expect(edgesOf(graph)).toEqual(['a.md>b.md', 'b.md>a.md']);
    expect(graph.nodes.map((node) => node.degree)).toEqual([2, 2]);
    expect(graph.limited).toBe(false);
  });

  test.each([
    ['a wiki key two notes answer to', [doc('x/plan.md'), doc('y/plan.md'), doc('a.md', { wikiLinks: [link('plan')] })], []],
    ['a wiki key with a heading and a label', [doc('plan.md'), doc('a.md', { wikiLinks: [link('Plan#Goals|the plan')] })], ['a.md>plan.md']],
    ['a wiki key in the table form', [doc('plan.md'), doc('a.md', { wikiLinks: [link('Plan\\|the plan')] })], ['a.md>plan.md']],
    ['../x.md from a note at the root', [doc('x.md'), doc('a.md', { markdownLinks: [link('../x.md')] })], []],
    ['x without its extension', [doc('x.md'), doc('a.md', { markdownLinks: [link('x')] })], ['a.md>x.md']],
    ['%20 for a blank', [doc('my note.md'), doc('a.md', { markdownLinks: [link('my%20note.md')] })], ['a.md>my note.md']],
    ['../ from a folder', [doc('x.md'), doc('sub/a.md', { markdownLinks: [link('../x.md?v=1#top')] })], ['sub/a.md>x.md']],
    ['an external or scheme link', [doc('x.md'), doc('a.md', { markdownLinks: [link('x.md', { external: true }), link('file:x.md'), link('//x.md')] })], []],
    ['an absolute path', [doc('x.md'), doc('a.md', { markdownLinks: [link('/w/x.md')] })], ['a.md>x.md']],
  ])('%s', (_, documents, expected) => {
    expect(edgesOf(buildKnowledgeGraph(documents))).toEqual(expected);
  });

  test('stops at the 181st connection and says the view is bounded', () => {
    const documents = Array.from({ length: 20 }, (_, n) => doc(`n${n}.md`, { wikiLinks: Array.from({ length: 20 }, (_, m) => link(`n${m}`)) }));
    const graph = buildKnowledgeGraph(documents);
    expect(graph.edges).toHaveLength(180);
    expect(graph.limited).toBe(true);
  });

  test('places one note at the centre and 16 on two rings', () => {
    expect(buildKnowledgeGraph([doc('only.md')]).nodes[0]).toMatchObject({ x: 320, y: 220 });
    const nodes = buildKnowledgeGraph(Array.from({ length: 16 }, (_, n) => doc(`n${String(n).padStart(2, '0')}.md`))).nodes;
    expect(nodes[0]).toMatchObject({ x: 320, y: 220 });
    expect(nodes.slice(1, 15).every((node) => Math.round(Math.hypot(node.x - 320, node.y - 220)) === 72)).toBe(true);
    expect(nodes[1]).toMatchObject({ x: 320, y: 148 });
    expect(nodes[15]).toMatchObject({ x: 320, y: 84 });
  });

  test('orders by degree, then title', () => {
    const graph = buildKnowledgeGraph([doc('c.md'), doc('b.md', { wikiLinks: [link('hub')] }), doc('hub.md'), doc('a.md')]);
    expect(graph.nodes.map((node) => node.title)).toEqual(['b', 'hub', 'a', 'c']);
  });
});

test.each([
  ['./Notes\\Plan.MD', 'notes/plan'],
  ['  Draft.markdown ', 'draft'],
  ['a.txt', 'a.txt'],
])('graphLinkKey(%j)', (input, expected) => {
  expect(graphLinkKey(input)).toBe(expected);
});

describe('graph titles', () => {
  const titles = ['A rather long note title that is cut', '會議紀錄與下一步的計畫安排', 'x'];
  const graphOf = (count: number) => buildKnowledgeGraph(Array.from({ length: count }, (_, n) => doc(`${titles[n % 3]} ${n}.md`)));
  type Box = ReturnType<typeof placeGraphLabels>[number]['box'];
  const apart = (a: Box, b: Box) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;

  test.each([3, 16, 40, 80])('with %i notes no shown title runs over another title or another note', (count) => {
    const graph = graphOf(count);
    const labels = placeGraphLabels(graph.nodes);
    const shown = labels.filter((label) => label.shown);
    for (const [index, label] of shown.entries()) for (const other of shown.slice(index + 1)) expect(apart(label.box, other.box)).toBe(true);
    graph.nodes.forEach((node, at) => {
      const r = Math.min(13, 5 + node.degree);
      const circle = { left: node.x - r, right: node.x + r, top: node.y - r, bottom: node.y + r };
      for (const label of shown.filter((label) => label !== labels[at])) expect(apart(label.box, circle)).toBe(true);
    });
    // The best-connected note keeps its title, and most notes show theirs.
    expect(labels[0]!.shown).toBe(true);
    expect(shown.length).toBeGreaterThanOrEqual(Math.min(count, 16));
  });

  test('the view box holds every note and its whole title, Latin or wide script, at the edges too', () => {
    const graph = graphOf(40);
    const labels = placeGraphLabels(graph.nodes);
    const [left, top, width, height] = graphViewBox(graph.nodes, labels).split(' ').map(Number);
    graph.nodes.forEach((node, at) => {
      const label = graphLabel(node.title);
      // At least the width the title takes at 11px: 0.55 em per Latin letter, 1 em per wide character.
      const least = [...label].reduce((sum, character) => sum + (character.codePointAt(0)! >= 0x2e80 ? 11 : 6), 0);
      const { box } = labels[at]!;
      const r = Math.min(13, 5 + node.degree);
      expect(box.right - box.left).toBeGreaterThanOrEqual(least);
      expect([box.left, node.x - r].every((x) => x >= left)).toBe(true);
      expect([box.right, node.x + r].every((x) => x <= left + width)).toBe(true);
      expect([box.top, node.y - r].every((y) => y >= top)).toBe(true);
      expect([box.bottom, node.y + r].every((y) => y <= top + height)).toBe(true);
    });
  });
});
