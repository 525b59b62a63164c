import { markdown } from '@codemirror/lang-markdown';
import { highlightTree } from '@lezer/highlight';
import { expect, test } from 'vitest';
import { sourceHighlightStyle } from './source-highlight';

/** The colour each class of the style sets, in the order of the style's own rules (a later one wins, as in CSS). */
function colourOfClass(): [string, string][] {
  const rules = sourceHighlightStyle.module?.getRules() ?? '';
  return [...rules.matchAll(/\.([^\s{]+)\s*\{([^}]*)\}/g)].flatMap(([, name, body]) => {
    const colour = /color:\s*([^;]+)/.exec(body)?.[1].trim();
    return colour ? [[name, colour] as [string, string]] : [];
  });
}

/** "text → colour" for every highlighted piece of `doc` that has a colour. */
function colouredPieces(doc: string): string[] {
  const colours = colourOfClass();
  const tree = markdown().language.parser.parse(doc);
  const pieces: string[] = [];
  highlightTree(tree, sourceHighlightStyle, (from, to, classes) => {
    const names = classes.split(' ');
    const colour = colours.filter(([name]) => names.includes(name)).at(-1)?.[1];
    if (colour) pieces.push(`${doc.slice(from, to)} → ${colour}`);
  });
  return pieces;
}

test('Markdown marks, link targets and headings take the theme colours, never fixed ones', () => {
  expect(colouredPieces('# Title\n\nSee [the note](https://example.org/a) and `code`.\n\n> quoted\n')).toEqual([
    '# → var(--muted)',
    ' Title → var(--text)',
    '[ → var(--muted)',
    'the note → var(--accent)',
    '] → var(--muted)',
    '( → var(--muted)',
    'https://example.org/a → var(--accent)',
    ') → var(--muted)',
    '` → var(--muted)',
    'code → var(--text)',
    '` → var(--muted)',
    '> → var(--muted)',
    ' quoted → var(--muted)',
  ]);
});
