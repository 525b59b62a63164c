// The view and appearance actions through the start-up wiring, and the theme
// studio and typography dialogs they open.
import { describe, expect, test, vi } from 'vitest';
import type { AppSettings } from '../settings/settings-store';
import { checkActionsFor, menuEnabled, start } from './actions-wiring-fixture';
import { shell } from './start-app';

checkActionsFor('view');

describe('themes and typography through the start-up wiring', () => {
  test('Typography, Themes and the theme label open their dialogs; every Help item is offered; the exports are there from the start', async () => {
    await start();
    const { actions } = shell.commands!;
    expect(menuEnabled('typography')).toEqual([true]);
    expect(menuEnabled('help')).toEqual([true, true, true, true, true]);
    expect(menuEnabled('export-html')).toEqual([true]);
    expect(menuEnabled('export-pdf')).toEqual([true]);

    await actions.run({ action: 'typography' });
    await vi.waitFor(() => expect(document.getElementById('typography-overlay')!.hidden).toBe(false));

    document.getElementById('status-theme')!.click();
    await vi.waitFor(() => expect(document.getElementById('theme-studio-overlay')?.hidden).toBe(false));
    expect(document.querySelector('#theme-studio [aria-checked="true"]')!.textContent).toContain('Paper Light');
    document.querySelector<HTMLButtonElement>('[data-category="warm"]')!.click();
    document.querySelector<HTMLButtonElement>('[data-theme-key="sepia"]')!.click();
    document.querySelector<HTMLButtonElement>('[data-op="use"]')!.click();
    await vi.waitFor(() => expect(document.getElementById('status-theme')!.textContent).toBe('Ink & Sepia'));
    expect(document.body.dataset.theme).toBe('sepia');
  });

  test('a custom theme saved in the studio writes the four settings in one write and sets the typography to its reading values', async () => {
    const host = await start();
    await shell.panels.openThemeStudio!();
    document.querySelector<HTMLButtonElement>('[data-op="customize"]')!.click();
    const size = document.querySelector<HTMLInputElement>('#theme-studio [data-token="fontSize"]')!;
    size.value = '18';
    size.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector<HTMLButtonElement>('.studio-editor .studio-primary')!.click();
    await vi.waitFor(() => expect(document.getElementById('status-theme')!.textContent).toContain('Paper Light Custom'));
    const write = host.setSettings.mock.calls.map(([partial]) => partial as Partial<AppSettings>).find((partial) => 'customThemes' in partial)!;
    expect(Object.keys(write).sort()).toEqual(['customTheme', 'customThemes', 'theme', 'typography']);
    expect(write).toMatchObject({ theme: 'light', customTheme: { name: 'Paper Light Custom' }, typography: { size: 18, lineHeight: 1.72, width: 47 } });
    expect(shell.typography!.value.size).toBe(18);
    // Typography sits beneath the studio: it opens once the studio is closed, its slider at 18.
    await shell.commands!.actions.run({ action: 'typography' });
    expect(document.getElementById('typography-overlay')!.hidden).toBe(true);
    document.querySelector<HTMLButtonElement>('.studio-footer .studio-primary')!.click();
    await shell.commands!.actions.run({ action: 'typography' });
    await vi.waitFor(() => expect(document.querySelector<HTMLInputElement>('#typography-size')!.value).toBe('18'));
  });

  test('a custom theme shows its own name on the status bar, even one named like a built-in id', async () => {
    const customTheme = {
      version: 1,
      name: 'dark',
      mode: 'dark',
      tokens: { page: '#101010', surface: '#181818', text: '#eeeeee', muted: '#aaaaaa', accent: '#88aaff', border: '#333333', code: '#202020', fontSize: 16, lineHeight: 1.72, measure: 47 },
    };
    await start({ theme: 'light', customTheme } as Partial<AppSettings>);
    expect(document.getElementById('status-theme')!.textContent).toBe('dark');
  });
});
