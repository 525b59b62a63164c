import { Schema } from '@milkdown/kit/prose/model';
import { EditorState } from '@milkdown/kit/prose/state';
import { EditorView } from '@milkdown/kit/prose/view';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { NearWatcher } from './near-watcher';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'text*', toDOM: () => ['p', 0] },
    text: {},
  },
});

// Frames come only when the test says so; timers are the fake clock's.
let frames: FrameRequestCallback[] = [];
const frame = () => {
  const due = frames;
  frames = [];
  for (const callback of due) callback(performance.now());
  vi.advanceTimersByTime(0);
};

let view: EditorView | null = null;
beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
});
afterEach(() => {
  view?.destroy();
  view = null;
  frames = [];
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

/** A watcher over an editor in the page, laid out (jsdom lays nothing out), recording its looks. */
function watched() {
  view = new EditorView(document.body, { state: EditorState.create({ doc: schema.node('doc', null, [schema.node('paragraph', null, [schema.text('One.')])]) }) });
  view.dom.getBoundingClientRect = () => ({ top: 0, bottom: 40, height: 40 }) as DOMRect;
  const watcher = new NearWatcher(view, null);
  const looks: number[] = [];
  watcher.onLook(() => looks.push(looks.length));
  return { watcher, looks };
}

test('a postponed look waits for the frame after the next, even when one asked for earlier falls due before any frame', () => {
  const { watcher, looks } = watched();
  // Asked for while the editor was being made, a wait that is nearly over when the editor goes into the page.
  watcher.start();
  vi.advanceTimersByTime(999);
  watcher.postpone();
  vi.advanceTimersByTime(1);
  frame();
  expect(looks).toEqual([]);
  frame();
  expect(looks).toEqual([0]);
});

test('without frames (a hidden page) looks still come, postponed or not', () => {
  const { watcher, looks } = watched();
  watcher.start();
  vi.advanceTimersByTime(1000);
  expect(looks).toEqual([0]);
  watcher.postpone();
  vi.advanceTimersByTime(2000);
  expect(looks).toEqual([0, 1]);
});
