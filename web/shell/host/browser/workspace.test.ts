import { describe, expect, it, vi } from 'vitest';
import { FAMILIES, browserTwins, libraryBytes, libraryText, listing, seedLibrary } from './browser-fixture';
import { relativeLinkPath, resolveLinkPath } from './link-plan';

const ROOT = 'web:/Browser Library';
const paths = (nodes: unknown): string[] =>
  (nodes as { path: string; children?: unknown[] }[]).flatMap((node) => [node.path.slice(ROOT.length + 1), ...(node.children ? paths(node.children) : [])]);

async function library(files: Record<string, string | Uint8Array>, family: (typeof FAMILIES)[number] = 'memory') {
  const twins = browserTwins(family);
  const root = await seedLibrary(twins.storage, files);
  return { twins, root };
}

describe('reading browser folders', () => {
  it('lists documents down to depth 6 and skips hidden, tool and empty folders', async () => {
    const deep = 'l1/l2/l3/l4/l5/l6';
    const { twins } = await library({
      [`${deep}/at6.md`]: '',
      [`${deep}/l7/at7.md`]: '',
      'node_modules/x.md': '',
      'target/y.md': '',
      '.hidden/z.md': '',
      '.secret.md': '',
      'images/a.png': '',
      'B.md': '',
      'a.txt': '',
    });
    expect(paths(await twins.readFolder(ROOT))).toEqual([
      'l1', 'l1/l2', 'l1/l2/l3', 'l1/l2/l3/l4', 'l1/l2/l3/l4/l5', 'l1/l2/l3/l4/l5/l6', `${deep}/at6.md`, 'a.txt', 'B.md',
    ]);
  });

  it('a folder that is not connected is reported', async () => {
    const twins = browserTwins();
    await expect(twins.readFolder('web:/Gone')).rejects.toThrow('This folder is no longer connected. Choose it again to restore access.');
  });

  it('searches line by line with trimmed snippets', async () => {
    const long = (length: number) => `needle${'x'.repeat(length - 6)}`;
    const { twins } = await library({ 'a.md': `intro\r\n  Needle here  \r\n${long(240)}\n${long(250)}`, 'b.md': 'no match' });
    expect(await twins.searchWorkspace(ROOT, '   ', 80)).toEqual({ hits: [], stopped: false });
    const { hits, stopped } = await twins.searchWorkspace(ROOT, ' NEEDLE ', 80);
    expect(stopped).toBe(false);
    expect(hits.map(({ line, snippet }) => [line, snippet.length, snippet.endsWith('…')])).toEqual([
      [2, 11, false],
      [3, 240, false],
      [4, 238, true],
    ]);
    expect(hits[0]).toEqual({ path: `${ROOT}/a.md`, name: 'a.md', line: 2, snippet: 'Needle here' });
    // Stopped at the limit with a hit left over; a limit that holds them all did not stop.
    expect(await twins.searchWorkspace(ROOT, 'needle', 2)).toMatchObject({ hits: [{ line: 2 }, { line: 3 }], stopped: true });
    expect((await twins.searchWorkspace(ROOT, 'needle', 3)).stopped).toBe(false);
  });
});

