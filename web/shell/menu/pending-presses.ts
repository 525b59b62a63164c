// Presses the desktop window announced that have not reached the page yet.
// WebKit hands the page pointer events and keys through separate queues: on
// a busy page a shortcut typed right after a click can arrive before the
// click. The window announces each press as it hands it over, ahead of every
// key typed after it, so a command waits for the presses made before it and
// acts after what they start (a click in the reader starts the editor).
import { logFailure } from '../../core/report';
import { listen } from '../ipc/events';

/** The window's announcement of a press on the page: {x, y} in the page's viewport. */
export const POINTER_PRESS_EVENT = 'brindlemar://pointer-press';
/** The window's word of a dead key typed on the page, ahead of the key: {name} ("dead_circumflex"). */
export const DEAD_KEY_EVENT = 'brindlemar://dead-key';

export interface PendingPresses {
  /** A press at (`x`, `y`) is on its way to the page. */
  announce(x: number, y: number): void;
  /** The element under the press announced last, when it was announced. */
  readonly pressed: Element | null;
  /** Whether an announced press has not arrived yet. */
  readonly pending: boolean;
  /** Settles once every press announced so far has arrived and its own event handlers have run. */
  whenArrived(): Promise<void>;
  /** Settles once the presses announced so far have arrived, and been released (the caret is where they put it). */
  whenReleased(): Promise<void>;
  /** Calls `listener` each time a press is announced while none was on its way. */
  onPending(listener: () => void): void;
  /** A dead key named `name` is on its way (the page gets it with no accent named while no text field has the focus). */
  announceDeadKey(name: string): void;
  /** The name of the dead key announced last, once; null when none was since. */
  takeDeadKey(): string | null;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function createPendingPresses(view: Window = window): PendingPresses {
  // Announced presses less those that arrived (below zero while an arrival is ahead of its announcement).
  let pending = 0;
  let waiters: (() => void)[] = [];
  const pendingListeners: (() => void)[] = [];
  // Whether the last press that arrived is still held down, and who waits for its release.
  let down = false;
  let releaseWaiters: (() => void)[] = [];
  function release(): void {
    down = false;
    const settled = releaseWaiters;
    releaseWaiters = [];
    for (const resolve of settled) resolve();
  }

  function settle(count: number): void {
    pending = count;
    if (pending > 0) return;
    const settled = waiters;
    waiters = [];
    for (const resolve of settled) resolve();
  }

  // A press reaches the page as a pointerdown, a mousedown or both, stamped
  // with one time: no pointerdown comes while the engine still counts an
  // earlier press as held (its release went to a menu), no mousedown after a
  // cancelled pointerdown.
  let lastArrival: number | null = null;
  let deadKey: string | null = null;
  let pressed: Element | null = null;
  function arrive(event: Event): void {
    down = true;
    if (event.timeStamp === lastArrival) return;
    lastArrival = event.timeStamp;
    settle(pending - 1);
  }
  view.addEventListener('pointerdown', arrive, true);
  view.addEventListener('mousedown', arrive, true);
  // A release comes after its press: a press the page never saw (in a frame,
  // outside the page) holds nothing back past it, nor past focus leaving the page.
  view.addEventListener('pointerup', () => settle(Math.min(pending, 0)), true);
  view.addEventListener('blur', () => settle(0));
  // A release, or the end of the press some other way (a drag, the focus leaving the page).
  for (const type of ['pointerup', 'mouseup', 'pointercancel', 'dragstart']) view.addEventListener(type, release, true);
  view.addEventListener('blur', release);

  async function whenArrived(): Promise<void> {
    if (pending === 0) return;
    while (pending > 0) await new Promise<void>((resolve) => waiters.push(resolve));
    // The press's own listeners run in the same dispatch as the one that counted it.
    await nextTask();
  }

  return {
    announce(x, y) {
      // A press on an embedded frame goes to the frame's own page.
      const target = view.document.elementFromPoint(x, y);
      if (!target || target.closest('iframe, embed, object')) return;
      pressed = target;
      const idle = pending <= 0;
      settle(pending + 1);
      if (idle && pending > 0) for (const listener of pendingListeners) listener();
    },
    onPending(listener) {
      pendingListeners.push(listener);
    },
    announceDeadKey(name) {
      deadKey = name;
    },
    takeDeadKey() {
      const name = deadKey;
      deadKey = null;
      return name;
    },
    async whenReleased() {
      await whenArrived();
      if (down) await new Promise<void>((resolve) => releaseWaiters.push(resolve));
      // The editor takes the caret the release left in its own listeners.
      await nextTask();
    },
    get pending() {
      return pending > 0;
    },
    get pressed() {
      return pressed;
    },
    whenArrived,
  };
}

/** Creates the pending presses of a desktop window and starts taking its announcements. */
export function watchWindowPresses(): PendingPresses {
  const presses = createPendingPresses();
  void listen<{ x: number; y: number }>(POINTER_PRESS_EVENT, ({ payload }) => presses.announce(payload.x, payload.y)).catch(
    logFailure('Listening for presses on the page'),
  );
  void listen<{ name?: unknown }>(DEAD_KEY_EVENT, ({ payload }) => {
    if (typeof payload?.name === 'string') presses.announceDeadKey(payload.name);
  }).catch(logFailure('Listening for dead keys on the page'));
  return presses;
}
