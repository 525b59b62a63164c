import { expect, test, vi } from 'vitest';
import { reloadSidebarShowing } from './sidebar-reload';

test.each([
  ['a file in the shown folder', '/w', ['/w/a.md'], true],
  ['a file deep below the shown folder', '/w/', ['/w/notes/2026/a.md'], true],
  ['a move into the shown folder from elsewhere', '/w', ['/other/a.md', '/w/a.md'], true],
  ['a file beside the shown folder whose name starts alike', '/w', ['/wx/a.md'], false],
  ['a file above the shown folder', '/w/notes', ['/w/a.md'], false],
  ['no path', '/w', [null, undefined], false],
])('the sidebar reloads after a change to %s: %s', (_, folder, paths, reloads) => {
  const sidebar = { shownFolder: () => folder, loadFolder: vi.fn(async () => true) };
  reloadSidebarShowing(sidebar, paths);
  expect(sidebar.loadFolder.mock.calls).toEqual(reloads ? [[folder]] : []);
});
