import { describe, expect, test, vi } from 'vitest';
import { lookupMessage } from '../../i18n';
import type { Choice, ChoiceModalOptions } from '../choice-modal/choice-modal';
import { lifecycleFixture } from './lifecycle-fixture';
import type { LifecycleHost } from './ports';
import { askAboutLinks } from './rename-links';

/**
 * /n/a.md open, two notes linking to it (one of them twice), the question answered with `answer`;
 * an applied rename leaves `renamedText` in the renamed note.
 */
async function linkedNote(answer: Choice, plan = [
  { documentPath: '/n/x.md', line: 1, from: '[[a]]', to: '[[b]]' },
  { documentPath: '/n/x.md', line: 3, from: '[[a|A]]', to: '[[b|A]]' },
  { documentPath: '/n/sub/y.md', line: 2, from: '[A](../a.md)', to: '[A](../b.md)' },
], renamedText = 'A') {
  const doc = lifecycleFixture({ settings: { libraryRoots: ['/elsewhere', '/n'] } });
  doc.files.set('/n/a.md', { content: 'A', modified: 1 });
  const renameWorkspaceFile = vi.fn(async (root: string, relative: string, name: string, apply: boolean) => {
    if (apply) {
      doc.files.set(`${root}/${name}`, { content: renamedText, modified: 2 });
      doc.files.delete(`${root}/${relative}`);
    }
    return { applied: apply, sourcePath: `${root}/${relative}`, destinationPath: `${root}/${name}`, rewritePlan: plan, rewritePlanTruncated: false };
  });
  (doc.host as LifecycleHost).renameWorkspaceFile = renameWorkspaceFile;
  doc.choice.answer = answer;
  await doc.lifecycle.openDocument('/n/a.md');
  return { doc, renameWorkspaceFile };
}

describe('a title rename of a note other notes link to', () => {
  test('asks how many links in how many notes, and Update links renames with the link rewrites', async () => {
    const { doc, renameWorkspaceFile } = await linkedNote('save');
    expect(await doc.lifecycle.renameCurrentDocument('b')).toBe(true);
    expect(doc.choice.asked).toBe(1);
    expect(renameWorkspaceFile.mock.calls).toEqual([
      ['/n', 'a.md', 'b.md', false, false, true],
      ['/n', 'a.md', 'b.md', true, true, true],
    ]);
    expect(doc.host.renameDocumentFile).not.toHaveBeenCalled();
    expect(doc.lifecycle.state.path).toBe('/n/b.md');
    expect(doc.flashes).toEqual(['workflow.renamedWithLinks {"name":"b.md","count":3,"documents":2}']);
  });

  test.each([
    ['new path, as the desktop lists them', '/n/b.md'],
    ['old path, as the browser edition lists them', '/n/a.md'],
  ])('a note that links to itself shows its own rewritten links after Update links (its rewrites under its %s)', async (_, listedUnder) => {
    const plan = [
      { documentPath: listedUnder, line: 1, from: 'a.md#top', to: 'b.md#top' },
      { documentPath: '/n/x.md', line: 1, from: '[[a]]', to: '[[b]]' },
    ];
    const { doc } = await linkedNote('save', plan, 'A [me](b.md#top)');
    expect(await doc.lifecycle.renameCurrentDocument('b')).toBe(true);
    expect([doc.editor.text, doc.lifecycle.state.dirty]).toEqual(['A [me](b.md#top)', false]);
  });

  test('the question names the links and the notes, with Update links, Rename only and Cancel', async () => {
    const showChoice = vi.fn(async (_options: ChoiceModalOptions): Promise<Choice> => 'discard');
    const plan = { root: '/n', sourceRelative: 'a.md', links: 3, documents: 2, touchesSource: false, wikiCannotName: false };
    expect(await askAboutLinks({ showChoice, message: (key, values) => lookupMessage(key, values) }, plan)).toBe('rename');
    const asked = showChoice.mock.calls[0]![0];
    expect([asked.message, asked.primary, asked.secondary, asked.cancel ?? 'Cancel']).toEqual(['Update 3 links in 2 notes?', 'Update links', 'Rename only', 'Cancel']);
  });

  test('for a name wiki links cannot carry, the question says why and offers Rename only and Cancel', async () => {
    const showChoice = vi.fn(async (_options: ChoiceModalOptions): Promise<Choice> => 'save');
    const plan = { root: '/n', sourceRelative: 'a.md', links: 3, documents: 2, touchesSource: false, wikiCannotName: true };
    expect(await askAboutLinks({ showChoice, message: (key, values) => lookupMessage(key, values) }, plan)).toBe('rename');
    const asked = showChoice.mock.calls[0]![0];
    expect([asked.message, asked.detail, asked.primary, asked.secondary]).toEqual([
      '3 links in 2 notes cannot follow this name',
      "Wiki links read #, |, ^, [ and ] as the end of a note's name, so updated links would point to another note. Rename only leaves them pointing to the old name; a name without these characters lets them follow.",
      'Rename only',
      null,
    ]);
  });

  test.each([
    ['Rename only renames the file alone', 'save' as Choice, ['/n/C# Notes.md'], 1],
    ['Cancel renames nothing', 'cancel' as Choice, ['/n/a.md'], 0],
  ])('a name wiki links cannot carry offers no link updates, says why; %s', async (_, answer, files, renames) => {
    const plan = [
      { documentPath: '/n/x.md', line: 1, kind: 'wiki', from: 'a', to: 'C# Notes' },
      { documentPath: '/n/x.md', line: 2, kind: 'markdown', from: 'a.md', to: 'C%23%20Notes.md' },
    ];
    const { doc, renameWorkspaceFile } = await linkedNote(answer, plan);
    await doc.lifecycle.renameCurrentDocument('C# Notes');
    expect(doc.choice.asked).toBe(1);
    expect(renameWorkspaceFile).toHaveBeenCalledTimes(1);
    expect(doc.host.renameDocumentFile).toHaveBeenCalledTimes(renames);
    expect([...doc.files.keys()]).toEqual(files);
  });

  test.each([
    ['Rename only renames the file alone, keeping its history', 'discard' as Choice, ['/n/b.md'], 1],
    ['Cancel renames nothing', 'cancel' as Choice, ['/n/a.md'], 0],
  ])('%s', async (_, answer, files, renames) => {
    const { doc, renameWorkspaceFile } = await linkedNote(answer);
    await doc.lifecycle.renameCurrentDocument('b');
    expect(renameWorkspaceFile).toHaveBeenCalledTimes(1);
    expect(doc.host.renameDocumentFile).toHaveBeenCalledTimes(renames);
    expect([...doc.files.keys()]).toEqual(files);
  });

  test.each([
    ['no links', []],
    ['only links the rename cannot place', [{ documentPath: '/n/x.md', line: 4, from: '[a]', to: 'not rewritten' }]],
  ])('with %s, no question is asked', async (_, plan) => {
    const { doc } = await linkedNote('cancel', plan);
    expect(await doc.lifecycle.renameCurrentDocument('b')).toBe(true);
    expect(doc.choice.asked).toBe(0);
    expect(doc.host.renameDocumentFile).toHaveBeenCalledWith('/n/a.md', 'b.md');
  });
});
