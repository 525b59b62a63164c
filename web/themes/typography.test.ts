import { afterEach, describe, expect, test, vi } from 'vitest';
import { mayOpenOverlay, topOverlay } from '../core/overlay-layers';
import { applyCustomTheme, clearCustomTheme } from './apply-theme';
import { applyTypography, normalizeTypography } from './typography';
import { createTypographyPanel } from './typography-panel';

afterEach(() => {
  document.body.innerHTML = '';
  document.documentElement.removeAttribute('style');
  document.body.removeAttribute('style');
});

describe('normalizeTypography', () => {
  test.each([
    [{ size: 30 }, { size: 24 }],
    [{ size: 10 }, { size: 13 }],
    [{ size: 0 }, { size: 16 }],
    [{ size: 'big' }, { size: 16 }],
    [{ lineHeight: 1.805 }, { lineHeight: 1.805 }],
    [{ family: 'fantasy' }, { family: 'sans' }],
    [null, { family: 'sans', size: 16, lineHeight: 1.72, width: 47 }],
  ])('%j', (input, expected) => {
    expect(normalizeTypography(input)).toMatchObject(expected);
  });

  test('applies the four root properties', () => {
    applyTypography({ family: 'serif', size: 18, lineHeight: 1.8, width: 50 });
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--font-document')).toContain('Georgia');
    expect([style.getPropertyValue('--editor-font-size'), style.getPropertyValue('--editor-line-height'), style.getPropertyValue('--editor-width')]).toEqual([
      '18px',
      '1.8',
      '50rem',
    ]);
  });
});

describe('typography dialog', () => {
  test('shows two decimals, saves every change, and Reset restores the family too', async () => {
    const onChange = vi.fn();
    const panel = createTypographyPanel({ initialValue: { family: 'serif', lineHeight: 1.8 }, onChange });
    await panel.open();
    const output = document.querySelector('#typography-lineHeight + output');
    expect(output?.textContent).toBe('1.80');
    expect(document.querySelector('[data-family="serif"]')?.getAttribute('aria-pressed')).toBe('true');

    const slider = document.getElementById('typography-size') as HTMLInputElement;
    slider.value = '20';
    slider.dispatchEvent(new Event('input'));
    expect(onChange).toHaveBeenLastCalledWith({ family: 'serif', size: 20, lineHeight: 1.8, width: 47 });
    expect(document.documentElement.style.getPropertyValue('--editor-font-size')).toBe('20px');

    (document.querySelector('.brin-typography-reset') as HTMLButtonElement).click();
    expect(panel.value).toEqual({ family: 'sans', size: 16, lineHeight: 1.72, width: 47 });
  });

  test('focus moves in on the first open only, and returns on Escape', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const panel = createTypographyPanel();
    await panel.open();
    const close = document.querySelector('.brin-typography-close');
    expect(document.activeElement).toBe(close);
    (document.getElementById('typography-width') as HTMLElement).focus();
    await panel.open();
    expect(document.activeElement?.id).toBe('typography-width');
    document.getElementById('typography-overlay')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.getElementById('typography-overlay')!.hidden).toBe(true);
    expect(document.activeElement).toBe(opener);
  });

  test('while open it is a recorded overlay: the find bar stays shut beneath it', async () => {
    const panel = createTypographyPanel();
    await panel.open();
    expect(topOverlay()).toMatchObject({ kind: 'typography' });
    expect([mayOpenOverlay({ kind: 'findBar' }), mayOpenOverlay({ kind: 'help' })]).toEqual([false, true]);
    panel.close();
    expect([topOverlay(), mayOpenOverlay({ kind: 'findBar' })]).toEqual([null, true]);
  });
});

describe('custom themes over the built-in one', () => {
  const theme = {
    version: 1,
    name: 'Night',
    mode: 'dark',
    tokens: { page: '#101010', surface: '#202020', text: '#eeeeee', muted: '#aaaaaa', accent: '#88aaff', border: '#333333', code: '#181818', fontSize: 18, lineHeight: 1.6, measure: 40 },
  };

  test('apply sets nine colours and the reading values; clear can keep typography', () => {
    document.body.dataset.theme = 'light';
    applyCustomTheme(theme);
    const body = document.body.style;
    expect(body.getPropertyValue('--bg')).toBe('#101010');
    expect(body.getPropertyValue('--selected')).toBe('rgba(136, 170, 255, 0.17)');
    expect(document.documentElement.style.getPropertyValue('--editor-width')).toBe('40rem');
    expect(document.body.dataset.customTheme).toBe('true');
    expect(document.body.dataset.theme).toBe('light');

    clearCustomTheme({ preserveTypography: true });
    expect(body.getPropertyValue('--bg')).toBe('');
    expect(document.body.dataset.customTheme).toBeUndefined();
    expect(document.documentElement.style.getPropertyValue('--editor-width')).toBe('40rem');
  });

  test('a refused theme changes nothing', () => {
    expect(() => applyCustomTheme({ ...theme, mode: 'dim' })).toThrow();
    expect(document.body.style.getPropertyValue('--bg')).toBe('');
  });
});
