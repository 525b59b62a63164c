import { describe, expect, it } from 'vitest';
import { loadBrowserKnowledge } from '../../../knowledge';
import { browserStorage, seedLibrary } from './browser-fixture';
import { createBrowserTwins } from './twins';

const ROOT = 'web:/Browser Library/notes';

describe('the knowledge index of browser folders', () => {
  it('scans, queries and finds backlinks over the folder\'s files', async () => {
    const storage = browserStorage('memory');
    await seedLibrary(storage, {
      'notes/plan.md': '---\ntags: [work]\n---\n# Plan\nThe budget lives here.',
      'notes/links.md': '# Links\nSee [[plan]] and [the plan](plan.md).',
      'notes/todo.txt': 'plain text #later',
    });
    const twins = createBrowserTwins(storage, { loadKnowledge: loadBrowserKnowledge });
    const scan = (await twins.scanWorkspaceIndex([ROOT])) as { documents: Array<{ title: string }> };
    expect(scan.documents.map((document) => document.title)).toEqual(['Links', 'Plan', 'todo.txt']);
    const found = (await twins.queryWorkspaceIndex([ROOT], { text: 'budget', tags: ['WORK'] }, 300)) as { documents: Array<{ path: string }> };
    expect(found.documents.map((document) => document.path)).toEqual([`${ROOT}/plan.md`]);
    const links = (await twins.workspaceBacklinks([ROOT], `${ROOT}/plan.md`, 300)) as { backlinks: Array<{ kind: string; line: number }> };
    expect(links.backlinks).toEqual([expect.objectContaining({ kind: 'wiki', line: 2 }), expect.objectContaining({ kind: 'markdown', line: 2 })]);
  });
});
