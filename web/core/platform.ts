// The platform the page runs on, and how accelerators are labelled there.

export type Platform = 'macos' | 'windows' | 'linux' | 'other';

interface NavigatorLike {
  userAgentData?: { platform?: string } | null;
  platform?: string;
  userAgent?: string;
}

const MACOS = /mac|iphone|ipad|ipod/i;
const WINDOWS = /windows|win32|win64/i;
const LINUX = /linux|x11|cros/i;

/**
 * The platform named by the navigator's client-hint platform, `platform` and
 * user agent, tested together in that order of preference: macOS, Windows,
 * Linux, else "other".
 */
export function detectPlatform(nav: NavigatorLike = globalThis.navigator as NavigatorLike): Platform {
  const text = [nav?.userAgentData?.platform, nav?.platform, nav?.userAgent].filter((part) => typeof part === 'string' && part).join(' ');
  if (MACOS.test(text)) return 'macos';
  if (WINDOWS.test(text)) return 'windows';
  if (LINUX.test(text)) return 'linux';
  return 'other';
}

const MAC_LABELS: Record<string, string> = { CmdOrCtrl: '⌘', Alt: '⌥', Shift: '⇧', Ctrl: '⌃', Escape: 'Esc' };
const OTHER_LABELS: Record<string, string> = { CmdOrCtrl: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Ctrl: 'Ctrl', Escape: 'Esc' };

/** The names keys take outside macOS in a language of its own: "Strg" for Ctrl in German. */
export type KeyNames = Partial<Record<'Ctrl' | 'Shift' | 'Alt' | 'Escape', string>>;

/**
 * The label of an accelerator ("CmdOrCtrl+Shift+L") on `platform`: "⌘⇧L" on
 * macOS, "Ctrl+Shift+L" elsewhere, or with the key `names` given
 * ("Strg+Umschalt+L"). Parts without a label of their own stay as written.
 */
export function formatShortcut(accelerator: string, platform: string = detectPlatform(), names: KeyNames = {}): string {
  const mac = platform === 'macos' || MACOS.test(platform);
  const labels = mac ? MAC_LABELS : { ...OTHER_LABELS, ...names, ...(names.Ctrl ? { CmdOrCtrl: names.Ctrl } : {}) };
  const parts = accelerator
    .split('+')
    .filter((part) => part !== '')
    .map((part) => labels[part] ?? part);
  return parts.join(mac ? '' : '+');
}
