// The browser edition remembers a chosen language across a reload, even when
// the page was opened with another language in its address.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

const commandsLabel = (session: LightSession) => session.page.evaluate(() => document.getElementById('btn-commands-label')?.textContent);

test('opened with ?lang=de, shortcuts read Strg; a choice of French is kept in the cookie and the address and survives a reload', async () => {
  session = await openLight('/?lang=de#top');
  const { page } = session;
  await expect.poll(() => commandsLabel(session!)).toBe('Befehle');
  // Shortcuts read as German keyboards name the keys, and follow the language.
  const keys = () => page.evaluate(() => [document.querySelector('#btn-commands kbd')?.textContent, document.getElementById('btn-sidebar')?.title]);
  await expect.poll(keys).toEqual(['Strg+K', 'Seitenleiste ein- oder ausblenden (Strg+Umschalt+L)']);
  await page.selectOption('#app-language', 'fr');
  await expect.poll(() => commandsLabel(session!)).toBe('Commandes');
  await expect.poll(keys).toEqual(['Ctrl+K', expect.stringContaining('(Ctrl+Maj+L)')]);
  const url = new URL(page.url());
  expect([url.searchParams.get('lang'), url.hash]).toEqual(['fr', '#top']);
  const cookies = await page.context().cookies();
  expect(cookies.find((cookie) => cookie.name === 'BRINDLEMAR_LOCALE')).toMatchObject({ value: 'fr', path: '/', sameSite: 'Lax' });
  await page.reload();
  await expect.poll(() => commandsLabel(session!)).toBe('Commandes');
  await expect.poll(() => page.evaluate(() => (document.getElementById('app-language') as HTMLSelectElement).value)).toBe('fr');
});

test('the welcome document, untouched, follows a change of language; once written in, it stays as written', async () => {
  session = await openLight('/?lang=en');
  const { page } = session;
  const heading = () => page.evaluate(() => document.querySelector('#editor h1')?.textContent);
  await expect.poll(heading).toBe('Welcome to Brindlemar');
  await page.selectOption('#app-language', 'fr');
  await expect.poll(heading).toBe('Bienvenue dans Brindlemar');
  await page.click('#editor h1');
  await page.keyboard.press('End');
  await page.keyboard.type(' !');
  await expect.poll(heading).toBe('Bienvenue dans Brindlemar !');
  await page.selectOption('#app-language', 'de');
  await expect.poll(() => commandsLabel(session!)).toBe('Befehle');
  expect(await heading()).toBe('Bienvenue dans Brindlemar !');
});
