import { afterEach, describe, expect, it } from 'vitest';
import { cycleFocus } from './panel-overlay';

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
