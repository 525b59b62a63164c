import { describe, expect, test, vi } from 'vitest';
import { openWikiLink, type WikiLinkOpenerDependencies } from './wiki-link-opener';

const library = ['A/page.md', 'A/Shared.md', 'B/Shared.md', 'B/Target note.md', 'C/plan.md', 'D/Plan.md'].map((relativePath) => ({ path: `/lib/${relativePath}`, relativePath }));

function deps(overrides: Partial<WikiLinkOpenerDependencies> = {}) {
  const opened: unknown[] = [];
  const missing: string[] = [];
  const all: WikiLinkOpenerDependencies = {
    currentPath: () => '/lib/A/page.md',
    roots: () => ['/lib'],
    exists: async (path) => library.some((note) => note.path === path),
    queryNotes: vi.fn(async (_roots: string[], text: string) => ({ documents: library.filter((note) => note.relativePath.toLowerCase().includes(text.toLowerCase())), truncated: false })),
    scanNotes: vi.fn(async () => library),
    open: async (path, target) => void opened.push(target ? [path, target] : path),
    notFound: (name) => void missing.push(name),
    ...overrides,
  };
  return { all, opened, missing };
}

describe('opening the note of a clicked wiki link', () => {
  test.each([
    ['a note beside the open one', 'Shared', ['/lib/A/Shared.md']],
    ['the one note of that name elsewhere', 'target note', ['/lib/B/Target note.md']],
    ['at the heading it names', 'Target Note#Next Steps', [['/lib/B/Target note.md', { heading: 'Next Steps' }]]],
    ['a heading of the open note', '#Intro', [['/lib/A/page.md', { heading: 'Intro' }]]],
  ])('%s', async (_, target, opened) => {
    const run = deps();
    await openWikiLink(target, run.all);
    expect([run.opened, run.missing]).toEqual([opened, []]);
  });

  test.each([
    ['a name no note has', 'Missing'],
    ['a name two notes share, neither beside the open one', 'plan'],
  ])('%s is said, and nothing opens', async (_, target) => {
    const run = deps();
    await openWikiLink(target, run.all);
    expect([run.opened, run.missing]).toEqual([[], [target]]);
  });

  test('an untitled document with no folder open finds nothing', async () => {
    const run = deps({ currentPath: () => null, roots: () => [] });
    await openWikiLink('Shared', run.all);
    expect([run.opened, run.missing]).toEqual([[], ['Shared']]);
  });

  test('a query cut short is answered from the whole index', async () => {
    const run = deps({ queryNotes: vi.fn(async () => ({ documents: [], truncated: true })) });
    await openWikiLink('Target note', run.all);
    expect(run.all.scanNotes).toHaveBeenCalledWith(['/lib']);
    expect(run.opened).toEqual(['/lib/B/Target note.md']);
  });
});
