// Finding a query in rendered text nodes. Matches never cross a block (a
// paragraph, a heading, a list item, a table cell…), but may span the text
// nodes of one block, across bold, links and inline code.
import { escapePattern } from './find-pattern';

export const MATCH_LIMIT = 2000;

export const BLOCK_SELECTOR = '.cm-line, p, h1, h2, h3, h4, h5, h6, li, pre, blockquote, td, th, caption, figcaption, dt, dd';

/** A match from a start text node and offset to an end text node and offset. */
export interface TextMatch {
  startNode: Text;
  startOffset: number;
  endNode: Text;
  endOffset: number;
}

function blockOf(node: Text, root: Node): Node {
  const block = node.parentElement?.closest(BLOCK_SELECTOR);
  return block && root.contains(block) ? block : root;
}

/**
 * The occurrences of `query` (literal, case-insensitive) in `nodes`, taken in
 * document order, searched per block on the joined text of its nodes; at
 * most `limit`.
 */
export function findTextRanges(nodes: readonly Text[], query: string, root: Node, limit = MATCH_LIMIT): TextMatch[] {
  const matches: TextMatch[] = [];
  if (!query || limit <= 0) return matches;
  const pattern = new RegExp(escapePattern(query), 'giu');
  let run: Text[] = [];
  let block: Node | null = null;

  const searchRun = () => {
    const starts: number[] = [];
    let joined = '';
    for (const node of run) {
      starts.push(joined.length);
      joined += node.data;
    }
    pattern.lastIndex = 0;
    let index = 0;
    for (let found = pattern.exec(joined); found && matches.length < limit; found = pattern.exec(joined)) {
      const start = found.index;
      const last = start + found[0].length - 1;
      while (index + 1 < run.length && starts[index + 1] <= start) index += 1;
      let end = index;
      while (end + 1 < run.length && starts[end + 1] <= last) end += 1;
      matches.push({ startNode: run[index], startOffset: start - starts[index], endNode: run[end], endOffset: last + 1 - starts[end] });
    }
  };

  for (const node of nodes) {
    if (!node.data) continue;
    const nodeBlock = blockOf(node, root);
    if (nodeBlock !== block && run.length) {
      searchRun();
      if (matches.length >= limit) return matches;
      run = [];
    }
    block = nodeBlock;
    run.push(node);
  }
  if (run.length) searchRun();
  return matches;
}
