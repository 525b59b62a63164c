// The theme studio in the browser edition: nothing of it loads at start,
// even with a stored custom theme; previews change the colours the page is
// drawn with and closing brings them back.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

const DUSK = { version: 1, name: 'Dusk', mode: 'dark', tokens: { page: '#101820', surface: '#18222c', text: '#e8eef4', muted: '#a8b4c0', accent: '#f0a050', border: '#2c3a48', code: '#1c2630', fontSize: 18, lineHeight: 1.6, measure: 50 } };

async function open(stored?: object) {
  session = await openLight('/');
  const { page } = session;
  if (stored) {
    // The stored settings as a previous visit left them; the page starts again to read them.
    await page.waitForSelector('#editor h1');
    await page.evaluate((settings) => localStorage.setItem('brindlemar-settings', JSON.stringify(settings)), stored);
    await page.reload();
  }
  const loaded: string[] = [];
  page.on('request', (request) => loaded.push(new URL(request.url()).pathname));
  await page.waitForSelector('#editor h1');
  await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
  return { page, loaded };
}

const background = (session: LightSession) => session.page.evaluate(() => getComputedStyle(document.body).backgroundColor);

test('a stored custom theme applies at start without loading the studio or help', async () => {
  const { page, loaded } = await open({ theme: 'light', customTheme: DUSK, customThemes: [DUSK] });
  await expect.poll(() => background(session!)).toBe('rgb(16, 24, 32)');
  await page.waitForLoadState('networkidle');
  expect(loaded.filter((path) => /(theme-studio|theme-messages|help-panel|help-messages)-/.test(path))).toEqual([]);
  await expect.poll(() => page.evaluate(() => document.getElementById('status-theme')?.textContent)).toContain('Dusk');
});

test('previews change the computed colours; closing without Use theme brings them back', async () => {
  const { page } = await open();
  await expect.poll(() => background(session!)).toBe('rgb(255, 255, 255)');
  await page.click('#status-theme');
  await page.waitForSelector('#theme-studio-overlay:not([hidden])');
  expect(
    await page.evaluate(() => ({
      styleSheets: document.querySelectorAll('#theme-studio-styles').length,
      level: getComputedStyle(document.getElementById('theme-studio-overlay')!).zIndex,
    })),
  ).toEqual({ styleSheets: 1, level: '1540' });
  await page.click('[data-category="night"]');
  await expect.poll(() => background(session!)).toBe('rgb(13, 17, 23)');
  await page.click('[data-theme-key="ocean"]');
  await expect.poll(() => background(session!)).toBe('rgb(11, 23, 33)');
  await page.keyboard.press('Escape');
  await expect.poll(() => background(session!)).toBe('rgb(255, 255, 255)');
  expect(await page.evaluate(() => document.body.dataset.theme)).toBe('light');
});
