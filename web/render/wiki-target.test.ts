import { describe, expect, test } from 'vitest';
import { findWikiNote, nearestFileNamed } from './wiki-target';

const notes = ['A/page.md', 'A/Shared.md', 'B/Shared.md', 'B/Target note.md', 'B/deep/Only Here.markdown', 'C/Plan.md', 'D/plan.md'].map((path) => ({
  path: `/w/${path}`,
  relativePath: path,
}));
const found = (link: string, from: string) => findWikiNote(link, `/w/${from}`, notes)?.relativePath ?? null;

describe('findWikiNote', () => {
  test.each([
    ['a note beside the linking one wins over others of that name', 'Shared', 'A/page.md', 'A/Shared.md'],
    ['from a folder without it, several of that name name none', 'Shared', 'C/Plan.md', null],
    ['a unique name in another folder', 'target note', 'A/page.md', 'B/Target note.md'],
    ['with its extension, "\\" and "./"', '.\\B\\Target Note.md', 'A/page.md', 'B/Target note.md'],
    ['any Markdown extension', 'only here', 'A/page.md', 'B/deep/Only Here.markdown'],
    ['a path inside the tree', 'b/deep/only here', 'C/Plan.md', 'B/deep/Only Here.markdown'],
    ['names differing only in case are several', 'plan', 'A/page.md', null],
    ['beside the linking note, case does not matter', 'PLAN', 'D/plan.md', 'D/plan.md'],
    ['a path from the linking note\'s folder', '../B/Target note', 'A/page.md', 'B/Target note.md'],
    ['no such note', 'Missing', 'A/page.md', null],
    ['an empty path', '  ', 'A/page.md', null],
  ])('%s', (_, link, from, expected) => {
    expect(found(link, from)).toBe(expected);
  });
});

describe('nearestFileNamed', () => {
  const pictures = ['/v/en/Attachments/Engelbart.jpg', '/v/en/Site A/Attachments/engelbart.JPG', '/v/en/Attachments/Hopper.png', '/v/de/Anhänge/Hopper.png'];
  test.each([
    ['from a subfolder, the one of that name', 'Engelbart.jpg', '/v/en/Some folder/Note.md', '/v/en/Attachments/Engelbart.jpg'],
    ['the nearer of two, in any case', 'ENGELBART.jpg', '/v/en/Site A/Alpha.md', '/v/en/Site A/Attachments/engelbart.JPG'],
    ['a path whose file is elsewhere, by its name', 'Attachments/Hopper.png', '/v/de/Notiz.md', '/v/de/Anhänge/Hopper.png'],
    ['equally near: the first path', 'Hopper.png', '/v/Top.md', '/v/de/Anhänge/Hopper.png'],
    ['no file of that name', 'Lovelace.png', '/v/en/Note.md', null],
  ])('%s', (_, target, from, expected) => {
    expect(nearestFileNamed(target, from, pictures)).toBe(expected);
  });
});
