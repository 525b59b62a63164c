// The first edit in a long note, with real X11 input: a click in the reader
// and keys typed at once, while the editor is still loading the whole note,
// end up at the click, and a Ctrl+S typed right after them saves them all.
import { expect, test } from 'vitest';
import { launchWith, longDocument, savedText, screenPointOf, session, xdotool } from './handover-fixture';
import { keepScreenshot } from './webdriver';

test.each([
  ['100 KB', 100_000],
  ['1 MB', 1_000_000],
])('%s: a click in the second paragraph, six keys and Ctrl+S at once: the file holds the six keys at the click', async (name, bytes) => {
  const text = longDocument(bytes);
  const file = await launchWith(text);
  const point = await screenPointOf('#editor .brin-reader p', 'target', 0);
  // WebKit hands the page pointer and key events through separate queues: the
  // first key is typed a moment after the press, as a hand would. The save
  // follows the last key without waiting for the editor.
  xdotool('mousemove', String(point.x), String(point.y), 'click', '1', 'sleep', '0.2', 'type', '--delay', '30', 'abc de');
  xdotool('key', 'ctrl+s');
  const saved = await savedText(file, text);
  // The paragraph first, so a failure shows where the keys went.
  expect(saved.split('\n').slice(0, 6)).toEqual(['# The title', '', 'First paragraph of the document.', '', 'Second paragraph with a abc detarget word in it.', '']);
  expect(saved).toBe(text.replace('a target word', 'a abc detarget word'));
  await keepScreenshot(session(), `handover-${name.replace(' ', '')}`);
}, 420_000);
