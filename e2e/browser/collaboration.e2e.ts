// Live collaboration between real pages: two tabs of one browser in a
// same-device room, two browsers joined by an invite and its answer over a
// loopback WebRTC channel, and pages through a stand-in server that drops
// their connections, keeps one out while the others type, or refuses a token.
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startCollaborationServer } from '../collaboration-server';
import { openFixtureSite, type FixtureSite } from './harness';

let site: FixtureSite;
const contexts: BrowserContext[] = [];

interface FixtureWindow {
  collaborationFixture: {
    shell: { statuses: string[] };
    controller: { getMarkdown(): string; getSourceSelection(): { start: number; end: number } | null };
    panel: { open(): void; close(): void; getSession(): { markdown: string } | null };
    open(text: string, options?: { read?: boolean }): Promise<void>;
  };
}

beforeAll(async () => {
  // Peer connections between two pages of this machine: loopback candidates, plain addresses.
  site = await openFixtureSite(resolve(__dirname, 'editor-fixture/vite.config.ts'), [
    '--allow-loopback-in-peer-connection',
    '--disable-features=WebRtcHideLocalIpsWithMdns',
  ]);
}, 240_000);

afterAll(async () => {
  for (const context of contexts) await context.close().catch(() => undefined);
  await site?.close();
});

async function newContext(): Promise<BrowserContext> {
  const context = await site.browser.newContext({ viewport: { width: 1300, height: 900 } });
  contexts.push(context);
  return context;
}

