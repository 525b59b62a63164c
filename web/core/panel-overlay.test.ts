import { afterEach, describe, expect, it } from 'vitest';
import { topOverlay, type OverlayEntry } from './overlay-layers';
import { cycleFocus, showPanelOverlay } from './panel-overlay';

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
