// A wiki link clicked with the real pointer in the desktop window opens the
// note it names inside the program, at the heading it names.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, launchDesktop, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

/** Whether the document's second-level heading `name` lies wholly inside the window. */
const headingInView = (session: DesktopSession, name: string) =>
  session.execute<boolean>(`const heading = [...document.querySelectorAll('#editor h2')].find((element) => element.textContent === ${JSON.stringify(name)});
    const box = heading?.getBoundingClientRect();
    return !!box && box.top >= 0 && box.bottom <= window.innerHeight;`);

test('a wiki link clicked in the reading view opens the linked note at its heading', async () => {
  const home = freshHome();
  const homeNote = join(home, 'Home.md');
  writeFileSync(homeNote, '# Home\n\nSee [[Target note#Second part|the target]] next.\n');
  writeFileSync(join(home, 'Target note.md'), `# Target\n\n${'filler\n\n'.repeat(80)}## Second part\n\nArrived.\n`);
  session = await launchDesktop({ home, args: [homeNote] });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .brin-reader a.wikilink")?.textContent === "the target"'), 90_000);
  // In reading mode the reader stays the page's view, and a press on a link is not the start of an edit.
  xdotool('key', 'ctrl+alt+r');
  await waitFor(() => session!.execute<boolean>('return document.body.classList.contains("reading-mode") && document.querySelector("#editor .brin-reader a.wikilink") != null'), 60_000);
  const point = await screenPointIn(session, '#editor .brin-reader a.wikilink', 'target', 2);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');

  await waitFor(async () => (await session!.execute<string>('return document.getElementById("title-name").textContent')) === 'Target note.md', 90_000);
  // The note shows at the heading the link names, far down the page.
  await waitFor(() => headingInView(session!, 'Second part'), 60_000);
  await keepScreenshot(session, 'wiki-link-opened');
  expect(await session.execute<string>('return location.protocol')).not.toBe('file:');
  expect(await session.execute<boolean>('return document.body.classList.contains("source-mode")')).toBe(false);
}, 300_000);

test('in the editing view a plain click puts the caret in a wiki link; Ctrl+click opens its note, or says no note has its name', async () => {
  const home = freshHome();
  const homeNote = join(home, 'Home.md');
  const text = '# Home\n\nSee [[Nowhere]] or [[Target note#Second part|the target]] next.\n';
  writeFileSync(homeNote, text);
  writeFileSync(join(home, 'Target note.md'), `# Target\n\n${'filler\n\n'.repeat(80)}## Second part\n\nArrived.\n`);
  session = await launchDesktop({ home, args: [homeNote] });
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent.endsWith(" next.")'), 90_000);
  // A click on the words after the links starts editing.
  const start = await screenPointIn(session, '#editor .brin-reader p', 'next.', 2);
  xdotool('mousemove', String(start.x), String(start.y), 'click', '1');
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
  await waitFor(() => session!.execute<boolean>('return document.querySelectorAll("#editor .ProseMirror .wikilink").length === 2'), 60_000);
  const inLink = () => session!.execute<string | null>('return document.getSelection()?.anchorNode?.parentElement?.closest(".wikilink")?.getAttribute("data-wikilink-target") ?? null');
  // Its tooltip says how to open it.
  expect(await session.execute<string>('return document.querySelector("#editor .ProseMirror .wikilink[data-wikilink-target=Nowhere]").title')).toBe('Ctrl+click to open Nowhere');

  const nowhere = await screenPointIn(session, '#editor .ProseMirror .wikilink', 'Nowhere', 3);
  xdotool('mousemove', String(nowhere.x), String(nowhere.y), 'click', '1');
  await waitFor(async () => (await inLink()) === 'Nowhere', 60_000);
  expect(await session.execute<string>('return document.getElementById("title-name").textContent')).toBe('Home.md');
  xdotool('keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl');
  await waitFor(async () => (await session!.execute<string>('return document.getElementById("status-flash")?.textContent')) === 'No note named Nowhere', 60_000);

  const target = await screenPointIn(session, '#editor .ProseMirror .wikilink', 'the target', 2);
  xdotool('mousemove', String(target.x), String(target.y), 'keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl');
  await waitFor(async () => (await session!.execute<string>('return document.getElementById("title-name").textContent')) === 'Target note.md', 90_000);
  await waitFor(() => headingInView(session!, 'Second part'), 60_000);
  await keepScreenshot(session, 'wiki-link-opened-from-editor');
  expect(await session.execute<boolean>('return document.body.classList.contains("source-mode")')).toBe(false);
  // The clicks opened or placed the caret; nothing was edited.
  expect(readFileSync(homeNote, 'utf8')).toBe(text);
}, 300_000);
