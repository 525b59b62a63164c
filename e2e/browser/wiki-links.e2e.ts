// Wiki links clicked in the browser edition's reader open the note they name
// inside the program; the page never goes to the link's exported address.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

/** The browser edition with a note "Home" holding `home` and a long "Target note" beside it, Home shown. */
async function openHome(home: string) {
  session = await openLight('/');
  const { page } = session;
  await page.waitForSelector('#app[data-brin-started="true"]', { state: 'attached' });
  await page.evaluate(async (homeText) => {
    const host = window.brindlemar;
    for (const [name, text] of [
      ['Target note.md', `# Target\n\n${'filler\n\n'.repeat(80)}## Second part\n\ntext\n`],
      ['Home.md', homeText],
    ]) {
      const draft = await host.createBrowserDraft(name, text);
      if (!draft.ok) throw new Error(draft.error);
    }
  }, home);
  await page.reload();
  await page.waitForSelector('#app[data-brin-started="true"]', { state: 'attached' });
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Home');
  return page;
}

/** Waits until the target note shows at its heading, far down the page, in the visual view. */
async function expectTargetAtHeading(page: LightSession['page']) {
  await expect.poll(() => page.textContent('#title-name')).toContain('Target note');
  await page.waitForFunction(() => {
    const heading = [...document.querySelectorAll('#editor h2')].find((element) => element.textContent === 'Second part');
    const box = heading?.getBoundingClientRect();
    return !!box && box.top >= 0 && box.bottom <= window.innerHeight;
  });
  expect(await page.evaluate(() => [document.body.classList.contains('source-mode'), document.getElementById('source-editor')!.hidden])).toEqual([false, true]);
}

test('a wiki link opens its note in the program, and a name no note has is said', async () => {
  const page = await openHome('# Home\n\n| note |\n|---|\n| [[Nowhere]] |\n\nSee [[Target note#Second part\\|the target]].\n');
  // In reading mode the reader stays the page's view of the document.
  await page.keyboard.press('Control+Alt+R');
  const address = page.url();

  await page.click('#editor a.wikilink:text("Nowhere")');
  await expect.poll(() => page.textContent('#status-flash')).toBe('No note named Nowhere');

  await page.click('#editor a.wikilink:text("the target")');
  await expectTargetAtHeading(page);
  expect(page.url()).toBe(address);
  expect(session!.errors).toEqual([]);
});

test('in the editing view a plain click puts the caret in a wiki link, and Ctrl+click opens its note', async () => {
  const page = await openHome('# Home\n\n| note |\n|---|\n| [[Nowhere]] |\n\nSee [[Target note#Second part\\|the target]] next.\n');
  const address = page.url();
  // A click on the words after the link starts editing; the links are marked in the editor.
  await page.click('#editor .brin-reader p:has-text("next.")', { position: { x: 2, y: 2 } });
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"] .wikilink[data-wikilink-target="Nowhere"]');

  await page.click('#editor .ProseMirror .wikilink[data-wikilink-target="Nowhere"]');
  await page.waitForFunction(() => document.getSelection()?.anchorNode?.parentElement?.closest('.wikilink')?.getAttribute('data-wikilink-target') === 'Nowhere');
  expect(await page.textContent('#title-name')).toContain('Home');
  await page.click('#editor .ProseMirror .wikilink[data-wikilink-target="Nowhere"]', { modifiers: ['Control'] });
  await expect.poll(() => page.textContent('#status-flash')).toBe('No note named Nowhere');

  await page.click('#editor .ProseMirror .wikilink[data-wikilink-target="Target note#Second part"]', { modifiers: ['Control'] });
  await expectTargetAtHeading(page);
  expect(page.url()).toBe(address);
  expect(session!.errors).toEqual([]);
});

test('a wiki link opened in a new tab, by middle-click or its address, opens its note in the app there', async () => {
  const page = await openHome('# Home\n\nSee [[Target note#Second part\\|the target]] and [[Nowhere]].\n');
  const link = page.locator('#editor a.wikilink:text("the target")');
  // "Open link in new tab" opens the same address.
  expect(await link.getAttribute('href')).not.toContain('.html');

  const [tab] = await Promise.all([page.context().waitForEvent('page'), link.click({ button: 'middle' })]);
  await tab.waitForSelector('#app[data-brin-started="true"]', { state: 'attached' });
  await expectTargetAtHeading(tab);
  // Once opened, the address no longer names the link: a reload shows the app's own document.
  expect(new URL(tab.url()).searchParams.has('wiki')).toBe(false);
  expect(await page.textContent('#title-name')).toContain('Home');

  // A name no note has is said, and the tab starts as the app does: on the last document shown, the target.
  const nowhere = await page.locator('#editor a.wikilink:text("Nowhere")').getAttribute('href');
  // The notice shows for a moment while the app starts: kept from the first script on, so a slow start cannot hide it.
  await tab.addInitScript(() => {
    const seen: string[] = [];
    Object.assign(window, { flashesSeen: seen });
    new MutationObserver(() => {
      const text = document.getElementById('status-flash')?.textContent;
      if (text && seen.at(-1) !== text) seen.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await tab.goto(new URL(nowhere!, page.url()).href);
  await tab.waitForSelector('#app[data-brin-started="true"]', { state: 'attached' });
  await expect.poll(() => tab.evaluate(() => (window as unknown as { flashesSeen: string[] }).flashesSeen)).toContain('No note named Nowhere');
  await expect.poll(() => tab.textContent('#editor h1')).toBe('Target');
  expect(session!.errors).toEqual([]);
});
