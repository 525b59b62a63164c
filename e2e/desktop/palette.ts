// Typing into the page's fields with the X keyboard, and running a command
// palette entry with it, as a user would: Ctrl+K, the entry's name, Return
// (the list follows the field as it is typed, so its first entry is the best
// match once the field holds the name).
import { waitFor, type DesktopSession } from './webdriver';
import { pressKeys, typeText } from './x11-input';

/**
 * Types `text` into the focused field `selector` until it holds exactly that:
 * a loaded X server now and then drops a typed key, so the field is emptied
 * and typed again.
 */
export async function typeIntoField(session: DesktopSession, selector: string, text: string): Promise<void> {
  const pid = session.programPid();
  for (let attempt = 1; ; attempt += 1) {
    typeText(pid, text);
    const typed = await waitFor(() => session.execute<boolean>('return document.querySelector(arguments[0])?.value === arguments[1]', [selector, text]), 10_000).catch(() => false);
    if (typed) return;
    if (attempt === 3) throw new Error(`${selector} never held "${text}"`);
    pressKeys(pid, 'ctrl+a', 'BackSpace');
  }
}

export async function runFromPalette(session: DesktopSession, name: string): Promise<void> {
  const pid = session.programPid();
  pressKeys(pid, 'ctrl+k');
  await waitFor(() => session.execute<boolean>('return document.activeElement?.id === "command-input"'));
  await typeIntoField(session, '#command-input', name);
  pressKeys(pid, 'Return');
}
