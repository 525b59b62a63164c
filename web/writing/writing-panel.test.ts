// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { overlayShown } from '../core/overlay-layers';
import { ReadOnlyError } from '../core/read-only';
import { createWritingPanel, findingPreview, type WritingPanel } from './writing-panel';

let panel: WritingPanel | null = null;
afterEach(() => {
  panel?.close();
  panel = null;
});

function openPanel(markdown: { text: string }) {
  const onReveal = vi.fn();
  const onApply = vi.fn(async (change: { start: number; end: number; replacement: string; before: string }) => {
    markdown.text = change.before.slice(0, change.start) + change.replacement + change.before.slice(change.end);
    return true;
  });
  panel = createWritingPanel({ getMarkdown: () => markdown.text, onReveal, onApply });
  return { onReveal, onApply, opened: panel.open() };
}

const section = (id: string) => document.querySelector(`[data-section="${id}"]`)!;
const status = () => document.querySelector('.writing-status')!.textContent;

describe('writing panel', () => {
  it('shows the figures and a section per finding kind', async () => {
    const { opened } = openPanel({ text: 'We read the the report. It was carefully written.' });
    await opened;
    expect(document.getElementById('writing-panel')?.getAttribute('role')).toBe('dialog');
    expect(section('repeats').querySelector('h3')?.textContent).toBe('Repeats · 1');
    expect(section('long').textContent).toContain('Nothing to review here.');
    expect(section('passive').querySelector('.writing-message')?.textContent).toBe('This may be passive voice.');
    expect(document.activeElement).toBe(document.querySelector('.writing-close'));
  });

  it('applies a filler to the analysed text and reviews the result', async () => {
    const markdown = { text: 'In order to win, we train.' };
    const { onApply, opened } = openPanel(markdown);
    await opened;
    const apply = section('filler').querySelector<HTMLButtonElement>('.writing-apply')!;
    expect(apply.textContent).toBe('Use “to”');
    apply.click();
    await vi.waitFor(() => expect(section('filler').textContent).toContain('Nothing to review here.'));
    expect(onApply).toHaveBeenCalledWith({ start: 0, end: 11, replacement: 'to', before: 'In order to win, we train.' });
    expect(markdown.text).toBe('to win, we train.');
    expect(document.activeElement?.className).toBe('writing-refresh');
  });

  it('says why a filler was refused by a text held read-only, and keeps the finding', async () => {
    const markdown = { text: 'In order to win, we train.' };
    const { onApply, opened } = openPanel(markdown);
    await opened;
    // The reason's key comes from whoever holds the text; any catalog key reads the same way.
    onApply.mockRejectedValueOnce(new ReadOnlyError('writing.changed'));
    section('filler').querySelector<HTMLButtonElement>('.writing-apply')!.click();
    await vi.waitFor(() => expect(status()).toBe('The document changed. Review refreshed; nothing was replaced.'));
    expect([markdown.text, section('filler').querySelectorAll('.writing-apply').length]).toEqual(['In order to win, we train.', 1]);
  });

  it('refreshes instead of applying when the document changed since the analysis', async () => {
    const markdown = { text: 'It is really fine.' };
    const { onApply, opened } = openPanel(markdown);
    await opened;
    markdown.text = 'It is really fine, truly.';
    section('filler').querySelector<HTMLButtonElement>('.writing-apply')!.click();
    await vi.waitFor(() => expect(status()).toBe('The document changed. Review refreshed; nothing was replaced.'));
    expect(onApply).not.toHaveBeenCalled();
  });

  it('closes and reveals a finding, or refreshes when the text changed', async () => {
    const markdown = { text: 'It is really fine.' };
    const { onReveal, opened } = openPanel(markdown);
    await opened;
    markdown.text = 'Changed really.';
    section('filler').querySelector<HTMLButtonElement>('.writing-reveal')!.click();
    await vi.waitFor(() => expect(section('filler').querySelector('.writing-preview')?.textContent).toBe('really'));
    expect(onReveal).not.toHaveBeenCalled();
    section('filler').querySelector<HTMLButtonElement>('.writing-reveal')!.click();
    expect(onReveal).toHaveBeenCalledWith({ start: 8, end: 14 });
    expect(document.getElementById('writing-overlay')).toBeNull();
  });

  it('leaves Escape to an overlay above it, then closes on Escape', async () => {
    const { opened } = openPanel({ text: 'Text.' });
    await opened;
    const release = overlayShown({ kind: 'changeReview' });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.getElementById('writing-overlay')).not.toBeNull();
    release();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.getElementById('writing-overlay')).toBeNull();
  });

  it('drops an analysis whose panel was closed meanwhile', async () => {
    const { opened } = openPanel({ text: 'Text.' });
    panel!.close();
    await opened;
    expect(document.getElementById('writing-overlay')).toBeNull();
  });
});

it.each([
  [120, 120],
  [121, 118],
])('cuts a preview of %i characters to %i', (length, shown) => {
  const preview = findingPreview({ kind: 'longSentence', text: 'x'.repeat(length), range: { start: 0, end: length }, wordCount: 30, threshold: 25 });
  expect(preview).toHaveLength(shown);
  expect(preview.endsWith('…')).toBe(length > 120);
});
