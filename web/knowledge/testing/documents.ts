// Small index documents for the knowledge tests.
import { bareDocument, type IndexDocument, type IndexLink } from '../index-types';

export function link(target: string, extra: Partial<IndexLink> = {}): IndexLink {
  return { target, line: 1, embed: false, external: false, ...extra };
}

/** A document at `relativePath` under `root`, titled by its name unless told otherwise. */
export function doc(relativePath: string, extra: Partial<IndexDocument> = {}, root = '/w'): IndexDocument {
  const name = relativePath.split('/').pop()!;
  return { ...bareDocument({ root, path: `${root}/${relativePath}`, relativePath, name, title: name.replace(/\.md$/, '') }), bytes: 10, ...extra };
}