describe('creating documents', () => {
  it.each([
    ['../a.md', 'The path must stay inside the selected folder'],
    ['/a.md', 'Choose a relative Markdown path'],
    ['', 'Choose a relative Markdown path'],
    ['a/\u0001b.md', 'The path must stay inside the selected folder'],
    ['notes.doc', 'The destination must be a Markdown file'],
  ])('refuses %j', async (relative, error) => {
    const { twins } = await library({});
    await expect(twins.createWorkspaceFile(ROOT, relative, 'x', true)).rejects.toThrow(error);
  });

  it.each(FAMILIES)('plans a create in a new folder, then makes it, in %s storage', async (family) => {
    const { twins, root } = await library({ 'old.md': '' }, family);
    const planned = await twins.createWorkspaceFile(ROOT, 'new\\sub/./n.txt', null as unknown as string, false);
    expect(planned).toEqual({
      operation: 'create', sourcePath: null, destinationPath: `${ROOT}/new/sub/n.txt`, applied: false,
      collision: false, rewritePlan: [], rewritePlanTruncated: false, linkRewritesApplied: false,
    });
    expect(await listing(root)).toEqual(['old.md']);
    expect(await twins.createWorkspaceFile(ROOT, 'new/sub/n.txt', null as unknown as string, true)).toMatchObject({ applied: true });
    expect(await libraryText(twins.storage, 'new/sub/n.txt')).toBe('# n\n\n');
    await expect(twins.createWorkspaceFile(ROOT, 'old.md', 'x', true)).rejects.toThrow('A file already exists at the destination');
  });

  it('makes daily notes for real dates only, and answers an existing note unchanged', async () => {
    const { twins } = await library({ 'Daily/2024-02-28.md': 'kept' });
    await expect(twins.materializeDailyNote(ROOT, '2024-02-30', '', '', true)).rejects.toThrow('Choose a valid date');
    expect(await twins.materializeDailyNote(ROOT, '2024-02-28', '', '', true)).toMatchObject({ contents: 'kept', existed: true, applied: false });
    expect(await twins.materializeDailyNote(ROOT, '2024-02-29', 'J/{year}/{month}-{day}.md', '## {title}', true)).toEqual({
      path: `${ROOT}/J/2024/02-29.md`, relativePath: 'J/2024/02-29.md', contents: '## 2024-02-29', applied: true, created: true, existed: false,
    });
    expect(await libraryText(twins.storage, 'J/2024/02-29.md')).toBe('## 2024-02-29');
  });
});

describe('renaming, moving, duplicating and trashing', () => {
  it('renames keeping the extension and refuses folders in the new name', async () => {
    const { twins } = await library({ 'a.txt': 'text' });
    await expect(twins.renameWorkspaceFile(ROOT, 'a.txt', 'x/b', true, false, false)).rejects.toThrow('A new name cannot include a folder');
    expect(await twins.renameWorkspaceFile(ROOT, 'a.txt', ' b ', true, false, false)).toMatchObject({ destinationPath: `${ROOT}/b.txt`, applied: true });
    expect([await libraryText(twins.storage, 'a.txt'), await libraryText(twins.storage, 'b.txt')]).toEqual([null, 'text']);
  });

  it('trashes into the root\'s trash folder, out of the tree', async () => {
    const { twins, root } = await library({ 'notes/a.md': 'a', 'b.md': '' });
    const result = await twins.trashWorkspaceFile(ROOT, 'notes/a.md', true);
    expect(result.destinationPath).toMatch(/^web:\/Browser Library\/\.brindlemar-trash\/\d+-a\.md$/);
    expect(paths(await twins.readFolder(ROOT))).toEqual(['b.md']);
    expect((await listing(root)).filter((name) => name.startsWith('.brindlemar-trash/'))).toHaveLength(1);
  });

  it.each(FAMILIES)('a move keeps the exact bytes of a document whose links do not change, in %s storage', async (family) => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, 0x23, 0x20, 0xe9, 0x0a]);
    const { twins } = await library({ 'a.md': bytes }, family);
    await twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', true, true, true);
    expect(await libraryBytes(twins.storage, 'sub/a.md')).toEqual(bytes);
    await twins.duplicateWorkspaceFile(ROOT, 'sub/a.md', 'copy.md', true);
    expect(await libraryBytes(twins.storage, 'copy.md')).toEqual(bytes);
  });

  it('refuses a source changed after it was read', async () => {
    const { twins, root } = await library({ 'a.md': 'one' });
    const handle = await root.getFileHandle('a.md');
    const getFile = handle.getFile.bind(handle);
    let reads = 0;
    vi.spyOn(handle, 'getFile').mockImplementation(async () => {
      reads += 1;
      if (reads === 2) await seedLibrary(twins.storage, { 'a.md': 'longer text' });
      return getFile();
    });
    await expect(twins.moveWorkspaceFile(ROOT, 'a.md', 'b.md', true, false, false)).rejects.toThrow(
      'The source changed while the operation was being reviewed',
    );
    expect(await libraryText(twins.storage, 'b.md')).toBeNull();
  });
});

