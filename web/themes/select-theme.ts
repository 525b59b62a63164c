// Choosing the built-in theme shown, and restoring the stored appearance
// at start-up. The application shell hands in its settings, status bar
// and dialogs, so this module owns no state of its own.

import type { ThemeFile } from './theme-file';
import type { TypographyPanel } from './typography-panel';

/** The part of the application shell that appearance changes touch. */
export interface AppearanceHost {
  /** The in-memory settings; updated here before they are written. */
  settings: { theme?: string; customTheme?: unknown; typography?: unknown };
  /** Writes a partial settings object to storage; says so itself when that fails, and never rejects. */
  saveSettings(partial: Record<string, unknown>): Promise<unknown>;
  /** Shows the theme: the built-in theme's id and, over it, the custom theme's name or null. */
  showTheme?(id: string, customName: string | null): void;
  typography?: TypographyPanel;
  /** The theme studio, once it exists: clearing goes through it. */
  studio?: { clear(): void } | null;
}

async function clearActiveCustomTheme(host: AppearanceHost): Promise<void> {
  if (host.studio) host.studio.clear();
  else (await import('./apply-theme')).clearCustomTheme();
  host.settings.customTheme = null;
  await host.saveSettings({ customTheme: null });
  if (host.typography) host.typography.apply(host.typography.value);
}

/** Makes the built-in theme `id` the shown one. */
export async function selectBuiltInTheme(id: string, host: AppearanceHost, options: { preserveCustom?: boolean } = {}): Promise<void> {
  const customActive = host.settings.customTheme != null || document.body.dataset.customTheme === 'true';
  if (!options.preserveCustom && customActive) await clearActiveCustomTheme(host);
  document.body.dataset.theme = id;
  host.settings.theme = id;
  host.showTheme?.(id, null);
  void host.saveSettings({ theme: id });
  window.dispatchEvent(new Event('brindlemar:menu-state'));
}

/**
 * Start-up: the stored built-in theme, then a stored custom theme over it.
 * A stored custom theme that no longer validates is dropped silently.
 */
export async function restoreAppearance(host: AppearanceHost): Promise<ThemeFile | null> {
  await selectBuiltInTheme(host.settings.theme ?? 'light', host, { preserveCustom: true });
  if (host.settings.customTheme == null) return null;
  const { applyCustomTheme } = await import('./apply-theme');
  try {
    const theme = applyCustomTheme(host.settings.customTheme);
    host.settings.customTheme = theme;
    host.showTheme?.(host.settings.theme ?? 'light', theme.name);
    return theme;
  } catch {
    // A theme file this version no longer accepts: the built-in theme stays.
    host.settings.customTheme = null;
    await host.saveSettings({ customTheme: null });
    return null;
  }
}
