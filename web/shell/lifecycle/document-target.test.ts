import { expect, test } from 'vitest';
import { resolveDocumentTarget, targetsLocation, type DocumentTarget } from './document-target';

const text = 'alpha\nBeta (x) beta\ngamma';

test.each<[string, DocumentTarget, [number, number]]>([
  ['offsets inside the text', { start: 2, end: 4 }, [2, 4]],
  ['start past the end selects the end', { start: 99, end: 120 }, [text.length, text.length]],
  ['end before start collapses at start', { start: 5, end: 2 }, [5, 5]],
  ['start without end is empty', { start: 3 }, [3, 3]],
  ['line 2 without query: its start', { line: 2 }, [6, 6]],
  ['line 0 uses line 1', { line: 0, query: 'pha' }, [2, 5]],
  ['negative line uses line 1', { line: -4 }, [0, 0]],
  ['non-numeric line uses line 1', { line: 'x' }, [0, 0]],
  ['fractional line is truncated', { line: 2.9 }, [6, 6]],
  ['line past the last selects the end', { line: 9, query: 'alpha' }, [text.length, text.length]],
  ['query ignores case', { line: 2, query: 'BETA' }, [6, 10]],
  ['query is literal, not a pattern', { line: 2, query: '(x)' }, [11, 14]],
  ['query only searched within its line', { line: 1, query: 'gamma' }, [0, 0]],
])('%s', (_name, target, [start, end]) => {
  expect(resolveDocumentTarget(text, target)).toEqual({ start, end });
});

const noted = '---\ntitle: t\n---\n# Intro\ntext\n\n## Next Steps!\nmore\n';

test.each<[string, DocumentTarget, number]>([
  ['a heading by its text, in any case', { heading: 'next steps!' }, noted.indexOf('## Next')],
  ['a heading by its anchor', { heading: 'next-steps' }, noted.indexOf('## Next')],
  ['a heading there is not: the start', { heading: 'Elsewhere' }, 0],
])('%s', (_name, target, at) => {
  expect(targetsLocation(target)).toBe(true);
  expect(resolveDocumentTarget(noted, target)).toEqual({ start: at, end: at });
});
