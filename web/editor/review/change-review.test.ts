import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { showMarkdownReview } from './change-review';

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
const byId = (id: string) => document.getElementById(id)!;
const press = (key: string, shiftKey = false) => {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
};

beforeEach(() => vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0)));
afterEach(async () => {
  press('Escape');
  await setInterfaceLanguage('en');
  vi.unstubAllGlobals();
});

describe('change review dialog', () => {
  test('identical texts: the empty note, "No changes", and the default actions still answer', async () => {
    const answer = showMarkdownReview('same\n', 'same\n');
    expect(byId('change-review-diff').textContent).toBe('The current Markdown exactly matches the baseline.');
    expect(byId('change-review-summary').textContent).toBe('No changes');
    expect([...byId('change-review-actions').children].map((button) => button.textContent)).toEqual(['Close', 'Open Source']);
    await frame();
    expect(document.activeElement?.textContent).toBe('Open Source');
    (document.activeElement as HTMLElement).click();
    await expect(answer).resolves.toBe('source');
    expect(byId('change-review-overlay').hidden).toBe(true);
  });

  test('rows show numbers, prefixes and the front-matter badge; the summary names the change', () => {
    void showMarkdownReview('---\na: 1\n---\nx\n', '---\na: 2\n---\nx\n');
    const rows = [...document.querySelectorAll('#change-review-diff .diff-line')].map((row) =>
      [...row.children].map((cell) => cell.textContent).join('|'),
    );
    expect(rows).toEqual(['1|1| |---', '2||−|a: 1|front matter', '|2|+|a: 2|front matter', '3|3| |---', '4|4| |x']);
    expect(document.querySelector('.diff-hunk-heading')?.textContent).toBe('@@ -1,4 +1,4 @@');
    expect(byId('change-review-summary').textContent).toBe('1 line changed · front matter changed');
  });

  test.each([
    ['three lines replaced', 'a\nb\nc\n', 'x\ny\nz\n', '3 lines changed'],
    ['two added, one removed', 'a\n', 'x\ny\n', '2 lines added, 1 line removed'],
    ['only added', '', 'x\n', '1 line added'],
    ['only removed', 'x\ny\n', '', '2 lines removed'],
  ])('summary: %s', (_, baseline, current, summary) => {
    void showMarkdownReview(baseline, current);
    expect(byId('change-review-summary').textContent).toBe(summary);
  });

  test('a second review resolves the first with cancel; Escape cancels the second', async () => {
    const first = showMarkdownReview('a', 'b', { actions: [{ id: 'keep', label: 'Keep' }] });
    const second = showMarkdownReview('a', 'c');
    await expect(first).resolves.toBe('cancel');
    const escape = press('Escape');
    expect(escape.defaultPrevented).toBe(true);
    await expect(second).resolves.toBe('cancel');
  });

  test('Tab wraps inside the dialog; focus returns to where it was', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const answer = showMarkdownReview('a', 'b', { actions: [{ id: 'reject', label: 'Reject' }, { id: 'accept', label: 'Accept', primary: true, danger: true }] });
    await frame();
    expect(document.activeElement?.textContent).toBe('Accept');
    expect(document.activeElement?.className).toBe('change-review-action primary danger');
    press('Tab');
    expect(document.activeElement?.id).toBe('change-review-x');
    press('Tab', true);
    expect(document.activeElement?.textContent).toBe('Accept');
    byId('change-review-x').click();
    await expect(answer).resolves.toBe('cancel');
    expect(document.activeElement).toBe(opener);
  });

  test('more than 1,000 lines are cut with a note', () => {
    const many = Array.from({ length: 1200 }, (_, index) => `l${index}\n`).join('');
    void showMarkdownReview('', many);
    expect(document.querySelectorAll('#change-review-diff .diff-line')).toHaveLength(1000);
    expect(document.querySelector('.change-review-truncated')?.textContent).toBe('Preview limited to 1,000 lines. Open Source for the complete document.');
    expect(byId('change-review-summary').textContent).toBe('1,200 lines added');
  });

  test('a language change re-labels the open dialog', async () => {
    void showMarkdownReview('a\n', 'b\n');
    await setInterfaceLanguage('de');
    expect(byId('change-review-title').textContent).toBe('Quelländerungen prüfen');
    expect(byId('change-review-summary').textContent).toBe('1 Zeile geändert');
    expect(byId('change-review-baseline').textContent).not.toBe('Saved');
    expect(byId('change-review-x').getAttribute('aria-label')).toBe('Quellprüfung schließen');
  });
});
