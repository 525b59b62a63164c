// Publishing from the real program with a stand-in `pandoc` 3 on its PATH:
// the panel opens from Tools, finds the system engine, exports Word to the
// file chosen in the desktop's save dialog, cancels a slow export when the
// panel closes, and writes a static site into a new folder.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { descendantProcesses, freshHome, keepScreenshot, launchDesktop, processName, waitFor, waitForStart, type DesktopSession } from './webdriver';
import { runFromPalette } from './palette';
import { answerFileChooser, answerOpenChooser, chooserField, confirmInChooser, fillChooser, pressKeysIn, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/**
 * A folder holding a `pandoc` that reports version 3 and writes a fixed text
 * to its --output; while the file `slow` exists in `home` it first sleeps, as
 * a long export would.
 */
function pandocOnPath(home: string): string {
  const folder = mkdtempSync(join(tmpdir(), 'brin-pandoc-'));
  const script = join(folder, 'pandoc');
  writeFileSync(
    script,
    `#!/bin/sh
[ "$1" = --version ] && echo 'pandoc 3.1.9' && exit 0
out=''
previous=''
for argument in "$@"; do
  [ "$previous" = --output ] && out="$argument"
  previous="$argument"
done
[ -e ${JSON.stringify(join(home, 'slow'))} ] && sleep 60
printf 'exported by the stand-in\\n' > "$out"
`,
  );
  chmodSync(script, 0o755);
  return folder;
}

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const status = () => text('.publishing-status');
const fakeExports = () => descendantProcesses(session!.programPid()).filter((pid) => processName(pid) === 'pandoc');

const windowName = (id: string) => execFileSync('xdotool', ['getwindowname', id]).toString().trim();

/**
 * Chooses an existing file in the save dialog: the folder goes in front of
 * the suggested name, Return (again while it only closes the name
 * completion) asks to save, and the question that follows is answered with
 * Replace.
 */
async function replaceInChooser(folder: string) {
  const pid = session!.programPid();
  const chooser = await waitFor(async () => visibleWindows(pid)[1]);
  const suggested = await waitFor(async () => chooserField(pid));
  await fillChooser(pid, `${folder}/${suggested}`);
  // The question is untitled; the completion list is a window named after the program.
  const [main] = visibleWindows(pid);
  const question = () => visibleWindows(pid).find((id) => id !== main && id !== chooser && windowName(id) === '');
  if (!(await confirmInChooser(chooser, () => question() !== undefined))) throw new Error('the save dialog asked nothing about the existing file');
  pressKeysIn(question()!, 'alt+r');
  await waitFor(async () => visibleWindows(pid).length === 1);
}

async function openPublishing() {
  // Tools ▸ Publish and Export… through the command palette, which finds the item by its name
  // (the Tools menu's other items come and go as their panels are added).
  await runFromPalette(session!, 'Publish and export');
  await waitFor(() => session!.execute<boolean>('return !!document.getElementById("publishing-panel")'));
}

test('Word through the system engine, a slow export cancelled by closing, and a site folder', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  mkdirSync(join(home, 'img'));
  writeFileSync(join(home, 'img', 'logo.png'), Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64'));
  writeFileSync(file, '# Notes\n\nText.\n\n![Logo](img/logo.png)\n');
  session = await launchDesktop({ home, args: [file], cwd: home, env: { PATH: `${pandocOnPath(home)}:${process.env.PATH}` } });
  await waitFor(async () => (await text('#editor')).includes('Text.'));
  await waitForStart(session);

  await openPublishing();
  await session.click('[data-target="docx"]');
  await waitFor(async () => (await text('.publishing-engine-source')) === 'System · ready');
  await keepScreenshot(session, 'publishing-word');
  // An empty folder for the exports: the chooser completes names from the folder it is typed into.
  const exports = join(home, 'exports');
  mkdirSync(exports);
  const output = join(exports, 'notes.docx');
  await session.click('.publishing-final');
  await answerFileChooser(session.programPid(), `${exports}/`);
  await waitFor(async () => (await status()) === 'DOCX saved.');
  expect(readFileSync(output, 'utf8')).toBe('exported by the stand-in\n');

  writeFileSync(output, 'the earlier file\n');
  writeFileSync(join(home, 'slow'), '');
  await session.click('.publishing-final');
  await replaceInChooser(exports);
  await waitFor(async () => fakeExports().length > 0);
  expect(await text('.publishing-final')).toBe('Cancel export');
  await session.click('.publishing-close');
  await waitFor(async () => fakeExports().length === 0);
  expect(readFileSync(output, 'utf8')).toBe('the earlier file\n');

  await openPublishing();
  await session.click('[data-target="site"]');
  await session.click('.publishing-final');
  await answerOpenChooser(session.programPid(), home);
  await waitFor(async () => (await status()) === 'Static site saved.');
  await keepScreenshot(session, 'publishing-site');
  const umask = Number.parseInt(execFileSync('sh', ['-c', 'umask']).toString().trim(), 8);
  for (const name of ['notes.html', 'img/logo.png']) {
    expect(statSync(join(home, 'notes-site', name)).mode & 0o777, name).toBe(0o666 & ~umask);
  }
  expect(() => statSync(join(home, 'notes-site', 'index.html'))).toThrow();
});
