import { afterEach, describe, expect, it } from 'vitest';
import { overlayShown, topOverlay, type OverlayEntry } from './overlay-layers';
import { cycleFocus, panelKeys, showPanelOverlay, wrapFocus } from './panel-overlay';

afterEach(() => document.body.replaceChildren());

function buttons(...names: string[]): HTMLButtonElement[] {
  return names.map((name) => {
    const button = document.createElement('button');
    button.textContent = name;
    document.body.append(button);
    return button;
  });
}

describe('cycleFocus', () => {
  it.each(['b Tab c', 'c Tab a', 'b Shift+Tab a', 'a Shift+Tab c', 'outside Tab a', 'outside Shift+Tab c'])('moves the focus: %s', (line) => {
    const [from, key, to] = line.split(' ');
    const shiftKey = key === 'Shift+Tab';
    const [outside, ...stops] = buttons('outside', 'a', 'b', 'c');
    [outside, ...stops].find((button) => button.textContent === from)!.focus();
    const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, cancelable: true });
    cycleFocus(event, stops);
    expect(document.activeElement?.textContent).toBe(to);
    expect(event.defaultPrevented).toBe(true);
  });

  it('leaves Tab to the page when there is nothing to move to', () => {
    const event = new KeyboardEvent('keydown', { key: 'Tab', cancelable: true });
    cycleFocus(event, []);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('wrapFocus', () => {
  it.each(['c Tab a', 'outside Tab a', 'a Shift+Tab c', 'outside Shift+Tab c', 'b Tab -', 'b Shift+Tab -'])('moves the focus at the ends only: %s', (line) => {
    const [from, key, to] = line.split(' ');
    const [outside, ...stops] = buttons('outside', 'a', 'b', 'c');
    [outside, ...stops].find((button) => button.textContent === from)!.focus();
    const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey: key === 'Shift+Tab', cancelable: true });
    wrapFocus(event, stops);
    expect([document.activeElement?.textContent, event.defaultPrevented]).toEqual(to === '-' ? [from, false] : [to, true]);
  });
});

describe('showPanelOverlay', () => {
  const entry: OverlayEntry = { kind: 'panel', id: 'test' };

  it('shows the overlay with its keys until hidden, then gives the focus back', () => {
    const [opener] = buttons('opener');
    opener.focus();
    const overlay = document.createElement('div');
    const inside = document.createElement('button');
    overlay.append(inside);
    const keys: string[] = [];
    const hide = showPanelOverlay(overlay, entry, (event) => keys.push(event.key));
    inside.focus();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect([overlay.isConnected, topOverlay(), keys]).toEqual([true, entry, ['Escape']]);

    hide();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab' }));
    expect([overlay.isConnected, topOverlay(), keys, document.activeElement]).toEqual([false, null, ['Escape'], opener]);
  });

  it('leaves the focus alone when the element that had it is gone', () => {
    const [opener, other] = buttons('opener', 'other');
    opener.focus();
    const hide = showPanelOverlay(document.createElement('div'), entry, () => undefined);
    opener.remove();
    other.focus();
    hide();
    expect(document.activeElement).toBe(other);
  });
});

describe('panelKeys', () => {
  function setup(shown = true) {
    const [a, b] = buttons('a', 'b');
    const log: string[] = [];
    const entry: OverlayEntry = { kind: 'panel', id: 'keys', isShown: () => shown };
    const onKey = panelKeys(entry, { escape: () => log.push('escape'), stops: () => [a, b], other: (event) => log.push(event.key) });
    const press = (key: string) => {
      const event = new KeyboardEvent('keydown', { key, cancelable: true });
      onKey(event);
      return event.defaultPrevented;
    };
    a.focus();
    return { entry, log, press };
  }

  it('closes on Escape, keeps Tab among the stops and passes other keys on', () => {
    const { log, press } = setup();
    expect([press('Escape'), press('Tab'), press('ArrowLeft')]).toEqual([true, true, false]);
    expect([log, document.activeElement?.textContent]).toEqual([['escape', 'ArrowLeft'], 'b']);
  });

  it('stays idle under a higher overlay and once the panel is no longer shown', () => {
    const covered = setup();
    const release = overlayShown({ kind: 'choiceModal' });
    expect([covered.press('Escape'), covered.press('Tab'), covered.log]).toEqual([false, false, []]);
    release();
    const gone = setup(false);
    expect([gone.press('Escape'), gone.log]).toEqual([false, []]);
  });
});
