// What a user does with the window through the X server: closing it with the
// window manager's request, and dragging a file onto it from another program.
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { waitFor } from './webdriver';

/** The program's visible X11 windows, oldest first. */
export function visibleWindows(pid: number): string[] {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean);
}

/**
 * Focuses the program's first window and presses `keys` ("ctrl+s", "F10", "Down") one after another.
 * The keys queue in order: a menu that opens takes the keys after the one that opened it.
 */
export function pressKeys(pid: number, ...keys: string[]): void {
  pressKeysIn(visibleWindows(pid)[0], ...keys);
}

/** Focuses one window (a dialog of the program, say) and presses `keys` in it. */
export function pressKeysIn(windowId: string, ...keys: string[]): void {
  execFileSync('xdotool', ['windowfocus', '--sync', windowId]);
  execFileSync('xdotool', ['key', ...keys]);
}

/** Sends the window manager's close request to one of the program's windows (its first). */
export function closeWindow(pid: number, windowId = visibleWindows(pid)[0]): void {
  if (!windowId) throw new Error('the program shows no window');
  const sent = spawnSync('python3', [join(__dirname, 'close-window.py'), windowId]);
  if (sent.status !== 0) throw new Error(`could not ask the window to close: ${sent.stderr}`);
}

/** What a helper program prints, kept so that a test can wait for a line. */
function printedBy(child: ChildProcess) {
  let printed = '';
  child.stdout!.on('data', (chunk: Buffer) => (printed += chunk.toString()));
  return {
    has: (pattern: RegExp) => pattern.test(printed),
    /** Waits until `pattern` matches what was printed; fails when the program ends first. */
    async waitFor(pattern: RegExp, timeout = 45_000): Promise<RegExpMatchArray> {
      const end = Date.now() + timeout;
      for (;;) {
        const found = printed.match(pattern);
        if (found) return found;
        if (child.exitCode !== null || child.signalCode !== null) throw new Error(`the helper ended before printing ${pattern}`);
        if (Date.now() > end) throw new Error(`the helper did not print ${pattern}`);
        await new Promise((done) => setTimeout(done, 50));
      }
    },
  };
}

const xdotool = (...args: string[]) => spawnSync('xdotool', args);

/** Drags `files` (paths, or web addresses as a browser offers them) from a small source window and drops them at (x, y) of the screen. */
export async function dropFiles(files: string[], x = 400, y = 300): Promise<void> {
  const source = spawn('/usr/bin/python3', [join(__dirname, 'drag-source.py'), ...files], { stdio: ['ignore', 'pipe', 'inherit'] });
  const printed = printedBy(source);
  try {
    const [, startX, startY] = await printed.waitFor(/ready (\d+) (\d+)/);
    // The move past the drag threshold starts the drag.
    xdotool('mousemove', startX, startY, 'mousedown', '1', 'mousemove', '600', '400');
    await printed.waitFor(/started/);
    // Each move over the window is answered by it; the drop waits for its acceptance.
    for (let nudge = 0; !printed.has(/accepted/); nudge += 1) {
      if (nudge === 300) throw new Error('the window never accepted the drop');
      xdotool('mousemove', String(x + (nudge % 2)), String(y));
      await printed.waitFor(/accepted/, 200).catch(() => undefined);
    }
    xdotool('mousemove', String(x), String(y), 'mouseup', '1');
    await printed.waitFor(/finished/);
  } finally {
    source.kill();
  }
}

/** Gives the keyboard focus to another window for a moment and back to the program's window, as switching programs does. */
export async function switchAwayAndBack(pid: number, otherFile: string): Promise<void> {
  const other = spawn('/usr/bin/python3', [join(__dirname, 'drag-source.py'), otherFile], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await printedBy(other).waitFor(/ready/);
    xdotool('windowfocus', '--sync', visibleWindows(other.pid!)[0]);
    xdotool('windowfocus', '--sync', visibleWindows(pid)[0]);
  } finally {
    other.kill();
  }
}

