import { beforeEach, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import type { ShellHost } from '../lifecycle/host-members';
import type { PanelOpeners } from '../menu';
import { installDocumentExports } from './document-exports';

function install(host: Partial<ShellHost>) {
  const panels: Partial<PanelOpeners> = {};
  const flashes: string[] = [];
  const lifecycle = {
    state: { path: '/docs/notes.md', bibliography: '', bibliographyPath: null },
    getDocumentSnapshot: () => ({ markdown: '# Plan\n' }),
  } as unknown as Parameters<typeof installDocumentExports>[0]['lifecycle'];
  installDocumentExports({ host: { isNative: true, ...host } as ShellHost, lifecycle, register: (openers) => Object.assign(panels, openers), flash: (text) => flashes.push(text) });
  return { panels, flashes };
}

beforeEach(async () => {
  await setInterfaceLanguage('en');
});

test('Print is offered everywhere, Portable HTML only where a save dialog exists', () => {
  expect(Object.keys(install({}).panels)).toEqual(['exportPdf']);
  expect(Object.keys(install({ saveAsDialog: async () => null }).panels).sort()).toEqual(['exportHtml', 'exportPdf']);
});

test('an HTML export that fails outside the write is flashed, never lost', async () => {
  const { panels, flashes } = install({
    saveAsDialog: async () => '/out/notes.html',
    writeFile: vi.fn(async () => Promise.reject(new Error('transport closed'))),
  });
  await panels.exportHtml?.();
  expect(flashes.at(-1)).toBe('Export failed: transport closed');
});
