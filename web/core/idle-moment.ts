// Work the page runs in steps, between which what the page had waiting
// (input, frames, other tasks) goes first.

/**
 * Calls `go` in a task after the next frame, or after `timeout` ms where
 * frames do not come (a hidden page).
 */
export function afterNextFrame(go: () => void, timeout: number): void {
  let called = false;
  const once = () => {
    if (called) return;
    called = true;
    clearTimeout(timer);
    go();
  };
  const timer = setTimeout(once, timeout);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(once, 0));
}

/**
 * Calls `go` at the page's next idle moment, or after `timeout` ms at the
 * latest. Where the engine has no idle callbacks (WebKitGTK), `go` runs after
 * the next frame: queued with a bare timer, it ran before the tasks the page
 * had waiting, and steps queued so took the page for one long moment.
 */
export function atIdleMoment(go: () => void, timeout: number): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => go(), { timeout });
  else afterNextFrame(go, timeout);
}
