// The first edit in the desktop window with real X11 input: a click in the
// reader and keys typed at once, while the editor is still loading, end up
// in the element that was clicked, and a Ctrl+S typed right after them saves
// them all.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { launch, launchWith, longDocument, savedText, screenPointOf, session, xdotool } from './handover-fixture';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, rememberLastFolder, waitFor } from './webdriver';

test.each([
  ['a list item', 'li', 'item 1 two', 2, '- itZem 1 two'],
  ['a table cell', 'td', 'cell 1', 2, '| ceZll 1 | other |'],
  ['a heading', 'h2', 'Section 1', 2, '## SeZction 1'],
  ['a footnote in the list at the end', '.footnotes p', 'The footnote', 2, '[^1]: ThZe footnote text.'],
])('a click on %s types into it', async (_name, selector, word, at, expected) => {
  const text = `${longDocument(4_000)}\nA claim[^1].\n\n[^1]: The footnote text.\n`;
  const file = await launchWith(text);
  const point = await screenPointOf(`#editor .brin-reader ${selector}`, word, at);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1', 'sleep', '0.2', 'type', 'Z');
  xdotool('key', 'ctrl+s');
  const saved = await savedText(file, text);
  expect(saved).toContain(expected);
  expect(saved.replace('Z', '')).toBe(text);
}, 200_000);

