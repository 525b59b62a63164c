// The shell's side of the theme studio: created on the first opening with
// the stored themes, and every change it reports kept in the settings with
// the typography it implies, in one write.
import { TYPOGRAPHY_DEFAULTS, type AppearanceHost, type ThemeStudio, type ThemeStudioChange, type ThemeStudioOptions, type TypographyPanel } from '../../themes';
import { createPanelSlot } from '../panels';
import type { AppSettings } from '../settings/settings-store';

export interface ThemeStudioShell {
  /** The shell's settings, read and replaced at each change. */
  settings(): AppSettings;
  setSettings(settings: AppSettings): void;
  /** Writes settings to storage; rejects when storage refuses, so the studio says so. */
  write(partial: Partial<AppSettings>): Promise<unknown>;
  typography(): TypographyPanel | null;
  showTheme(id: string, customName: string | null): void;
  /** The appearance host `selectBuiltInTheme` clears through; it gets the studio once it exists. */
  appearance: AppearanceHost;
  /** Where exported themes are saved; absent in the browser edition, which downloads them. */
  saveFile?: ThemeStudioOptions['saveFile'];
}

/** Keeps one studio change: settings, typography, the status bar's label, one write, the menu. */
export async function storeThemeChange(shell: ThemeStudioShell, change: ThemeStudioChange): Promise<void> {
  shell.setSettings({ ...shell.settings(), theme: change.themeId, customTheme: change.customTheme, customThemes: change.customThemes });
  const typography = shell.typography();
  if (change.restoreDefaults) typography?.apply({ ...TYPOGRAPHY_DEFAULTS });
  const custom = change.customTheme;
  if (custom && typography) {
    typography.apply({ family: typography.value.family ?? 'sans', size: custom.tokens.fontSize, lineHeight: custom.tokens.lineHeight, width: custom.tokens.measure });
  }
  shell.showTheme(change.themeId, custom?.name ?? null);
  const settings = shell.settings();
  const value = typography?.value ?? settings.typography;
  shell.setSettings({ ...settings, typography: value });
  await shell.write({ theme: change.themeId, customTheme: change.customTheme, customThemes: change.customThemes, typography: value });
  window.dispatchEvent(new Event('brindlemar:menu-state'));
}

/** The opener of the studio: loads its module and creates it once, then reopens the same studio. */
export function themeStudioOpener(shell: ThemeStudioShell): () => Promise<void> {
  const slot = createPanelSlot<ThemeStudio>(async () => {
    const { createThemeStudio } = await import('../../themes/theme-studio');
    const settings = shell.settings();
    const studio = createThemeStudio({
      initialThemeId: settings.theme,
      initialValue: settings.customTheme,
      customThemes: settings.customThemes,
      onChange: (change) => storeThemeChange(shell, change),
      saveFile: shell.saveFile,
    });
    shell.appearance.studio = studio;
    return studio;
  });
  return async () => (await slot.get()).open();
}