/** A page of `context` showing `text` in the editor (in the reader when `read`), with the collaboration panel open. */
async function openPage(context: BrowserContext, text: string, { read = false } = {}): Promise<Page> {
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.origin}/editor.html?collaboration`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate(([value, reading]) => (window as unknown as FixtureWindow).collaborationFixture.open(value, { read: reading }), [text, read] as const);
  if (!read) await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]');
  await page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.panel.open());
  return page;
}

const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const markdown = (page: Page) => page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.controller.getMarkdown());
const waitForStatus = (page: Page, text: string) => page.waitForFunction((expected) => document.querySelector('.collab-status')?.textContent === expected, text);

async function start(page: Page, name: string): Promise<void> {
  await page.fill('[name="name"]', name);
  await button(page, 'Start collaboration').click();
  await waitForStatus(page, 'Started locally. Nothing has been sent.');
}

/**
 * Closes the panel and puts the caret in the editor after `prefix` of the first
 * paragraph. The editor learns of a caret moved by arrow keys from the page's
 * selection event, which a loaded machine delivers late; an event the test
 * sends itself (a paste) must wait until the editor has the caret. The click
 * may already have put it after `prefix` (at the end of a short paragraph), so
 * the caret is first seen at the start: only the arrow keys then bring it there.
 */
async function caretAfter(page: Page, prefix: string): Promise<void> {
  const caretAt = (offset: number) =>
    page.waitForFunction((expected) => (window as unknown as FixtureWindow).collaborationFixture.controller.getSourceSelection()?.start === expected, offset);
  await button(page, 'Close panel, keep session').click();
  await page.click('#editor .ProseMirror p');
  await page.keyboard.press('Home');
  await caretAt(0);
  for (let i = 0; i < prefix.length; i += 1) await page.keyboard.press('ArrowRight');
  await caretAt(prefix.length);
}

/** Both pages show the same text, and it holds every character each of them typed. */
async function expectConverged(pages: Page[], expected: (text: string) => boolean, timeout = 30_000): Promise<string> {
  let texts: string[] = [];
  await expect
    .poll(
      async () => {
        texts = await Promise.all(pages.map(markdown));
        return texts.every((text) => text === texts[0]) && expected(texts[0]!);
      },
      { timeout, interval: 200 },
    )
    .toBe(true);
  return texts[0]!;
}

const without = (text: string, letter: string) => text.split(letter).join('');

test('two tabs in a room type at one spot in the visual editor and keep every key', async () => {
  const context = await newContext();
  const [ana, bo] = [await openPage(context, 'Hello world\n'), await openPage(context, 'Hello world\n')];
  for (const [page, name] of [
    [ana, 'ana'],
    [bo, 'bo'],
  ] as const) {
    await start(page, name);
    await page.fill('[name="room"]', 'desk');
    await button(page, 'Join local room').click();
    await waitForStatus(page, 'Connected to this-device room.');
    await caretAfter(page, 'Hello');
  }
  await Promise.all([ana.keyboard.type('AAAA', { delay: 80 }), bo.keyboard.type('bbbb', { delay: 80 })]);
  const text = await expectConverged([ana, bo], (value) => without(value, 'b').startsWith('HelloAAAA world') && without(value, 'A').startsWith('Hellobbbb world'));
  expect(text.replace(/[Ab]/g, '')).toBe('Hello world\n');
}, 120_000);

test('a comment and a suggestion made in the visual view anchor at the text selected there', async () => {
  const page = await openPage(await newContext(), 'Alpha **bold** then gamma\n');
  await start(page, 'ana');
  /** Closes the panel, selects text in the editor as `select` does, and opens the panel again. */
  const selectThen = async (select: () => Promise<void>) => {
    await button(page, 'Close panel, keep session').click();
    await select();
    await page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.panel.open());
  };
  const session = () =>
    page.evaluate(() => {
      const current = (window as unknown as { collaborationFixture: { panel: { getSession(): { markdown: string; listComments(): unknown[]; listSuggestions(): unknown[] } } } }).collaborationFixture.panel.getSession();
      return { markdown: current.markdown, comments: current.listComments(), suggestions: current.listSuggestions() };
    });
  await selectThen(async () => {
    await page.click('#editor .ProseMirror p');
    // The page's own selection over "gamma", as a drag of the mouse makes it; the editor follows it.
    await page.evaluate(() => {
      const paragraph = document.querySelector('#editor .ProseMirror p')!;
      const node = paragraph.lastChild as Text;
      const range = document.createRange();
      range.setStart(node, node.data.indexOf('gamma'));
      range.setEnd(node, node.data.indexOf('gamma') + 5);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    });
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { collaborationFixture: { controller: { getSourceSelection(): unknown } } }).collaborationFixture.controller.getSourceSelection()))
      .toEqual({ start: 20, end: 25 });
  });
  await page.fill('[name="comment"]', 'which gamma?');
  await button(page, 'Add comment').click();
  await expect.poll(async () => (await session()).comments.length).toBe(1);
  await selectThen(() => page.dblclick('#editor .ProseMirror strong'));
  await page.fill('[name="replacement"]', 'BOLD');
  await button(page, 'Add suggestion').click();
  await expect.poll(async () => (await session()).suggestions.length).toBe(1);
  const { markdown: text, comments, suggestions } = await session();
  const quoted = (item: unknown) => {
    const { range } = item as { range: { start: number; end: number } };
    return text.slice(range.start, range.end);
  };
  expect(quoted(comments[0])).toBe('gamma');
  expect(quoted(suggestions[0])).toBe('bold');
  await button(page, 'Accept').click();
  await expect.poll(async () => (await session()).markdown).toBe('Alpha **BOLD** then gamma\n');
}, 120_000);

async function joinRoom(page: Page, name: string, room: string): Promise<void> {
  await start(page, name);
  await page.fill('[name="room"]', room);
  await button(page, 'Join local room').click();
  await waitForStatus(page, 'Connected to this-device room.');
}

test('a guest who only watches in the reader receives 50 quick changes and undoes none of them', async () => {
  const context = await newContext();
  const writer = await openPage(context, 'Watch\n');
  const watcher = await openPage(context, 'Watch\n', { read: true });
  await joinRoom(writer, 'wri', 'watch');
  await joinRoom(watcher, 'wat', 'watch');
  await caretAfter(writer, 'Watch');
  const typed = 'abcdefghijklmnopqrstuvwxyABCDEFGHIJKLMNOPQRSTUVWXY';
  await writer.keyboard.type(typed);
  const text = await expectConverged([writer, watcher], (value) => value === `Watch${typed}\n`);
  expect(text).toBe(`Watch${typed}\n`);
}, 120_000);

/** An owner and a guest joined by an invite and its answer over a loopback data channel. */
async function directPair(ownerText: string, guestText: string): Promise<[Page, Page]> {
  const owner = await openPage(await newContext(), ownerText);
  const guest = await openPage(await newContext(), guestText);
  await start(owner, 'olga');
  await owner.fill('[name="their-name"]', 'Gus');
  await button(owner, 'Create invite').click();
  await waitForStatus(owner, 'Invite ready. Send this package to the person you chose; it includes this document and expires in 24 hours.');
  await guest.fill('[name="join-package"]', await owner.inputValue('[name="output"]'));
  await button(guest, 'Join invite').click();
  await waitForStatus(guest, 'Your access: Can edit. Send the answer package back to olga.');
  await owner.fill('[name="paste"]', await guest.inputValue('[name="output"]'));
  await button(owner, 'Finish with pasted answer').click();
  await Promise.all([waitForStatus(owner, 'Direct peer connected.'), waitForStatus(guest, 'Direct peer connected.')]);
  return [owner, guest];
}

/** Pastes `text` at the caret of the visual editor, as the clipboard would. */
async function paste(page: Page, text: string): Promise<void> {
  await page.evaluate((value) => {
    const data = new DataTransfer();
    data.setData('text/plain', value);
    document.querySelector('#editor .ProseMirror')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

test('over a direct channel a 100 KB paste and the typing after it both reach the peer', async () => {
  const [owner, guest] = await directPair('Big\n', '');
  await caretAfter(owner, 'Big');
  const pasted = 'lorem ipsum dolor '.repeat(5600).trim();
  await paste(owner, pasted);
  await expect.poll(() => markdown(owner), { timeout: 60_000 }).toBe(`Big${pasted}\n`);
  await owner.keyboard.type(' end', { delay: 40 });
  await expectConverged([owner, guest], (value) => value === `Big${pasted} end\n`, 180_000);
}, 360_000);

test('an invite and its answer open a direct channel; edits travel both ways', async () => {
  const owner = await openPage(await newContext(), 'Shared plan\n');
  const guest = await openPage(await newContext(), 'My own notes\n');
  await start(owner, 'olga');
  await owner.fill('[name="their-name"]', 'Gus');
  await button(owner, 'Create invite').click();
  await waitForStatus(owner, 'Invite ready. Send this package to the person you chose; it includes this document and expires in 24 hours.');
  const invite = await owner.inputValue('[name="output"]');

  await guest.fill('[name="join-package"]', invite);
  await button(guest, 'Join invite').click();
  await waitForStatus(guest, 'Your access: Can edit. Send the answer package back to olga.');
  expect(await markdown(guest)).toBe('Shared plan\n');
  const answer = await guest.inputValue('[name="output"]');

  await owner.fill('[name="paste"]', answer);
  await button(owner, 'Finish with pasted answer').click();
  await Promise.all([waitForStatus(owner, 'Direct peer connected.'), waitForStatus(guest, 'Direct peer connected.')]);

  await caretAfter(owner, 'Shared');
  await owner.keyboard.type(' team', { delay: 40 });
  await expectConverged([owner, guest], (value) => value === 'Shared team plan\n');
  await caretAfter(guest, 'Shared team plan');
  await guest.keyboard.type('!', { delay: 40 });
  await expectConverged([owner, guest], (value) => value === 'Shared team plan!\n');
}, 120_000);

/** The stand-in server's tokens: ana's makes an owner, bo's and cy's editors. */
const TOKENS = { ana: 'token-for-ana-0123456789', bo: 'token-for-bo-01234567890', cy: 'token-for-cy-01234567890' } as const;
const ROLE_OF_TOKEN = { [TOKENS.ana]: 'owner', [TOKENS.bo]: 'editor', [TOKENS.cy]: 'editor' };

/** Fills in the server's address and `token`, and presses Connect. */
async function connectTo(port: number, page: Page, token: string): Promise<void> {
  await page.fill('[name="server"]', `ws://127.0.0.1:${port}/room`);
  await page.fill('[name="token"]', token);
  await button(page, 'Connect and authenticate').click();
}

