// Runs a command palette entry from the keyboard, as a user would: Ctrl+K,
// the entry's name, Return (the list follows the field as it is typed, so
// its first entry is the best match once the field holds the name).
import { waitFor, type DesktopSession } from './webdriver';
import { pressKeys, typeText } from './x11-input';

export async function runFromPalette(session: DesktopSession, name: string): Promise<void> {
  const pid = session.programPid();
  pressKeys(pid, 'ctrl+k');
  await waitFor(() => session.execute<boolean>('return document.activeElement?.id === "command-input"'));
  // A loaded X server now and then drops a typed key: the field is emptied
  // and typed again until it holds the name.
  for (let attempt = 1; ; attempt += 1) {
    typeText(pid, name);
    const typed = await waitFor(() => session.execute<boolean>('return document.getElementById("command-input")?.value === arguments[0]', [name]), 10_000).catch(() => false);
    if (typed) break;
    if (attempt === 3) throw new Error(`the command palette never held "${name}"`);
    pressKeys(pid, 'ctrl+a', 'BackSpace');
  }
  pressKeys(pid, 'Return');
}
