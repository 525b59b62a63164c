// A user writing with real keys in the desktop window: keys that move the
// caret right after the click that starts editing, typing on after a switch
// between the source view and the visual view, and typing at once while the
// switch runs. Each test reads the file.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { editorSnapshot, waitForCaretIn } from './caret';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

async function openNote(text: string): Promise<{ file: string; page: DesktopSession }> {
  const home = freshHome();
  const file = join(home, 'note.md');
  writeFileSync(file, text);
  session = await launchDesktop({ home, args: [file] });
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector("#editor .brin-reader p")'), 90_000);
  return { file, page: session };
}

const editorHolds = (page: DesktopSession, text: string) =>
  waitFor(() => page.execute<boolean>('return document.querySelector("#editor .ProseMirror")?.textContent.includes(arguments[0])', [text]), 60_000, () => editorSnapshot(page));

async function saveAndRead(page: DesktopSession, file: string, before: string): Promise<string> {
  xdotool('key', 'ctrl+s');
  await waitFor(async () => readFileSync(file, 'utf8') !== before, 120_000);
  await waitFor(() => page.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  return readFileSync(file, 'utf8');
}

test('End and Home pressed right after the click that starts editing move the caret before the words typed', async () => {
  // A long note keeps the editor busy taking over from the reader while the keys arrive.
  const sections = Array.from({ length: 400 }, (_, index) => `## Part ${index + 1}\n\nWords of part ${index + 1}.\n`).join('\n');
  const text = `# Plan\n\nStart here and go on.\n\n${sections}`;
  const { file, page } = await openNote(text);
  const point = await screenPointIn(page, '#editor .brin-reader p', 'here', 2);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  xdotool('key', 'End');
  xdotool('type', '--delay', '30', ' Then more.');
  xdotool('key', 'Home');
  xdotool('type', '--delay', '30', 'So: ');
  await editorHolds(page, 'So: Start here and go on. Then more.');
  expect(await saveAndRead(page, file, text)).toBe(text.replace('Start here and go on.', 'So: Start here and go on. Then more.'));
}, 300_000);

test('typing goes on at the same place after switching from the source view back to the visual view', async () => {
  const text = '# Plan\n\nFirst **line** here.\n\nLast line.\n';
  const { file, page } = await openNote(text);
  const point = await screenPointIn(page, '#editor .brin-reader p', 'here', 0);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitForCaretIn(page, 'First line here.');
  xdotool('key', 'ctrl+slash');
  await waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#source-editor .cm-content") != null'), 60_000);
  xdotool('key', 'ctrl+Home', 'Down', 'Down', 'End');
  xdotool('type', '--delay', '30', ' Source words.');
  await waitFor(() => page.execute<boolean>('return document.querySelector("#source-editor .cm-content")?.textContent.includes("Source words.")'), 60_000);
  xdotool('key', 'ctrl+slash');
  // The visual view shows with the caret where the source caret was.
  await waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 60_000);
  xdotool('type', '--delay', '30', ' Visual words.');
  await editorHolds(page, 'Source words. Visual words.');
  expect(await saveAndRead(page, file, text)).toBe('# Plan\n\nFirst **line** here. Source words. Visual words.\n\nLast line.\n');
}, 300_000);

// A long note keeps each switch between the views busy while the keys arrive.
const longNote = () => {
  const sections = Array.from({ length: 1500 }, (_, index) => `## Part ${index + 1}\n\nWords of part ${index + 1}, with *some* **marks**.\n`).join('\n');
  return `# Plan\n\nStart here and go on.\n\n${sections}`;
};

const visualFocused = (page: DesktopSession) =>
  waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
const sourceFocused = (page: DesktopSession) =>
  waitFor(() => page.execute<boolean>('return document.activeElement?.closest("#source-editor .cm-content") != null'), 90_000);

async function startEditing(text: string): Promise<{ file: string; page: DesktopSession }> {
  const opened = await openNote(text);
  const point = await screenPointIn(opened.page, '#editor .brin-reader p', 'here', 0);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await visualFocused(opened.page);
  return opened;
}

test.each([
  // From the reader the editor is made first; the source caret starts at the top.
  { from: 'the reader', click: false, expected: (text: string) => `Lead: ${text}` },
  // From the visual editor the source caret is where the visual one was: before "here", where the click put it.
  { from: 'the visual editor', click: true, expected: (text: string) => text.replace('Start here', 'Start Lead: here') },
])('keys typed at once after switching from $from to the source view reach it', async ({ click, expected }) => {
  const text = longNote();
  const { file, page } = click ? await startEditing(text) : await openNote(text);
  if (!click) {
    // Commands given during start-up wait for its end: the switch starts once it is over.
    await waitForStart(page);
    xdotool('windowfocus', '--sync', xdotool('search', '--onlyvisible', '--pid', String(page.programPid())).trim().split('\n')[0]!);
  }
  xdotool('key', 'ctrl+slash');
  xdotool('type', '--delay', '30', 'Lead: ');
  xdotool('key', 'ctrl+s');
  await sourceFocused(page);
  expect(await saveAndRead(page, file, text)).toBe(expected(text));
}, 300_000);

test('keys typed at once after switching back to the visual view land where the source caret was, in order', async () => {
  const text = longNote();
  const { file, page } = await startEditing(text);
  xdotool('key', 'ctrl+slash');
  await sourceFocused(page);
  xdotool('key', 'ctrl+Home', 'Down', 'Down', 'End');
  await waitFor(
    () => page.execute<boolean>('const at = getSelection(); return at?.focusNode?.textContent === "Start here and go on." && at.focusOffset === at.focusNode.textContent.length'),
    60_000,
  );
  xdotool('key', 'ctrl+slash');
  xdotool('type', '--delay', '30', ' Then morw');
  xdotool('key', 'BackSpace');
  xdotool('type', '--delay', '30', 'e.');
  xdotool('key', 'Return');
  xdotool('type', '--delay', '30', 'New line.');
  xdotool('key', 'ctrl+s');
  await visualFocused(page);
  expect(await saveAndRead(page, file, text)).toBe(text.replace('Start here and go on.', 'Start here and go on. Then more.\n\nNew line.'));
  // Keys after the switch act as before.
  xdotool('type', '--delay', '30', ' Last.');
  await editorHolds(page, 'New line. Last.');
}, 300_000);

test('in a file with CR LF line breaks typing keeps its place across both switches of view, and every other byte stays', async () => {
  const text = '# Plan\r\n\r\nFirst line.\r\n\r\nSecond line here.\r\n\r\nLast line.\r\n';
  const { file, page } = await openNote(text);
  const point = await screenPointIn(page, '#editor .brin-reader p', 'Last', 0);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitForCaretIn(page, 'Last line.');
  // The source caret goes to the start of the block the visual caret was in.
  xdotool('key', 'ctrl+slash');
  await sourceFocused(page);
  xdotool('type', '--delay', '30', 'New. ');
  xdotool('key', 'End');
  xdotool('type', '--delay', '30', ' Source.');
  await waitFor(() => page.execute<boolean>('return document.querySelector("#source-editor .cm-content")?.textContent.includes("New. Last line. Source.")'), 60_000);
  xdotool('key', 'ctrl+slash');
  await visualFocused(page);
  xdotool('type', '--delay', '30', ' Visual.');
  await editorHolds(page, 'New. Last line. Source. Visual.');
  expect(await saveAndRead(page, file, text)).toBe(text.replace('Last line.', 'New. Last line. Source. Visual.'));
}, 300_000);