/** Starts each of `pages` (ana, bo, cy in that order) on the stand-in server's room; each token field is emptied once used. */
async function joinThroughServer(port: number, ...pages: Page[]): Promise<void> {
  const names = ['ana', 'bo', 'cy'] as const;
  for (const [index, page] of pages.entries()) {
    const name = names[index]!;
    await start(page, name);
    await connectTo(port, page, TOKENS[name]);
    await waitForStatus(page, `Server authenticated your access: ${name === 'ana' ? 'Owner' : 'Can edit'}.`);
    expect(await page.inputValue('[name="token"]')).toBe('');
  }
}

/** The statuses `page` showed, read where the page keeps them (the panel may be closed). */
const said = (page: Page) => page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.shell.statuses.slice());

test('a compatible server authenticates, relays, and after dropping every connection is ready again', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const [ana, bo] = [await openPage(await newContext(), 'Relay\n'), await openPage(await newContext(), 'Relay\n')];
    await joinThroughServer(server.port, ana, bo);
    await caretAfter(ana, 'Relay');
    await ana.keyboard.type(' one', { delay: 40 });
    await expectConverged([ana, bo], (value) => value === 'Relay one\n');

    const before = await Promise.all([ana, bo].map(said));
    server.dropAll();
    // Back, each asks the other for what it missed; the other's request or answer tells it nothing was.
    for (const [index, page, role] of [
      [0, ana, 'Owner'],
      [1, bo, 'Can edit'],
    ] as const) {
      await expect
        .poll(async () => (await said(page)).slice(before[index]!.length), { timeout: 20_000 })
        .toEqual([
          'Connection lost. Retrying in 1 second; local changes stay queued.',
          `Server authenticated your access: ${role}.`,
          'Reconnected · catching up…',
          'Caught up with the others.',
        ]);
    }
    await caretAfter(bo, 'Relay one');
    await bo.keyboard.type(' two', { delay: 40 });
    await expectConverged([ana, bo], (value) => value === 'Relay one two\n');
    expect(server.received.filter((frame) => frame.type === 'authenticate')).toHaveLength(4);
  } finally {
    await server.close();
  }
}, 120_000);

