// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAuthorshipLedger, recordAuthorshipAcceptance, showAuthorshipPanel } from '.';

const time = () => {
  let next = 0;
  return { now: () => '2026-12-01T10:00:00.000Z', idFactory: () => `c${(next += 1)}` };
};

afterEach(() => document.body.replaceChildren());

const texts = (selector: string) => [...document.querySelectorAll(selector)].map((node) => node.textContent);
const press = (key: string, shiftKey = false) => document.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true }));

describe('authorship panel', () => {
  it('without a ledger shows the direct character count and how a record begins', async () => {
    await showAuthorshipPanel(null, { sourceCharacters: 1 });
    expect(document.getElementById('authorship-panel')?.getAttribute('aria-labelledby')).toBe('authorship-title');
    expect(texts('.authorship-content p')).toEqual([
      'Direct editing · 1 character',
      'A model-assisted record begins only when you accept a Brindlemar Assistant suggestion.',
    ]);
  });

  it('shows shares, ranges and suggestions; a deleted suggestion can no longer be shown', async () => {
    const clock = time();
    let ledger = createAuthorshipLedger({ sourceLength: 100, ...clock });
    ledger = await recordAuthorshipAcceptance(ledger, { start: 10, end: 20, replacementLength: 5, origin: 'ai', provider: 'Cloud', model: 'm1', prompt: 'abc' }, clock);
    ledger = await recordAuthorshipAcceptance(ledger, { start: 50, end: 50, replacementLength: 5, origin: 'ai', provider: 'Local', model: 'm2', prompt: 'abc' }, clock);
    ledger = await recordAuthorshipAcceptance(ledger, { start: 10, end: 15, replacementLength: 0 }, clock);
    const onReveal = vi.fn();
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    await showAuthorshipPanel(ledger, { onReveal });
    expect(texts('.authorship-figure strong')).toEqual(['94.7%', '5.3%', '2']);
    expect(document.querySelectorAll('.authorship-segment')).toHaveLength(4);
    expect(texts('.authorship-range')).toEqual([
      'Direct edit · source range 1–10', 'Direct edit · source range 11–45', 'Model-assisted · source range 46–50', 'Direct edit · source range 51–95',
    ]);
    const rows = [...document.querySelectorAll('.authorship-event')];
    expect(rows.map((row) => row.querySelector('strong')?.textContent)).toEqual(['Local · m2', 'Cloud · m1']);
    expect(rows[0].querySelector('span')?.textContent).toMatch(/ · prompt ba7816bf…$/);
    const [local, cloud] = rows.map((row) => row.querySelector<HTMLButtonElement>('.authorship-show')!);
    expect(local.getAttribute('aria-label')).toBe('Show the change from Local · m2');
    expect(cloud.disabled).toBe(true);
    local.click();
    expect(onReveal).toHaveBeenCalledWith({ start: 45, end: 50 });
    expect(document.getElementById('authorship-overlay')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('opens once, cycles Tab through enabled buttons and closes on Escape', async () => {
    await showAuthorshipPanel(createAuthorshipLedger({ sourceLength: 3, id: 'h' }));
    const again = await showAuthorshipPanel(null);
    expect(document.querySelectorAll('#authorship-overlay')).toHaveLength(1);
    const close = document.querySelector<HTMLButtonElement>('.authorship-close')!;
    const range = document.querySelector<HTMLButtonElement>('.authorship-range')!;
    expect(document.activeElement).toBe(close);
    press('Tab');
    expect(document.activeElement).toBe(range);
    press('Tab');
    expect(document.activeElement).toBe(close);
    press('Tab', true);
    expect(document.activeElement).toBe(range);
    press('Escape');
    expect(document.getElementById('authorship-overlay')).toBeNull();
    again.close();
  });
});
