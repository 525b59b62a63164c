import { describe, expect, test } from 'vitest';
import { backlinksInBrowserIndex, buildBrowserKnowledgeIndex, queryBrowserKnowledgeIndex, type CollectedFile } from './browser-knowledge';

const ROOT = 'web:/notes';

function file(relativePath: string, content: string, root = ROOT): CollectedFile {
  return { root, path: `${root}/${relativePath}`, relativePath, name: relativePath.split('/').pop()!, content, modifiedMs: 5 };
}

const build = (...files: CollectedFile[]) => buildBrowserKnowledgeIndex(files, [ROOT]);
const only = (content: string) => build(file('a.md', content)).documents[0]!;

describe('building the browser index', () => {
  test('takes 10,000 of 10,001 files and says it was truncated', () => {
    const files = Array.from({ length: 10_001 }, (_, n) => file(`n${n}.md`, 'x'));
    const index = buildBrowserKnowledgeIndex(files, [ROOT]);
    expect(index.documents).toHaveLength(10_000);
    expect(index.truncated).toBe(true);
    expect(index.stats).toMatchObject({ filesIndexed: 10_000, markdownFilesSeen: 10_000, bytesIndexed: 10_000, directoriesVisited: 0 });
  });

  test('reads front matter, headings, links and tags with their lines', () => {
    const document = only(
      [
        '---',
        'title: Roadmap',
        'tags: [Plan, "#Work, later"]',
        'status: draft',
        'nested: {a: 1}',
        '---',
        '# Big  Goals!',
        'See [[Other|the other]] and ![[pic.png]] #Idea (#two) a#not',
        'and [next](next%20step.md) with ![chart](c.png)',
        '[#inside](x.md) `#code`',
      ].join('\n'),
    );
    expect(document.title).toBe('Roadmap');
    expect(document.properties).toEqual([
      { key: 'title', values: ['Roadmap'] },
      { key: 'tags', values: ['Plan', '#Work, later'] },
      { key: 'status', values: ['draft'] },
      { key: 'nested', values: [] },
    ]);
    expect(document.headings).toEqual([{ level: 1, text: 'Big  Goals!', slug: 'big-goals', line: 7 }]);
    expect(document.wikiLinks).toEqual([
      { target: 'Other', label: 'the other', line: 8, embed: false, external: false },
      { target: 'pic.png', label: null, line: 8, embed: true, external: false },
    ]);
    expect(document.markdownLinks).toEqual([
      { target: 'next%20step.md', label: 'next', line: 9, embed: false, external: false },
      { target: 'c.png', label: 'chart', line: 9, embed: true, external: false },
      { target: 'x.md', label: '#inside', line: 10, embed: false, external: false },
    ]);
    expect(document.tags).toEqual(['Plan', 'Work', 'later', 'Idea', 'two']);
  });

  test('a wiki link in the table form "\\|" has its target and label, in a table and outside one', () => {
    const document = only(['| note | part |', '|---|---|', '| [[Other\\|the other]] | ![[pic.png\\|200]] |', '', 'See [[Plan#Goals \\| goals]].'].join('\n'));
    expect(document.wikiLinks).toEqual([
      { target: 'Other', label: 'the other', line: 3, embed: false, external: false },
      { target: 'pic.png', label: '200', line: 3, embed: true, external: false },
      { target: 'Plan#Goals', label: 'goals', line: 5, embed: false, external: false },
    ]);
  });

  test.each([
    ['more than 512 front-matter lines', ['---', ...Array.from({ length: 511 }, (_, n) => `k${n}: v`), '---', '[l](x.md)'].join('\n'), 514],
    ['an alias expanded more than 50 times', ['---', 'a: &a [x]', `b: [${Array(60).fill('*a').join(', ')}]`, '---', '[l](x.md)'].join('\n'), 5],
    ['a front matter that is not a mapping', '---\n- one\n- two\n---\n[l](x.md)', 5],
  ])('%s gives no properties but keeps the link lines', (_, content, line) => {
    const document = only(content);
    expect(document.properties).toEqual([]);
    expect(document.markdownLinks[0]!.line).toBe(line);
  });

  test.each([
    ['the first level-1 heading', '## Second\n# First\n', 'First'],
    ['the name without its extension', 'no heading', 'a'],
  ])('a title from %s', (_, content, title) => {
    expect(only(content).title).toBe(title);
  });

  test('a note past the structure limits is marked and warned about', () => {
    const tags = Array.from({ length: 257 }, (_, n) => `#t${n}`).join(' ');
    const index = build(file('many.md', tags), file('fine.md', '#one'));
    expect(index.documents.map((document) => [document.name, document.fieldsTruncated, document.tags.length])).toEqual([
      ['fine.md', false, 1],
      ['many.md', true, 256],
    ]);
    expect(index.warnings).toEqual(['web:/notes/many.md: note structure limit reached']);
    expect(index.truncated).toBe(true);
  });

  test('sorts by title, then path', () => {
    const index = build(file('b.md', '# Same'), file('z.md', '# Alpha'), file('a.md', '# Same'));
    expect(index.documents.map((document) => document.relativePath)).toEqual(['z.md', 'a.md', 'b.md']);
  });
});

