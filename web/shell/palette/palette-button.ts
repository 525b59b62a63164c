// The title bar's Commands button: the platform label of its shortcut, a
// tooltip naming it, and a click that opens the palette.
import { bindAttribute } from '../../i18n';
import { formatShortcut } from '../../core/platform';

export function installPaletteButton(button: HTMLElement | null, palette: { open(): void }, platform?: string): void {
  if (!button) return;
  const shortcut = formatShortcut('CmdOrCtrl+K', platform);
  const keys = document.createElement('kbd');
  keys.textContent = shortcut;
  button.append(keys);
  bindAttribute(button, 'title', 'shortcut.commands', { shortcut });
  button.addEventListener('click', () => palette.open());
}
