// Gives each test file an X display and a D-Bus session bus of its own, so
// that files can run side by side: a test owns its display's focus and
// pointer, and the program, a single instance on the session bus, would hand
// a launch over to the program of another file on the same bus. The
// variables are set before the test file is loaded; the programs it starts,
// xdotool and the helper scripts all inherit them.
import { spawn, type ChildProcess } from 'node:child_process';
import type { Readable } from 'node:stream';
import { afterAll } from 'vitest';

/** The first line `stream` prints, or an error naming `what` when it ends first. */
function firstLine(stream: Readable, what: string): Promise<string> {
  return new Promise((done, fail) => {
    let printed = '';
    const onData = (chunk: Buffer) => {
      printed += chunk.toString();
      const end = printed.indexOf('\n');
      if (end < 0) return;
      stream.off('data', onData);
      done(printed.slice(0, end).trim());
    };
    stream.on('data', onData);
    stream.once('end', () => fail(new Error(`${what} did not start`)));
  });
}

/** Ends `child` and waits until it has gone. */
function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once('exit', () => done());
    child.kill();
  });
}

// The server picks a free display number and writes it on descriptor 3 once it takes connections.
const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
let bus: ChildProcess | undefined;
// Neither may outlive the worker, whatever ends it.
process.once('exit', () => {
  server.kill();
  bus?.kill();
});
process.env.DISPLAY = `:${await firstLine(server.stdio[3] as Readable, 'Xvfb')}`;
// Nothing of the display the suite was started under may reach the program.
delete process.env.WAYLAND_DISPLAY;
delete process.env.XAUTHORITY;
// Started on the new display: the accessibility bus it starts on demand marks that display as its own.
bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
process.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.stdout!, 'dbus-daemon');

afterAll(async () => {
  await stop(bus!);
  await stop(server);
});