test('a peer kept off the server while two others type gets what they typed once back, and all three end with one text', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const pages = [await openPage(await newContext(), 'Relay\n'), await openPage(await newContext(), 'Relay\n'), await openPage(await newContext(), 'Relay\n')];
    const [ana, bo, cy] = pages as [Page, Page, Page];
    await joinThroughServer(server.port, ana, bo, cy);
    for (const page of pages) await caretAfter(page, 'Relay');
    const before = await said(bo);
    const readmit = server.drop('bo');
    await expect.poll(async () => (await said(bo)).slice(before.length)).toEqual(['Connection lost. Retrying in 1 second; local changes stay queued.']);

    // While bo is away: ana types at the end of the line, cy at its start, and bo in the middle.
    await ana.keyboard.type(' ana', { delay: 40 });
    await cy.keyboard.press('Home');
    await cy.keyboard.type('cy ', { delay: 40 });
    await expectConverged([ana, cy], (value) => value === 'cy Relay ana\n');
    await bo.keyboard.press('ArrowLeft');
    await bo.keyboard.press('ArrowLeft');
    await bo.keyboard.type('+', { delay: 40 });
    expect(await markdown(bo)).toBe('Rel+ay\n');

    readmit();
    await expect
      .poll(async () => (await said(bo)).slice(before.length))
      .toEqual([
        'Connection lost. Retrying in 1 second; local changes stay queued.',
        'Server authenticated your access: Can edit.',
        'Reconnected · catching up…',
        'Caught up with the others.',
      ]);
    await expectConverged(pages, (value) => value === 'cy Rel+ay ana\n');
    // The shared document each page would save is the one its editor shows.
    const shared = await Promise.all(pages.map((page) => page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.panel.getSession()?.markdown)));
    expect(shared).toEqual(['cy Rel+ay ana\n', 'cy Rel+ay ana\n', 'cy Rel+ay ana\n']);
  } finally {
    await server.close();
  }
}, 180_000);

/** The text of the session each of `pages` holds: what its panel would share and save. */
const sessionTexts = (pages: Page[]) => Promise.all(pages.map((page) => page.evaluate(() => (window as unknown as FixtureWindow).collaborationFixture.panel.getSession()?.markdown)));

test('after a 15 KB paste a peer kept off the server gets what was typed meanwhile, and typing on both sides after it reaches the other', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const pages = [await openPage(await newContext(), 'Relay\n'), await openPage(await newContext(), 'Relay\n')];
    const [ana, bo] = pages as [Page, Page];
    await joinThroughServer(server.port, ana, bo);
    await caretAfter(ana, 'Relay');
    await caretAfter(bo, '');
    const pasted = ' pasted'.repeat(2143).slice(0, 15_000);
    await paste(ana, pasted);
    await expectConverged(pages, (value) => value === `Relay${pasted}\n`, 120_000);

    const before = await said(bo);
    const readmit = server.drop('bo');
    await expect.poll(async () => (await said(bo)).slice(before.length)).toEqual(['Connection lost. Retrying in 1 second; local changes stay queued.']);
    await ana.keyboard.type(' GAP', { delay: 40 });
    readmit();
    await expect
      .poll(async () => (await said(bo)).slice(before.length), { timeout: 30_000 })
      .toEqual(['Connection lost. Retrying in 1 second; local changes stay queued.', 'Server authenticated your access: Can edit.', 'Reconnected · catching up…', 'Caught up with the others.']);
    await expectConverged(pages, (value) => value === `Relay${pasted} GAP\n`);

    await bo.keyboard.press('Control+Home');
    await Promise.all([ana.keyboard.type(' end', { delay: 40 }), bo.keyboard.type('bo ', { delay: 40 })]);
    const expected = `bo Relay${pasted} GAP end\n`;
    await expectConverged(pages, (value) => value === expected);
    expect(await sessionTexts(pages)).toEqual([expected, expected]);
  } finally {
    await server.close();
  }
}, 240_000);