describe('link plans', () => {
  const files = {
    'a.md': '[b](b.md) and [self](#top) and [web](https://x.org/b.md)',
    'b.md': 'See [[a]], [[a#Intro|the a]], ![[a.md]] and [a](a.md) and [a](<a.md#x>) and [[other]]',
    'c/c.md': '[up](../a.md) [[A]]',
  };

  it('plans wiki links, relative links from other folders, and the moved document\'s own links', async () => {
    const { twins } = await library(files);
    const result = await twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', false, true, true);
    expect(result.rewritePlan).toEqual([
      { documentPath: `${ROOT}/a.md`, line: 1, kind: 'markdown', from: 'b.md', to: '../b.md' },
      { documentPath: `${ROOT}/b.md`, line: 1, kind: 'wiki', from: 'a', to: 'a' },
      { documentPath: `${ROOT}/b.md`, line: 1, kind: 'wiki', from: 'a#Intro', to: 'a#Intro' },
      { documentPath: `${ROOT}/b.md`, line: 1, kind: 'wiki', from: 'a.md', to: 'a' },
      { documentPath: `${ROOT}/b.md`, line: 1, kind: 'markdown', from: 'a.md', to: 'sub/a.md' },
      { documentPath: `${ROOT}/b.md`, line: 1, kind: 'markdown', from: 'a.md#x', to: 'sub/a.md#x' },
      { documentPath: `${ROOT}/c/c.md`, line: 1, kind: 'markdown', from: '../a.md', to: '../sub/a.md' },
      { documentPath: `${ROOT}/c/c.md`, line: 1, kind: 'wiki', from: 'A', to: 'a' },
    ]);
    expect(await libraryText(twins.storage, 'b.md')).toBe(files['b.md']);
  });

  it.each(FAMILIES)('applies a plan in %s storage', async (family) => {
    const { twins } = await library(files, family);
    const result = await twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', true, true, true);
    expect(result).toMatchObject({ applied: true, linkRewritesApplied: true });
    expect(await libraryText(twins.storage, 'sub/a.md')).toBe('[b](../b.md) and [self](#top) and [web](https://x.org/b.md)');
    // Wiki links that still name the note, but for case or extension, stay as written.
    expect(await libraryText(twins.storage, 'b.md')).toBe('See [[a]], [[a#Intro|the a]], ![[a.md]] and [a](sub/a.md) and [a](<sub/a.md#x>) and [[other]]');
    expect(await libraryText(twins.storage, 'a.md')).toBeNull();
  });

  it('leaves a bare name alone when two documents share it, and writes blanks as %20', async () => {
    const { twins } = await library({ 'my a.md': '', 'x/my a.md': '', 'l.md': '[[my a]] [[x/my a]] [t](x/my%20a.md)' });
    const result = await twins.renameWorkspaceFile(ROOT, 'x/my a.md', 'new b', false, true, true);
    expect(result.rewritePlan.map(({ from, to }: { from: string; to: string }) => [from, to])).toEqual([
      ['x/my a', 'x/new b'],
      ['x/my%20a.md', 'x/new%20b.md'],
    ]);
  });

  it.each([
    ['C# Notes', '[[a]]'],
    ['a|b', '[[a#Part]]'],
    ['x^y', '[[a]]'],
    ['[x]', '[[a]]'],
  ])('refuses to update wiki links to the name %s, which they cannot carry; the rename alone goes ahead', async (name, linker) => {
    const { twins, root } = await library({ 'a.md': 'a', 'l.md': linker });
    expect(await twins.renameWorkspaceFile(ROOT, 'a.md', name, false, true, true)).toMatchObject({ rewritePlan: [{ kind: 'wiki', from: linker.slice(2, -2) }] });
    await expect(twins.renameWorkspaceFile(ROOT, 'a.md', name, true, true, true)).rejects.toThrow(
      'Wiki links cannot name the note by its new name; the file was not changed',
    );
    expect(await listing(root)).toEqual(['a.md', 'l.md']);
    expect(await twins.renameWorkspaceFile(ROOT, 'a.md', name, true, false, false)).toMatchObject({ applied: true });
    expect(await libraryText(twins.storage, 'l.md')).toBe(linker);
  });

  it('percent-encodes the new name in Markdown links, which carry any name', async () => {
    const { twins } = await library({ 'a.md': '', 'l.md': '[a](a.md#Part) [[a]]', 'x/m.md': '[a](../a.md)' });
    await twins.moveWorkspaceFile(ROOT, 'a.md', 'C#/50% (new) ü.md', true, true, true);
    expect(await libraryText(twins.storage, 'l.md')).toBe('[a](C%23/50%25%20%28new%29%20%C3%BC.md#Part) [[50% (new) ü|a]]');
    expect(await libraryText(twins.storage, 'x/m.md')).toBe('[a](../C%23/50%25%20%28new%29%20%C3%BC.md)');
    // The encoded name is read back as the note's: a later move finds the link.
    await twins.moveWorkspaceFile(ROOT, 'C#/50% (new) ü.md', 'b.md', true, true, true);
    expect(await libraryText(twins.storage, 'l.md')).toBe('[a](b.md#Part) [[b|a]]');
  });

  it('a rename in place leaves the note\'s own links that still name their files as written', async () => {
    const { twins } = await library({ 'x/a.md': '[n](./n.md) [u](../b.md) [self](a.md#top)', 'x/n.md': '', 'b.md': '' });
    const result = await twins.renameWorkspaceFile(ROOT, 'x/a.md', 'z.md', true, true, true);
    expect(result.rewritePlan.map(({ from, to }: { from: string; to: string }) => [from, to])).toEqual([['a.md#top', 'z.md#top']]);
    expect(await libraryText(twins.storage, 'x/z.md')).toBe('[n](./n.md) [u](../b.md) [self](z.md#top)');
  });

  it('rewrites wiki links that name the note by its path from the linking note\'s folder, and only those', async () => {
    const { twins } = await library({
      'de/Projekte/Plan.md': '',
      'de/Plan.md': '',
      'de/Start.md': '[[Projekte/Plan]] [[de/Projekte/Plan#Ziel]] [[Plan]]\n\n| a |\n|---|\n| [[Projekte/Plan\\|Plan]] |\n',
      'de/Reisen/Berlin.md': '[[../Projekte/Plan]] [[Plan]]',
    });
    await twins.renameWorkspaceFile(ROOT, 'de/Projekte/Plan.md', 'Gartenplan', true, true, true);
    expect(await libraryText(twins.storage, 'de/Start.md')).toBe(
      '[[Projekte/Gartenplan|Projekte/Plan]] [[de/Projekte/Gartenplan#Ziel|de/Projekte/Plan]] [[Plan]]\n\n| a |\n|---|\n| [[Projekte/Gartenplan\\|Plan]] |\n',
    );
    expect(await libraryText(twins.storage, 'de/Reisen/Berlin.md')).toBe('[[../Projekte/Gartenplan|../Projekte/Plan]] [[Plan]]');
  });

  it('rewrites wiki links in table cells, keeping the escaped bar before their labels', async () => {
    const { twins } = await library({ 'a.md': '', 't.md': '| x | y |\n|---|---|\n| [[a\\|alias]] | [[a#H\\|h]] [[a]] |\n' });
    await twins.renameWorkspaceFile(ROOT, 'a.md', 'b.md', true, true, true);
    expect(await libraryText(twins.storage, 't.md')).toBe('| x | y |\n|---|---|\n| [[b\\|alias]] | [[b#H\\|h]] [[b\\|a]] |\n');
  });

  // A rename changes what a link names, never the words another note reads.
  it.each([
    ['> If you want to use [[aliases]], or not.', '> If you want to use [[Alias names|aliases]], or not.'],
    ['[[Aliases]] [[aliases.md]] [[aliases|other words]]', '[[Alias names|Aliases]] [[Alias names|aliases.md]] [[Alias names|other words]]'],
    ['[[aliases#Usage]] [[aliases#^usage-1]]', '[[Alias names#Usage|aliases]] [[Alias names#^usage-1|aliases]]'],
    ['![[aliases]] ![[aliases#Usage]] ![[aliases|the list]]', '![[Alias names|aliases]] ![[Alias names#Usage|aliases#Usage]] ![[Alias names|the list]]'],
    ['| see | [[aliases]] |', '| see | [[Alias names\\|aliases]] |'],
    ['[Aliases](Aliases.md) [use them](Aliases.md#Usage)', '[Aliases](Alias%20names.md) [use them](Alias%20names.md#Usage)'],
  ])('a rename keeps the words the links of %s showed', async (text, expected) => {
    const { twins } = await library({ 'Aliases.md': '# Aliases', 'Guide.md': text });
    await twins.renameWorkspaceFile(ROOT, 'Aliases.md', 'Alias names', true, true, true);
    expect(await libraryText(twins.storage, 'Guide.md')).toBe(expected);
  });

  it('applies nothing from a truncated plan', async () => {
    const { twins, root } = await library({ 'a.md': 'a', 'many.md': '[[a]]\n'.repeat(4097) });
    const result = await twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', false, true, true);
    expect(result).toMatchObject({ rewritePlanTruncated: true, rewritePlan: [] });
    await expect(twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', true, true, true)).rejects.toThrow(
      'Link updates were limited; the file was not changed',
    );
    expect(await listing(root)).toEqual(['a.md', 'many.md']);
  });

  /** Runs `before` ahead of the Library's writes to files named `name`. */
  function beforeWrites(twins: ReturnType<typeof browserTwins>, name: string, before: () => Promise<void>) {
    const write = twins.storage.writeWithPermission;
    vi.spyOn(twins.storage, 'writeWithPermission').mockImplementation(async (handle, data) => {
      if (handle.name === name) await before();
      return write(handle, data);
    });
  }

  it.each(FAMILIES)('puts every document back when a later write fails, in %s storage', async (family) => {
    const { twins, root } = await library({ 'a.md': 'a', 'b.md': '[[a]]', 'c.md': '[[a]]', 'd.md': '[[a]]' }, family);
    beforeWrites(twins, 'c.md', () => Promise.reject(new Error('disk full')));
    await expect(twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', true, true, true)).rejects.toThrow('disk full');
    expect(await listing(root)).toEqual(['a.md', 'b.md', 'c.md', 'd.md']);
    expect(await libraryText(twins.storage, 'b.md')).toBe('[[a]]');
  });

  it.each(FAMILIES)('refuses to overwrite a document edited while the plan was made, in %s storage', async (family) => {
    const { twins, root } = await library({ 'a.md': 'a', 'b.md': '[[a]] old' }, family);
    // The draft save of an open document lands between planning and writing.
    beforeWrites(twins, 'a.md', () => seedLibrary(twins.storage, { 'b.md': '[[a]] edited' }).then(() => undefined));
    await expect(twins.moveWorkspaceFile(ROOT, 'a.md', 'sub/a.md', true, true, true)).rejects.toThrow(
      `${ROOT}/b.md changed while its link rewrite was being planned`,
    );
    expect(await libraryText(twins.storage, 'b.md')).toBe('[[a]] edited');
    expect(await listing(root)).toEqual(['a.md', 'b.md']);
  });

  it.each([
    ['d/doc.md', '../x.md', 'x.md'],
    ['d/doc.md', '/y/z.md', 'y/z.md'],
    ['doc.md', '../../x.md', 'x.md'],
  ])('resolves %s + %s', (document, link, resolved) => {
    expect(resolveLinkPath(document, link)).toBe(resolved);
  });

  it.each([
    ['', 'sub/a.md', 'sub/a.md'],
    ['sub', 'b.md', '../b.md'],
    ['a/b', 'a/c/d.md', '../c/d.md'],
  ])('relative link from %j to %s', (from, to, link) => {
    expect(relativeLinkPath(from, to)).toBe(link);
  });
});