describe('querying the browser index', () => {
  const index = build(
    file('plan.md', '---\nstatus: Draft\ntags: Work\n---\n# Plan\nThe quarterly budget is hidden here.'),
    file('done.md', '---\nstatus: " "\n---\n# Done\n#work'),
    file('free.md', '# Free'),
  );
  const names = (query: object, limit?: number) => queryBrowserKnowledgeIndex(index, query, limit).documents.map((document) => document.name);

  test.each([
    ['words only in the body', { text: ' QUARTERLY budget ' }, ['plan.md']],
    ['a tag, ignoring case and "#"', { tags: ['#WORK'] }, ['done.md', 'plan.md']],
    ['a property key with a blank value', { properties: [{ key: 'Status', value: ' ' }] }, ['done.md', 'plan.md']],
    ['a property value ignoring case', { properties: [{ key: 'status', value: 'draft' }] }, ['plan.md']],
    ['all criteria', { text: 'free', tags: ['work'] }, []],
    ['any criterion', { text: 'free', tags: ['work'], matchAll: false }, ['done.md', 'free.md', 'plan.md']],
    ['no criteria', {}, ['done.md', 'free.md', 'plan.md']],
  ])('%s', (_, query, expected) => {
    expect(names(query)).toEqual(expected);
  });

  test('a limit of 0 means the default; a small one cuts the list', () => {
    expect(queryBrowserKnowledgeIndex(index, {}, 0).documents).toHaveLength(3);
    expect(queryBrowserKnowledgeIndex(index, {}, 1)).toMatchObject({ totalMatches: 3, truncated: true, indexTruncated: false });
  });
});

describe('backlinks in the browser index', () => {
  const index = build(
    file('notes/plan.md', '# Plan'),
    file('titled.md', '---\ntitle: notes/plan\n---\nbody'),
    file('wiki.md', '[[notes/plan]] [[Plan#Goals]] [[titled]]\n\n| [[notes/plan\\|the plan]] |\n|---|'),
    file('notes/md.md', 'a [link](plan.md#top) and ![image](plan.md) and [up](../notes/plan.md)'),
    file('my plan.md', '# Spaced'),
    file('spaced.md', '[spaced](my%20plan.md) [bad](%E0%A4%A.md) [out](../../x.md)'),
    file('other.md', '[[notes/plan]]', 'web:/elsewhere'),
  );
  const links = (path: string) => backlinksInBrowserIndex(index, path).backlinks.map((link) => `${link.sourceRelativePath}:${link.kind}:${link.target}`);

  test('finds wiki and Markdown links of the same root, never images', () => {
    expect(links('web:/notes/notes/plan.md')).toEqual(['notes/md.md:markdown:plan.md#top', 'notes/md.md:markdown:../notes/plan.md', 'wiki.md:wiki:notes/plan', 'wiki.md:wiki:Plan#Goals', 'wiki.md:wiki:notes/plan']);
  });

  test('[[notes/plan]] reaches only the note at that path, not one titled so', () => {
    expect(links('web:/notes/titled.md')).toEqual(['wiki.md:wiki:titled']);
  });

  test('a %20 link reaches the file with a blank', () => {
    expect(links('web:/notes/my plan.md')).toEqual(['spaced.md:markdown:my%20plan.md']);
  });

  test('a path that is not indexed gives an empty result', () => {
    expect(backlinksInBrowserIndex(index, 'web:/notes/missing.md')).toEqual({ targetPath: 'web:/notes/missing.md', backlinks: [], totalMatches: 0, truncated: false, indexTruncated: false });
  });
});