test('in the active editor, clicks far down a long document type into the list item, table cell, code and heading clicked', async () => {
  const text = longDocument(100_000);
  const file = await launchWith(text);
  const first = await screenPointOf('#editor .brin-reader p', 'First paragraph', 2);
  xdotool('mousemove', String(first.x), String(first.y), 'click', '1');
  await waitFor(() => session().execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
  const targets = [
    ['li', 'item 150 two', 2],
    ['td', 'cell 160', 2],
    ['pre, .cm-content', '170', 1],
    ['h2', 'Section 140', 2],
  ] as const;
  for (const [selector, word, at] of targets) {
    // Scrolled near, the block gets its full view: the second look finds the text where it is drawn.
    await screenPointOf(`#editor .ProseMirror ${selector}`, word, at);
    const point = await screenPointOf(`#editor .ProseMirror ${selector}`, word, at);
    // The key follows once the press has put the caret in the block: a page busy drawing may take the key in before the press.
    xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
    const inBlock = 'return document.getSelection()?.anchorNode?.parentElement?.closest("#editor .ProseMirror > *")?.textContent.includes(arguments[0])';
    await waitFor(() => session().execute<boolean>(inBlock, [word]));
    xdotool('type', 'Z');
    await waitFor(() => session().execute<boolean>(inBlock, [`${word.slice(0, at)}Z${word.slice(at)}`]));
  }
  await keepScreenshot(session(), 'long-document-far-clicks');
  xdotool('key', 'ctrl+s');
  const saved = await savedText(file, text);
  expect(saved).toBe(
    text.replace('- item 150 two', '- itZem 150 two').replace('| cell 160 |', '| ceZll 160 |').replace('const n = 170;', 'const n = 1Z70;').replace('## Section 140\n', '## SeZction 140\n'),
  );
}, 420_000);

test('in the active editor on a busy page, keys typed at once after a click, and after Ctrl+/ back to the visual view, go where they were typed', async () => {
  const text = longDocument(4_000);
  const file = await launchWith(text);
  const first = await screenPointOf('#editor .brin-reader p', 'First paragraph', 2);
  xdotool('mousemove', String(first.x), String(first.y), 'click', '1');
  await waitFor(() => session().execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
  // The page is kept busy while the press and the keys come: WebKit queues
  // them apart: a move still unanswered holds the press back, not the keys.
  const busyPage = () => session().execute('setTimeout(() => { const end = performance.now() + 800; while (performance.now() < end); }, 0)');
  for (const [selector, word, at] of [
    ['p', 'Second paragraph', 3],
    ['h2', 'Section 1', 2],
  ] as const) {
    const point = await screenPointOf(`#editor .ProseMirror ${selector}`, word, at);
    await busyPage();
    xdotool('mousemove', String(point.x + 5), String(point.y), 'sleep', '0.1', 'mousemove', String(point.x), String(point.y), 'click', '1', 'type', 'Z');
    await waitFor(() => session().execute<boolean>('return document.querySelector("#editor .ProseMirror").textContent.includes(arguments[0])', [`${word.slice(0, at)}Z${word.slice(at)}`]), 60_000);
  }
  // To the source view and back: the key typed as the visual view is built goes to the caret in that heading.
  xdotool('key', 'ctrl+slash');
  await waitFor(() => session().execute<boolean>('return document.activeElement?.closest("#source-editor .cm-editor") != null'), 60_000);
  await busyPage();
  xdotool('key', 'ctrl+slash', 'type', 'Y');
  await waitFor(() => session().execute<boolean>('return document.querySelector("#editor .ProseMirror h2:nth-of-type(2)")?.textContent.includes("Y") === true'), 60_000);
  xdotool('key', 'ctrl+s');
  const saved = await savedText(file, text);
  expect(saved.replace('Y', '')).toBe(text.replace('Second paragraph', 'SecZond paragraph').replace('## Section 1\n', '## SeZction 1\n'));
  expect(saved.split('\n').filter((line) => line.includes('Y'))).toEqual([expect.stringMatching(/^## .*ction 1$/)]);
}, 300_000);

// A 2 × 2 PNG.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

/** Where the paragraph holding `word` and the embedded picture sit in the window, and the picture's size once it is drawn. */
const layoutOf = (word: string) =>
  session().execute<{ top: number; picture: [number, number, number] | null; editing: boolean }>(
    `const block = [...document.querySelectorAll('#editor :is(.brin-reader, .ProseMirror) > p')].find((p) => p.textContent.includes(arguments[0]));
     const picture = document.querySelector('#editor img.wikiembed');
     const box = picture?.getBoundingClientRect();
     return {
       top: block.getBoundingClientRect().top,
       picture: picture && picture.complete && picture.naturalWidth > 0 ? [box.top, box.width, box.height] : null,
       editing: !!document.querySelector('#editor .ProseMirror[contenteditable=true]'),
     };`,
    [word],
  );

test.each([
  ['at the top of the notes folder', ''],
  ['in a subfolder', 'Projects'],
])('a note %s with a picture embedded by name: the first click types where it was made, and the page does not move under it', async (_where, subfolder) => {
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(join(folder, 'Attachments'), { recursive: true });
  mkdirSync(join(folder, subfolder), { recursive: true });
  writeFileSync(join(folder, 'Attachments', 'Engelbart.png'), PICTURE);
  writeFileSync(join(folder, 'Other.md'), '# Other\n');
  const text = '# Title\n\nSome text.\n\n![[Engelbart.png|120]]\n\nLinks: [[Other]] and [[Third]].\n';
  const file = join(folder, subfolder, 'Note.md');
  writeFileSync(file, text);
  // The sidebar shows the notes folder, as it does for whoever keeps notes there.
  await rememberLastFolder(home, folder);
  await launch({ home, args: [file] });
  await waitFor(() => session().execute<boolean>('return document.querySelector("#editor .brin-reader p:last-child")?.textContent.startsWith("Links:") === true'), 90_000);
  // The reader draws the picture from the folder's attachments.
  await waitFor(async () => (await layoutOf('Links:')).picture !== null, 60_000);
  const point = await screenPointOf('#editor .brin-reader p', 'Links', 3);
  const before = await layoutOf('Links:');
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitFor(async () => {
    const now = await layoutOf('Links:');
    return now.editing && now.picture !== null;
  }, 90_000);
  const after = await layoutOf('Links:');
  await keepScreenshot(session(), 'embedded-picture');
  xdotool('type', 'Z');
  xdotool('key', 'ctrl+s');
  expect(await savedText(file, text)).toBe(text.replace('Links:', 'LinZks:'));
  // The editor draws the picture at the reader's size and place, and the clicked line stays where it was.
  expect(after.picture!.slice(1)).toEqual(before.picture!.slice(1));
  expect(Math.abs(after.picture![0] - before.picture![0])).toBeLessThanOrEqual(2);
  expect(Math.abs(after.top - before.top)).toBeLessThanOrEqual(2);
}, 300_000);

/** The top of the reader's paragraph holding `word` once it has held still for two frames (a wheel turn scrolls smoothly). */
const restingTop = (word: string) =>
  waitFor(async () => {
    const [first, second] = await session().executeAsync<[number, number]>(
      `const [word, done] = arguments;
       const top = () => [...document.querySelectorAll('#editor .brin-reader > p')].find((p) => p.textContent.includes(word)).getBoundingClientRect().top;
       const first = top();
       requestAnimationFrame(() => requestAnimationFrame(() => done([first, top()])));`,
      [word],
    );
    return first === second ? { top: first } : null;
  });

test('a long note wheeled near its end: the first click types where it was made, and the page does not move under it', async () => {
  const text = longDocument(30_000);
  const file = await launchWith(text);
  const last = Number(/## Section (\d+)\n[^#]*$/.exec(text)![1]);
  const word = `Prose of section ${last - 1},`;
  const start = await screenPointOf('#editor .brin-reader p', 'First paragraph', 2);
  xdotool('mousemove', String(start.x), String(start.y));
  // Down with the wheel, a few notches at a time, until the paragraph rests in the window's middle part.
  const height = await session().execute<number>('return innerHeight');
  let before = (await restingTop(word))!.top;
  for (let turn = 0; before < height * 0.3 || before > height * 0.7; turn += 1) {
    expect(turn).toBeLessThan(500);
    xdotool('click', '--repeat', before > height * 2 ? '10' : '1', '--delay', '15', before > height * 0.5 ? '5' : '4');
    before = (await restingTop(word))!.top;
  }
  const point = await screenPointIn(session(), '#editor .brin-reader p', word, 3, 'in place');
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitFor(async () => (await layoutOf(word)).editing, 90_000);
  const after = await layoutOf(word);
  xdotool('type', 'Z');
  xdotool('key', 'ctrl+s');
  expect(await savedText(file, text)).toBe(text.replace(word, `ProZ${word.slice(3)}`));
  expect(Math.abs(after.top - before)).toBeLessThanOrEqual(2);
}, 300_000);

/** A note of 400 paragraphs (about 76 KB), each with a number of its own; the second ends in "And then sigma.". */
function manyParagraphs(): string {
  const greek = 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi psi omega, and back to alpha.';
  const paragraphs = Array.from({ length: 400 }, (_, index) => `Paragraph ${index + 1} names the letters in turn: ${greek} ${index === 1 ? 'And then sigma.' : 'Done.'}`);
  return `${paragraphs.join('\n\n')}\n`;
}

test.each([
  ['opened from the sidebar', ['letters.md']],
  ['reopened from the sidebar while it was still drawing', ['letters.md', 'other.md', 'letters.md']],
])('a 76 KB note %s: keys typed at once after the first click, on a busy page, land in order at the click', async (_how, entries) => {
  const text = manyParagraphs();
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(folder);
  const file = join(folder, 'letters.md');
  writeFileSync(file, text);
  writeFileSync(join(folder, 'other.md'), '# Other\n');
  await rememberLastFolder(home, folder);
  await launch({ home });
  // Opened with clicks on the entries, one after the other at once: the last one keeps the focus.
  await waitFor(() => session().execute<boolean>('return document.querySelectorAll("#file-tree .tree-label").length === 2'), 90_000);
  for (const entry of entries) {
    const point = await screenPointIn(session(), '#file-tree .tree-label', entry, 1, 'in place');
    xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  }
  await waitFor(() => session().execute<boolean>('return document.querySelector("#editor .brin-reader p")?.textContent.startsWith("Paragraph 1 ") === true'), 90_000);
  // Just right of the paragraph's last letter: the caret goes to its end.
  const point = await screenPointOf('#editor .brin-reader p', 'And then sigma.', 14);
  // Busy, the page takes the keys ahead of the press.
  await session().execute('setTimeout(() => { const end = performance.now() + 400; while (performance.now() < end); }, 0)');
  xdotool('mousemove', String(point.x + 12), String(point.y), 'click', '1', 'type', '--delay', '10', 'abc');
  xdotool('key', 'ctrl+s');
  const saved = await savedText(file, text);
  expect(saved.split('\n')[2]).toMatch(/ sigma\.abc$/);
  expect(saved).toBe(text.replace('And then sigma.', 'And then sigma.abc'));
}, 300_000);

// On a busy page the engine takes a key before the page has put the focus in
// a text field, and a dead key then reaches it with no accent named.
test('on a busy page, a dead key typed right after the first click composes at the click, in order with the keys around it', async () => {
  const text = longDocument(4_000);
  const file = await launchWith(text);
  const point = await screenPointOf('#editor .brin-reader p', 'target', 0);
  await session().execute('setTimeout(() => { const end = performance.now() + 800; while (performance.now() < end); }, 0)');
  xdotool('mousemove', String(point.x + 5), String(point.y), 'sleep', '0.1', 'mousemove', String(point.x), String(point.y), 'click', '1', 'type', 'a');
  xdotool('key', 'dead_circumflex', 'e', 'b');
  const second = () => session().execute<string>('return document.querySelector("#editor :is(.ProseMirror, .brin-reader) > p:nth-of-type(2)")?.textContent');
  await waitFor(async () => (await second()) === 'Second paragraph with a aêbtarget word in it.', 60_000, second);
  xdotool('key', 'ctrl+s');
  expect(await savedText(file, text)).toBe(text.replace('a target word', 'a aêbtarget word'));
}, 300_000);

test('on a long note, keys typed as Ctrl+/ brings the visual view back land once each, in order, at the caret', async () => {
  const text = longDocument(100_000);
  const file = await launchWith(text);
  const point = await screenPointOf('#editor .brin-reader p', 'Second paragraph', 0);
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1');
  await waitFor(() => session().execute<boolean>('return document.activeElement?.closest("#editor .ProseMirror[contenteditable=true]") != null'), 90_000);
  xdotool('key', 'ctrl+slash');
  await waitFor(() => session().execute<boolean>('return document.activeElement?.closest("#source-editor .cm-editor") != null'), 60_000);
  xdotool('key', 'ctrl+slash', 'type', '--delay', '20', 'abc def');
  await waitFor(() => session().execute<boolean>('return document.querySelector("#editor .ProseMirror")?.textContent.includes("abc def") === true'), 90_000);
  xdotool('key', 'ctrl+s');
  expect(await savedText(file, text)).toBe(text.replace('Second paragraph', 'abc defSecond paragraph'));
}, 300_000);
