// The browser edition on narrow windows: the title bar's buttons take real
// clicks beside the title, the sidebar heading reads as two texts, and an
// outline click in the overlay scrolls the document to its heading.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

async function open(width: number) {
  session = await openLight('/', { width, height: 700 });
  // The welcome document is shown last of the start-up steps the tests use: the sidebar and the commands are ready by then.
  await session.page.waitForSelector('#editor h1');
  return session.page;
}

test.each([600, 800])('at %i px the sidebar toggle and the Commands button take clicks, also beside a long title', async (width) => {
  const page = await open(width);
  await page.evaluate(() => (document.getElementById('title-name')!.textContent = 'A rather long name for a document about herons.md'));
  const boxes = await page.evaluate(() =>
    ['btn-sidebar', 'btn-commands', 'title-name'].map((id) => {
      const { left, right } = document.getElementById(id)!.getBoundingClientRect();
      return { left, right };
    }),
  );
  const [toggleBox, commandsBox, nameBox] = boxes;
  // On narrow windows the name is hidden and leaves its room to the buttons.
  if (width <= 680) expect(await page.locator('#title-name').isVisible()).toBe(false);
  else expect(nameBox.left).toBeGreaterThanOrEqual(Math.max(toggleBox.right, commandsBox.right));

  // Playwright's click refuses when another element would receive it.
  const toggle = page.locator('#btn-sidebar');
  const expanded = await toggle.getAttribute('aria-expanded');
  await toggle.click({ timeout: 15_000 });
  await expect.poll(() => toggle.getAttribute('aria-expanded')).not.toBe(expanded);
  // The open overlay makes the title bar inert; it closes with Escape.
  if (await page.evaluate(() => document.body.classList.contains('sidebar-overlay-mode'))) await page.keyboard.press('Escape');
  else await toggle.click({ timeout: 15_000 });
  await expect.poll(() => toggle.getAttribute('aria-expanded')).toBe(expanded);

  await page.locator('#btn-commands').click({ timeout: 15_000 });
  await page.waitForSelector('#command-palette-overlay:not([hidden])');
  expect(session!.errors).toEqual([]);
});

test('the sidebar heading shows its two texts apart', async () => {
  const page = await open(1200);
  const heading = page.locator('.browser-file-tools-heading');
  // The sidebar's stylesheet arrives with its module, after the page is ready.
  await expect.poll(() => heading.innerText()).toBe('Your files\nPrivate to this device');
  expect(await heading.textContent()).toBe('Your files Private to this device');
});

test('in the overlay an outline click closes it and scrolls the document to the heading', async () => {
  const page = await open(600);
  await page.locator('#btn-sidebar').click({ timeout: 15_000 });
  await page.locator('#tab-outline').click();
  const items = page.locator('#outline .outline-item');
  await expect.poll(() => items.count()).toBeGreaterThan(2);
  const title = await items.last().textContent();
  await items.last().click();
  await page.waitForFunction((text) => {
    const heading = [...document.querySelectorAll('#editor h1, #editor h2, #editor h3')].find((element) => element.textContent === text);
    const area = document.getElementById('editor-wrap')!.getBoundingClientRect();
    const top = heading?.getBoundingClientRect().top ?? -1;
    return top >= area.top && top < area.top + 120;
  }, title);
  expect(await page.locator('#sidebar').isVisible()).toBe(false);
});

test.each([
  [1200, { light: true, long: true, short: false, language: false }],
  [700, { light: true, long: true, short: false, language: true }],
  [540, { light: false, long: true, short: false, language: true }],
  [400, { light: false, long: false, short: true, language: true }],
])('at %i px the title bar keeps what fits and the language choice is a touch target where narrow', async (width, shown) => {
  const page = await open(width);
  const seen = await page.evaluate(() => {
    const visible = (selector: string) => (document.querySelector(selector) as HTMLElement | null)?.getClientRects().length !== 0;
    return {
      light: visible('#browser-brand small'),
      long: visible('#browser-full-app .full-app-long'),
      short: visible('#browser-full-app .full-app-short'),
      // The sidebar holding it may be closed: its style says what it would take.
      language: getComputedStyle(document.getElementById('app-language')!).height === '44px',
    };
  });
  expect(seen).toEqual(shown);
});