test('a peer kept off the server gets what an editor typed meanwhile and closed its page on', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const pages = [await openPage(await newContext(), 'Relay plan\n'), await openPage(await newContext(), 'Relay plan\n'), await openPage(await newContext(), 'Relay plan\n')];
    const [ana, bo, cy] = pages as [Page, Page, Page];
    await joinThroughServer(server.port, ana, bo, cy);
    for (const page of pages) await caretAfter(page, 'Relay plan');
    const before = await said(bo);
    const readmit = server.drop('bo');
    await expect.poll(async () => (await said(bo)).slice(before.length)).toEqual(['Connection lost. Retrying in 1 second; local changes stay queued.']);

    await cy.keyboard.type(' cy-wrote-this', { delay: 40 });
    await expectConverged([ana, cy], (value) => value === 'Relay plan cy-wrote-this\n');
    await ana.keyboard.press('End');
    await ana.keyboard.type(' ana-too', { delay: 40 });
    await expectConverged([ana, cy], (value) => value === 'Relay plan cy-wrote-this ana-too\n');
    await cy.close();

    readmit();
    await expect
      .poll(async () => (await said(bo)).slice(before.length), { timeout: 30_000 })
      .toEqual(['Connection lost. Retrying in 1 second; local changes stay queued.', 'Server authenticated your access: Can edit.', 'Reconnected · catching up…', 'Caught up with the others.']);
    const expected = 'Relay plan cy-wrote-this ana-too\n';
    await expectConverged([ana, bo], (value) => value === expected);
    expect(await sessionTexts([ana, bo])).toEqual([expected, expected]);
  } finally {
    await server.close();
  }
}, 180_000);

test('a token the server refuses is said so at once and not tried again', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const page = await openPage(await newContext(), 'Relay\n');
    await start(page, 'ana');
    await connectTo(server.port, page, 'token-mistyped-0123456789');
    await waitForStatus(page, 'The server refused this access token.');
    expect(await page.textContent('.collab-connection')).toBe('Custom server · offline');
    expect(server.received.filter((frame) => frame.type === 'authenticate')).toHaveLength(1);
  } finally {
    await server.close();
  }
}, 120_000);

test('through a server, sharing the current document gives a peer that joined empty the whole text', async () => {
  const server = await startCollaborationServer(ROLE_OF_TOKEN);
  try {
    const [ana, bo] = [await openPage(await newContext(), 'Plan\n'), await openPage(await newContext(), '')];
    await joinThroughServer(server.port, ana, bo);
    await button(ana, 'Share current document').click();
    await waitForStatus(bo, 'ana shared the document; it is open here now.');
    await expectConverged([ana, bo], (value) => value === 'Plan\n');
    await caretAfter(ana, 'Plan');
    await ana.keyboard.type(' for all', { delay: 40 });
    await expectConverged([ana, bo], (value) => value === 'Plan for all\n');
  } finally {
    await server.close();
  }
}, 120_000);

test('the queue count stays in view, clear of the status line, however far the panel scrolls', async () => {
  const context = await site.browser.newContext({ viewport: { width: 1300, height: 520 } });
  contexts.push(context);
  const page = await openPage(context, 'Plan');
  await start(page, 'ana');
  await page.getByRole('button', { name: 'Send queued changes', exact: true }).click();
  await waitForStatus(page, 'Nothing was waiting to be sent.');
  const body = page.locator('.collab-body');
  expect(await body.evaluate((element) => element.scrollHeight > element.clientHeight)).toBe(true);
  for (const end of ['top', 'bottom'] as const) {
    await body.evaluate((element, to) => element.scrollTo(0, to === 'top' ? 0 : element.scrollHeight), end);
    // Whatever the page shows at the middle of the count's left and right ends is the count itself.
    const seen = await page.evaluate(() => {
      const queue = document.querySelector('.collab-queue')!;
      const box = queue.getBoundingClientRect();
      const status = document.querySelector('.collab-status')!.getBoundingClientRect();
      const middle = (box.top + box.bottom) / 2;
      const clear = box.bottom <= status.top || box.top >= status.bottom || box.right <= status.left || box.left >= status.right;
      return { text: queue.textContent, clear, shown: [box.left + 1, box.right - 1].every((x) => queue.contains(document.elementFromPoint(x, middle))) };
    });
    expect([end, seen]).toEqual([end, { text: '0 queued messages', clear: true, shown: true }]);
  }
});
