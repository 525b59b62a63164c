// What a user does with the window through the X server: closing it with the
// window manager's request, and dragging a file onto it from another program.
import { spawn, spawnSync } from 'node:child_process';
import { join } from 'node:path';

/** The program's visible X11 windows, oldest first. */
export function visibleWindows(pid: number): string[] {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean);
}

/** Sends the window manager's close request to one of the program's windows (its first). */
export function closeWindow(pid: number, windowId = visibleWindows(pid)[0]): void {
  if (!windowId) throw new Error('the program shows no window');
  const sent = spawnSync('python3', [join(__dirname, 'close-window.py'), windowId]);
  if (sent.status !== 0) throw new Error(`could not ask the window to close: ${sent.stderr}`);
}

/** Drags `files` from a small source window and drops them at (x, y) of the screen. */
export async function dropFiles(files: string[], x = 400, y = 300): Promise<void> {
  const source = spawn('/usr/bin/python3', [join(__dirname, 'drag-source.py'), ...files], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const start = await new Promise<string[]>((done, fail) => {
      source.stdout.on('data', (chunk: Buffer) => {
        const line = chunk.toString().match(/ready (\d+) (\d+)/);
        if (line) done([line[1], line[2]]);
      });
      source.on('exit', () => fail(new Error('the drag source ended before it was shown')));
    });
    spawnSync('xdotool', ['mousemove', ...start, 'mousedown', '1', 'sleep', '0.3', 'mousemove', '600', '400', 'sleep', '0.3',
      'mousemove', String(x), String(y), 'sleep', '0.5', 'mouseup', '1']);
  } finally {
    // Give the drop a moment to be delivered before the source disappears.
    await new Promise((done) => setTimeout(done, 500));
    source.kill();
  }
}

/** Gives the keyboard focus to another window for a moment and back to the program's window, as switching programs does. */
export async function switchAwayAndBack(pid: number, otherFile: string): Promise<void> {
  const other = spawn('/usr/bin/python3', [join(__dirname, 'drag-source.py'), otherFile], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise<void>((done, fail) => {
      other.stdout.on('data', (chunk: Buffer) => chunk.toString().includes('ready') && done());
      other.on('exit', () => fail(new Error('the other window ended before it was shown')));
    });
    const otherId = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(other.pid)], { encoding: 'utf8' }).stdout.trim().split('\n')[0];
    const ownId = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).stdout.trim().split('\n')[0];
    spawnSync('xdotool', ['windowfocus', '--sync', otherId]);
    spawnSync('xdotool', ['windowfocus', '--sync', ownId]);
  } finally {
    other.kill();
  }
}
