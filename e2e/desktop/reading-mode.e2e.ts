// Reading mode in the desktop window, switched on in the status bar, holds
// for every note opened until it is switched off: from the sidebar and by a
// wiki link to a heading, each shows the reader's rendering, locked, never
// the editor's locked view.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, openFromSidebar, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/** What the document area shows: the locked reader and its text, or the editor. */
const shown = () =>
  session!.execute<{ reader: boolean; locked: boolean; editor: boolean; reading: boolean; label: string; text: string }>(`return {
    reader: document.querySelector('#editor .brin-reader') !== null,
    locked: document.getElementById('editor').classList.contains('brin-reader-locked'),
    editor: document.querySelector('#editor .ProseMirror:not(.brin-reader)') !== null,
    reading: document.body.classList.contains('reading-mode'),
    label: document.getElementById('status-mode').textContent.trim(),
    text: document.getElementById('editor').textContent,
  }`);

test('reading mode switched on in the status bar applies to the notes opened after it, from the sidebar and by a link to a heading', async () => {
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'first.md'), '# First\n\nSee [[second#Part two]] for more.\n');
  writeFileSync(join(folder, 'second.md'), `# Second\n\n${'Filler line.\n\n'.repeat(60)}## Part two\n\nThe end of [[first]].\n`);
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home });
  const open = (name: string) => openFromSidebar(session!, join(folder, name));
  await open('first.md');
  await waitFor(async () => (await shown()).text.includes('for more.'), 90_000);
  // Editing first, then reading.
  await session.click('#editor .brin-reader p');
  await waitFor(async () => (await shown()).editor, 90_000);
  await session.click('#status-mode');
  await waitFor(async () => (await shown()).reader, 60_000);
  const reading = await shown();
  expect([reading.reading, reading.locked, reading.editor]).toEqual([true, true, false]);

  await open('second.md');
  await waitFor(async () => (await shown()).text.includes('The end of'), 60_000);
  const second = await shown();
  expect([second.reading, second.reader, second.locked, second.editor, second.label]).toEqual([true, true, true, false, reading.label]);

  // A link to a heading: the note opens there, still in the reader.
  await open('first.md');
  await waitFor(async () => (await shown()).text.includes('for more.'), 60_000);
  await session.click('#editor .brin-reader a');
  await waitFor(async () => (await shown()).text.includes('The end of'), 60_000);
  await waitFor(() => session!.execute<boolean>('const top = document.querySelector("#editor .brin-reader h2")?.getBoundingClientRect().top; return top !== undefined && top < innerHeight && top >= 0'), 60_000);
  const linked = await shown();
  expect([linked.reading, linked.reader, linked.locked, linked.editor]).toEqual([true, true, true, false]);
  await keepScreenshot(session, 'reading-mode-linked');

  // One click switches it off.
  await session.click('#status-mode');
  await waitFor(async () => !(await shown()).reading, 60_000);
  expect((await shown()).locked).toBe(false);
}, 300_000);

test('in reading mode a note opened from the sidebar after another was read to its end opens at its top', async () => {
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'long.md'), `# Long\n\n${'A line to read.\n\n'.repeat(120)}The end of long.\n`);
  writeFileSync(join(folder, 'next.md'), `# Next\n\n${'Another line.\n\n'.repeat(120)}The end of next.\n`);
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home });
  const open = (name: string) => openFromSidebar(session!, join(folder, name));
  const scrolled = () => session!.execute<number>('return document.getElementById("editor-wrap").scrollTop');
  await open('long.md');
  await waitFor(async () => (await shown()).text.includes('The end of long.'), 90_000);
  await session.click('#status-mode');
  await waitFor(async () => (await shown()).reading, 60_000);
  await session.execute('const area = document.getElementById("editor-wrap"); area.scrollTop = area.scrollHeight');
  await waitFor(async () => (await scrolled()) > 1000);

  await open('next.md');
  await waitFor(async () => (await shown()).text.includes('The end of next.'), 60_000);
  const next = await shown();
  expect([next.reading, next.reader, next.locked]).toEqual([true, true, true]);
  expect(await scrolled()).toBe(0);
  expect(await session.execute<number>('return document.querySelector("#editor .brin-reader h1").getBoundingClientRect().top')).toBeGreaterThan(0);
}, 300_000);
