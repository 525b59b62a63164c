// Page set-up that runs when the host object is created, before start-up.

/** Marks the body on Apple systems, whose shortcut labels and styles differ. */
export function markApplePlatform(): void {
  if (!navigator.userAgent.includes('Mac')) return;
  const mark = () => document.body?.classList.add('is-mac');
  mark();
  document.addEventListener('DOMContentLoaded', mark, { once: true });
}