/**
 * The text of the name field in the program's open file chooser, after
 * putting `text` there when given, through the accessibility bus ("" while
 * no chooser shows).
 */
export function chooserField(pid: number, text?: string): string {
  const args = [join(__dirname, 'chooser-field.py'), String(pid), ...(text === undefined ? [] : [text])];
  const read = spawnSync('/usr/bin/python3', args, { encoding: 'utf8' });
  return read.status === 0 ? read.stdout : '';
}

/**
 * Puts `text` in the name field of the program's open file chooser, as an
 * assistive tool does, until the field holds exactly that. Typed keys are not
 * used: the chooser completes folder names as they are typed, and on a loaded
 * machine its completions land among the keys and change the path.
 */
export async function fillChooser(pid: number, text: string): Promise<void> {
  await waitFor(async () => chooserField(pid, text) === text, 15_000).catch(() => {
    throw new Error(`the file chooser's name field never held "${text}"`);
  });
}

/**
 * Presses Return in the file chooser `chooser` until `done` holds: Return may
 * first only close the name completion the chooser offers, and a loaded
 * machine can take seconds to act on it.
 */
export async function confirmInChooser(chooser: string, done: () => boolean): Promise<boolean> {
  for (let press = 0; press < 3 && !done(); press += 1) {
    try {
      pressKeysIn(chooser, 'Return');
    } catch (error) {
      // The chooser closed between the check and the key.
      if (!done()) throw error;
    }
    for (const end = Date.now() + 5_000; !done() && Date.now() < end; ) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return done();
}

/**
 * Answers the desktop's file chooser the program shows beside its window:
 * with a path (a folder ending in "/" keeps the name the chooser suggests)
 * put in the name field, then Return; with null, Escape.
 */
export async function answerFileChooser(pid: number, path: string | null, timeout = 45_000): Promise<void> {
  const end = Date.now() + timeout;
  const wait = async (done: () => boolean, what: string) => {
    while (!done()) {
      if (Date.now() > end) throw new Error(what);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  let chooser = '';
  await wait(() => (chooser = visibleWindows(pid)[1] ?? '') !== '', 'no file chooser appeared');
  const closed = () => !visibleWindows(pid).includes(chooser);
  if (path === null) {
    pressKeysIn(chooser, 'Escape');
  } else {
    let suggested = '';
    if (path.endsWith('/')) await wait(() => (suggested = chooserField(pid)) !== '', 'the file chooser suggested no name');
    await fillChooser(pid, path + suggested);
    await confirmInChooser(chooser, closed);
  }
  await wait(closed, 'the file chooser stayed open');
}

/**
 * Picks `path`, a folder in a folder chooser or a file in an open chooser the
 * program shows beside its window, through the chooser's location field
 * (filled as `fillChooser` does). Return may first only close the name
 * completion or enter a folder, so each attempt fills the field again until
 * the chooser closes.
 */
export async function answerOpenChooser(pid: number, path: string, timeout = 45_000): Promise<void> {
  const end = Date.now() + timeout;
  let chooser = '';
  while ((chooser = visibleWindows(pid)[1] ?? '') === '') {
    if (Date.now() > end) throw new Error('no chooser appeared');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const closed = () => !visibleWindows(pid).includes(chooser);
  for (let attempt = 0; attempt < 5 && !closed(); attempt += 1) {
    // From the home folder: a chooser that starts among recent files takes no location.
    pressKeysIn(chooser, 'alt+Home');
    pressKeysIn(chooser, 'ctrl+l');
    await fillChooser(pid, path);
    await confirmInChooser(chooser, closed);
  }
  if (!closed()) throw new Error('the chooser stayed open');
}

/** Focuses the program's first window and types `text` into it, as the keyboard would. */
export function typeText(pid: number, text: string): void {
  execFileSync('xdotool', ['windowfocus', '--sync', visibleWindows(pid)[0]]);
  execFileSync('xdotool', ['type', '--delay', '20', text]);
}
