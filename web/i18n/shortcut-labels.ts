// Accelerator labels in the interface language: keys take the names printed
// on that language's keyboards ("Strg+Umschalt+L" in German); macOS keeps its symbols.
import { formatShortcut } from '../core/platform';
import { lookupMessage } from './runtime';

/** The label of `accelerator` ("CmdOrCtrl+Shift+L") on `platform`, with the interface language's key names. */
export function shortcutLabel(accelerator: string, platform?: string): string {
  return formatShortcut(accelerator, platform, {
    Ctrl: lookupMessage('key.ctrl'),
    Shift: lookupMessage('key.shift'),
    Alt: lookupMessage('key.alt'),
    Escape: lookupMessage('key.escape'),
  });
}