test('a rename begun on a wide window spans the narrow title bar above its buttons', async () => {
  const page = await open(800);
  await page.locator('#title-name').click();
  await page.waitForSelector('#title-name-input:not([hidden])');
  await page.setViewportSize({ width: 600, height: 700 });
  await page.waitForFunction(() => document.body.classList.contains('sidebar-overlay-mode'));
  const layout = await page.evaluate(() => {
    const input = document.getElementById('title-name-input')!.getBoundingClientRect();
    const commands = document.getElementById('btn-commands')!.getBoundingClientRect();
    const top = document.elementFromPoint(commands.left + commands.width / 2, commands.top + commands.height / 2);
    return { width: input.width, onTop: top?.id ?? '' };
  });
  expect(layout.width).toBeGreaterThan(500);
  expect(['title-name-input', 'title-text']).toContain(layout.onTop);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#title-name-input', { state: 'hidden' });
  expect(await page.locator('#title-name').isVisible()).toBe(false);
});

test.each(['en', 'de'])('on a phone (%s) every control of the title and status bars is a 44 px touch target and the status bar keeps one line', async (language) => {
  session = await openLight(`/?lang=${language}`, { width: 390, height: 844 }, { touch: true });
  const { page } = session;
  await page.waitForSelector('#editor h1');
  expect(await page.evaluate(() => matchMedia('(pointer: coarse)').matches)).toBe(true);
  const bars = await page.evaluate(() => {
    const shown = (element: Element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    const controls = [...document.querySelectorAll('#titlebar button, #titlebar a, #statusbar button')].filter(shown);
    // The most lines any text of `element` is set on: its pieces' distinct tops.
    const lines = (element: Element) => {
      const texts = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      let most = 0;
      for (let text = texts.nextNode(); text; text = texts.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(text);
        most = Math.max(most, new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size);
      }
      return most;
    };
    return {
      small: controls.map((control) => ({ id: control.id, ...control.getBoundingClientRect().toJSON() })).filter(({ width, height }) => width < 44 || height < 44),
      count: controls.length,
      lines: lines(document.getElementById('statusbar')!),
      statusBar: document.getElementById('statusbar')!.getBoundingClientRect().height,
    };
  });
  expect(bars.count).toBeGreaterThanOrEqual(5);
  expect(bars.small).toEqual([]);
  expect(bars.lines).toBe(1);
  expect(bars.statusBar).toBeLessThanOrEqual(46);
});

test('in a dark theme the sidebar buttons are drawn in the theme’s colours, not as the browser’s grey buttons', async () => {
  const page = await open(1200);
  await page.evaluate(() => (document.body.dataset.theme = 'midnight'));
  const drawn = await page.evaluate(() => {
    const probe = document.createElement('div');
    probe.style.cssText = 'background: var(--bg); color: var(--text); border-color: var(--muted)';
    document.body.append(probe);
    const theme = getComputedStyle(probe);
    // Buttons that read as notes (a draft's save state) take the muted text colour.
    const colours = [theme.color, theme.borderTopColor];
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('#sidebar-body button')].filter((button) => button.getClientRects().length > 0 && !button.disabled);
    return {
      count: buttons.length,
      off: buttons
        .map((button) => ({ id: button.id, style: getComputedStyle(button) }))
        .filter(({ style }) => (style.backgroundColor !== theme.backgroundColor && style.backgroundColor !== 'rgba(0, 0, 0, 0)') || !colours.includes(style.color))
        .map(({ id, style }) => `${id}: ${style.backgroundColor} / ${style.color}`),
    };
  });
  expect(drawn.count).toBeGreaterThanOrEqual(3);
  expect(drawn.off).toEqual([]);
});
