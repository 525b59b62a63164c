// The title bar's Commands button: the platform label of its shortcut, a
// tooltip naming it, and a click that opens the palette.
import { bindAttribute, onLanguageChange, shortcutLabel } from '../../i18n';

export function installPaletteButton(button: HTMLElement | null, palette: { open(): void }, platform?: string): void {
  if (!button) return;
  const shortcut = () => shortcutLabel('CmdOrCtrl+K', platform);
  const keys = document.createElement('kbd');
  keys.textContent = shortcut();
  onLanguageChange(() => (keys.textContent = shortcut()));
  button.append(keys);
  bindAttribute(button, 'title', 'shortcut.commands', () => ({ shortcut: shortcut() }));
  button.addEventListener('click', () => palette.open());
}
