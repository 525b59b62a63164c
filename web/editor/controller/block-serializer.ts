// Serializes the visual document one top-level block at a time: a block whose
// node is unchanged since the last serialization keeps its text, so a pause
// after typing costs the edited blocks, not the whole document. The result is
// the document serializer's own text: top-level blocks are written
// independently and joined by a blank line, except that a list right after a
// list takes a different bullet, so runs of adjacent lists are written
// together.
import type { Node } from '@milkdown/kit/prose/model';
import { writtenBlock } from './unwritten-paragraphs';

export type DocumentSerializer = (doc: Node) => string;

export interface BlockSerializer extends DocumentSerializer {
  /**
   * The top-level blocks that the text written last holds from `start` to
   * `end` of `text` (that text, or it without its final newline): null
   * unless the range starts in a block and ends in one (or at the final
   * newline after it), as written last. A range that starts or ends within
   * a block (at a blank line its text holds, which the file spells
   * `&#10;&#10;`) takes in the whole block.
   */
  blocksWritten(text: string, start: number, end: number): Node[] | null;
}

/** Where the text of a group of blocks lies in a serialization. */
interface WrittenGroup {
  start: number;
  end: number;
  group: readonly Node[];
}

export const isList = (node: Node) => node.type.name === 'bullet_list' || node.type.name === 'ordered_list';

/**
 * The blocks written: the document's children without its empty paragraphs,
 * also those inside its blocks that their blocks can do without.
 * No Markdown reads back as one: the editor's closing one is left out, and
 * those Enter made with no text typed in yet, written as blank lines, would
 * add a blank line each to the file, lines the view then never showed.
 */
function writtenBlocks(doc: Node): Node[] {
  const blocks: Node[] = [];
  doc.forEach((child) => {
    if (child.type.name !== 'paragraph' || child.content.size > 0) blocks.push(writtenBlock(child));
  });
  return blocks;
}

function groupsOf(blocks: Node[]): Node[][] {
  const groups: Node[][] = [];
  for (const block of blocks) {
    const group = groups.at(-1);
    if (group && isList(group[group.length - 1]) && isList(block)) group.push(block);
    else groups.push([block]);
  }
  return groups;
}

const sameNodes = (a: readonly Node[], b: readonly Node[]) => a.length === b.length && a.every((node, index) => node === b[index]);

/**
 * A serializer equal to `serialize` on whole documents (their empty
 * paragraphs left out) that reuses the text
 * of unchanged blocks. Each group of blocks is written with a marker
 * paragraph before and after it, in one call for all the groups that
 * changed; the markers' places cut the text apart.
 */
export function createBlockSerializer(serialize: DocumentSerializer): BlockSerializer {
  const written = new WeakMap<Node, { group: readonly Node[]; text: string | null }>();
  const marker = `brinblock${Math.random().toString(36).slice(2, 12)}`;
  let last: { text: string; groups: WrittenGroup[] } | null = null;

  /** The texts of `groups` (null for a group that writes nothing), or null when the markers cannot be found. */
  function writeGroups(doc: Node, groups: Node[][]): (string | null)[] | null {
    const markerBlock = doc.type.schema.nodes.paragraph.create(null, doc.type.schema.text(marker));
    const content: Node[] = [markerBlock];
    for (const group of groups) content.push(...group, markerBlock);
    const output = serialize(doc.type.create(doc.attrs, content));
    // The output is the marker, then for each group its text after a blank
    // line (if it wrote any) and the marker after a blank line, then a final newline.
    const parts = `\n\n${output.replace(/\n$/, '')}`.split(`\n\n${marker}`);
    if (parts.length !== groups.length + 2 || parts[0] !== '' || parts[parts.length - 1] !== '') return null;
    const texts = parts.slice(1, -1);
    if (texts.some((text) => text !== '' && !text.startsWith('\n\n'))) return null;
    return texts.map((text) => (text === '' ? null : text.slice(2)));
  }

  const serializeByBlocks = (doc: Node): string => {
    last = null;
    const groups = groupsOf(writtenBlocks(doc));
    const stale = groups.filter((group) => !sameNodes(written.get(group[0])?.group ?? [], group));
    if (stale.length > 0) {
      // A document text that happens to hold the marker is written group by group, or as a whole.
      const texts = writeGroups(doc, stale) ?? stale.map((group) => writeGroups(doc, [group])?.[0]);
      if (texts.some((text) => text === undefined)) return serialize(doc.type.create(doc.attrs, writtenBlocks(doc)));
      stale.forEach((group, index) => written.set(group[0], { group, text: texts[index] ?? null }));
    }
    const places: WrittenGroup[] = [];
    const texts: string[] = [];
    let at = 0;
    for (const group of groups) {
      const text = written.get(group[0])!.text;
      if (text === null) continue;
      if (texts.length > 0) at += 2;
      places.push({ start: at, end: at + text.length, group });
      texts.push(text);
      at += text.length;
    }
    const flow = texts.join('\n\n');
    const result = flow && !flow.endsWith('\n') ? `${flow}\n` : flow;
    last = { text: result, groups: places };
    return result;
  };

  return Object.assign(serializeByBlocks, {
    blocksWritten(text: string, start: number, end: number): Node[] | null {
      if (!last || last.text.slice(start, end) !== text.slice(start, end) || /[^\n]/.test(last.text.slice(text.length))) return null;
      const { groups } = last;
      const first = groups.findLastIndex((place) => place.start <= start);
      if (first < 0 || (groups[first].start < start && groups[first].end <= start)) return null;
      let final = first;
      while (final + 1 < groups.length && groups[final + 1].start < end) final += 1;
      if (/[^\n]/.test(last.text.slice(groups[final].end, end))) return null;
      return groups.slice(first, final + 1).flatMap((place) => place.group);
    },
  });
}
