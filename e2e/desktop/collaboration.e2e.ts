// Live collaboration from the desktop program: it joins a stand-in
// authenticating server on ws://localhost (the page's security policy lets it),
// shares its document with a Chromium page that joined the room empty, and the
// page receives the text and then what is typed in the window.
// This WebKitGTK has no RTCPeerConnection, so direct invites say WebRTC is unavailable.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, expect, test } from 'vitest';
import { keyHash } from '../../web/render/key-hash';
import { openFixtureSite, type FixtureSite } from '../browser/harness';
import { startCollaborationServer, type CollaborationServer } from '../collaboration-server';
import { screenPointIn } from './screen-point';
import { freshHome, keepScreenshot, launchDesktop, typeIntoInput, waitFor, type DesktopSession } from './webdriver';
import { pressKeys } from './x11-input';

let session: DesktopSession | undefined;
let site: FixtureSite | undefined;
let server: CollaborationServer | undefined;
afterEach(async () => {
  await session?.quit();
  await site?.close();
  await server?.close();
  session = site = server = undefined;
});

const DESK_TOKEN = 'desk-token-0123456789ab';
const WEB_TOKEN = 'web-token-0123456789abc';

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

/** Replaces the value of the field `name` of the collaboration dialog by typing, as a user would. */
const typeInto = (name: string, value: string) => typeIntoInput(session!, `.collab-dialog [name="${name}"]`, value);

const clickButton = (label: string) =>
  session!.execute(`[...document.querySelectorAll('.collab-dialog button')].find((b) => b.textContent === ${JSON.stringify(label)}).click()`);

/** The fixture page of the browser tests, in Chromium, showing `text` (empty by default) and joined to the same server room with `token`, which grants `roleLabel`. */
async function browserPeer(documentId: string, port: number, { text = '', token = WEB_TOKEN, roleLabel = 'Can edit' } = {}): Promise<Page> {
  site = await openFixtureSite(resolve(__dirname, '../browser/editor-fixture/vite.config.ts'));
  const page = await (await site.browser.newContext()).newPage();
  await page.goto(`${site.origin}/editor.html?collaboration`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate(
    async ([id, shown]) => {
      const fixture = (window as unknown as { collaborationFixture: { shell: { documentId: string }; open(text: string): Promise<void>; panel: { open(): void } } }).collaborationFixture;
      fixture.shell.documentId = id;
      await fixture.open(shown);
      fixture.panel.open();
    },
    [documentId, text],
  );
  await page.fill('[name="name"]', 'web');
  await page.getByRole('button', { name: 'Start collaboration', exact: true }).click();
  await page.fill('[name="server"]', `ws://127.0.0.1:${port}/room`);
  await page.fill('[name="token"]', token);
  await page.getByRole('button', { name: 'Connect and authenticate', exact: true }).click();
  await peerStatus(page, `Server authenticated your access: ${roleLabel}.`);
  return page;
}

/** What the browser page's editor holds. */
const peerText = (page: Page) => page.evaluate(() => (window as unknown as { collaborationFixture: { controller: { getMarkdown(): string } } }).collaborationFixture.controller.getMarkdown());

/** Waits until the browser page's collaboration status reads `status`. */
const peerStatus = (page: Page, status: string) => page.waitForFunction((expected) => document.querySelector('.collab-status')?.textContent === expected, status);

/** Starts the program on a new plan.md holding `content` ("Plan" by default) and waits for its text; answers the program and the file's path. */
async function openPlan(content = 'Plan\n'): Promise<{ desktop: DesktopSession; file: string }> {
  const home = freshHome();
  const file = join(home, 'plan.md');
  writeFileSync(file, content);
  const desktop = await launchDesktop({ home, args: [file], cwd: home });
  session = desktop;
  await waitFor(async () => (await text('#editor')).includes('Plan'));
  return { desktop, file };
}

/** Starts a session in the open dialog under the name `name`. */
async function startAs(name: string): Promise<void> {
  await typeInto('name', name);
  await clickButton('Start collaboration');
  await expect.poll(() => text('.collab-status'), { timeout: 45_000 }).toBe('Started locally. Nothing has been sent.');
}

/** Connects the running session to the stand-in server's room with `token`, which grants `roleLabel`. */
async function connectToServer(token: string, roleLabel: string): Promise<void> {
  await typeInto('server', `ws://localhost:${server!.port}/room`);
  await typeInto('token', token);
  await clickButton('Connect and authenticate');
  await expect.poll(() => text('.collab-status'), { timeout: 45_000 }).toBe(`Server authenticated your access: ${roleLabel}.`);
}

/** Closes the dialog, keeping the session, and types `keys` at the end of the document's first paragraph. */
async function typeAtEnd(keys: string): Promise<void> {
  await clickButton('Close panel, keep session');
  await session!.click('#editor .ProseMirror p');
  await session!.typeKeys(`\uE010${keys}`);
}

/** Opens the collaboration dialog from the command palette. */
async function openDialog(): Promise<void> {
  await session!.typeKeys('\uE009k');
  await waitFor(async () => session!.execute<boolean>('return document.getElementById("command-palette-overlay")?.hidden === false'));
  await session!.typeKeys('Collaborate');
  await waitFor(async () => (await text('#command-option-0')).includes('Collaborate'));
  await session!.typeKeys('\uE007');
  await waitFor(async () => session!.execute<boolean>('return !!document.querySelector(".collab-dialog")'));
}

test('the buttons the dialog disables look unlike the ones it offers', async () => {
  session = (await openPlan()).desktop;
  await openDialog();
  // Before a session starts, starting is offered and stopping is not.
  const looks = await session.execute<{ disabled: boolean; look: string }[]>(
    `return ['Start collaboration', 'Stop and clear session'].map((label) => {
      const button = [...document.querySelectorAll('.collab-dialog button')].find((b) => b.textContent === label);
      const style = getComputedStyle(button);
      return { disabled: button.disabled, look: style.opacity + ' ' + style.color };
    })`,
  );
  expect(looks.map((entry) => entry.disabled)).toEqual([false, true]);
  expect(looks[1].look).not.toBe(looks[0].look);
}, 120_000);

test('the program joins a server on ws://localhost, shares its document, and a browser page in the room receives it and the typing after', async () => {
  server = await startCollaborationServer({ [DESK_TOKEN]: 'owner', [WEB_TOKEN]: 'editor' });
  const plan = await openPlan();
  session = plan.desktop;

  await openDialog();

  await keepScreenshot(session, 'collaboration-open');
  await startAs('desk');
  // This WebKitGTK has no peer connections: no invite is offered, and the panel says to use a server.
  if (await session.execute<boolean>('return typeof RTCPeerConnection === "undefined"')) {
    expect(await session.execute<boolean>('return !!document.querySelector(".collab-dialog [name=their-name]").closest("[hidden]")')).toBe(true);
    expect(await session.execute<boolean>('return !document.querySelector(".collab-dialog .collab-main > p.collab-hint").hidden')).toBe(true);
  }
  await connectToServer(DESK_TOKEN, 'Owner');
  expect(await session.execute<string>('return document.querySelector(".collab-dialog [name=token]").value')).toBe('');
  await keepScreenshot(session, 'collaboration-connected');

  const page = await browserPeer(`document-${keyHash(plan.file)}`, server.port);
  await clickButton('Share current document');
  await peerStatus(page, 'desk shared the document; it is open here now.');
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe('Plan\n');

  await typeAtEnd(' for all');
  await waitFor(async () => (await text('#editor')).includes('Plan for all'));
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe('Plan for all\n');
  expect(server.received.filter((frame) => frame.type === 'message').length).toBeGreaterThan(0);
}, 180_000);

test('a browser page whose copy of the document lies at another path is told the program works on another document, then takes it once shared', async () => {
  server = await startCollaborationServer({ [DESK_TOKEN]: 'owner', [WEB_TOKEN]: 'editor' });
  session = (await openPlan()).desktop;
  await openDialog();
  await startAs('desk');
  await connectToServer(DESK_TOKEN, 'Owner');
  const page = await browserPeer(`document-${keyHash('/home/someone-else/plan.md')}`, server.port);

  await typeAtEnd(' for all');
  await peerStatus(page, 'desk is working on a different document, so their changes do not reach this one. Ask them to press Share current document.');
  expect(await peerText(page)).toBe('');

  await openDialog();
  await clickButton('Share current document');
  await peerStatus(page, 'desk shared the document; it is open here now.');
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe('Plan for all\n');
  await typeAtEnd('!');
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe('Plan for all!\n');
}, 180_000);

const TWO_PARAGRAPHS = 'Plan\n\nSecond paragraph here.\n';

/** Runs `body` (a function body over `session`) on the browser page's collaboration session. */
const onPeerSession = <T>(page: Page, body: string) =>
  page.evaluate((source) => new Function('session', source)((window as unknown as { collaborationFixture: { panel: { getSession(): unknown } } }).collaborationFixture.panel.getSession()) as T, body);

test('a suggestion the owner accepts in the program reaches its editor and the file it saves', async () => {
  server = await startCollaborationServer({ [DESK_TOKEN]: 'owner', [WEB_TOKEN]: 'commenter' });
  const plan = await openPlan(TWO_PARAGRAPHS);
  session = plan.desktop;
  await openDialog();
  await startAs('desk');
  // One window: no room for other windows of this device is offered.
  expect(await session.execute<boolean>('return !!document.querySelector(".collab-dialog [name=room]").closest("[hidden]")')).toBe(true);
  await connectToServer(DESK_TOKEN, 'Owner');
  const page = await browserPeer(`document-${keyHash(plan.file)}`, server.port, { roleLabel: 'Can comment' });
  await clickButton('Share current document');
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe(TWO_PARAGRAPHS);

  // The commenter suggests "Paragraph two" for "Second paragraph" (characters 6–22).
  await onPeerSession(page, "session.addSuggestion({ start: 6, end: 22, replacement: 'Paragraph two' })");
  await waitFor(() => session!.execute<boolean>('return !!document.querySelector(".collab-suggestions [data-focus-id^=accept]")'));
  // The row's status and its buttons do not run together.
  const apart = await session.execute<boolean>(`const row = document.querySelector('.collab-suggestions li');
    const meta = row.querySelector('small').getBoundingClientRect();
    const accept = row.querySelector('[data-focus-id^=accept]').getBoundingClientRect();
    return accept.top >= meta.bottom || accept.left >= meta.right + 4;`);
  expect(apart).toBe(true);
  await clickButton('Accept');
  await waitFor(async () => (await text('#editor')).includes('Paragraph two here.'));
  await clickButton('Close panel, keep session');
  pressKeys(session.programPid(), 'ctrl+s');
  await expect.poll(() => readFileSync(plan.file, 'utf8'), { timeout: 30_000 }).toBe('Plan\n\nParagraph two here.\n');
  await expect.poll(() => peerText(page), { timeout: 30_000 }).toBe('Plan\n\nParagraph two here.\n');
}, 180_000);

test('a commenter in the program cannot type into the document, is told why, and comments on the text selected in the visual view', async () => {
  server = await startCollaborationServer({ [DESK_TOKEN]: 'commenter', [WEB_TOKEN]: 'owner' });
  const plan = await openPlan(TWO_PARAGRAPHS);
  session = plan.desktop;
  await openDialog();
  await startAs('desk');
  await connectToServer(DESK_TOKEN, 'Can comment');
  expect(await text('.collab-access')).toBe('You can comment but not edit');
  // The page opens the same file's text: both start from it.
  const page = await browserPeer(`document-${keyHash(plan.file)}`, server.port, { text: TWO_PARAGRAPHS, roleLabel: 'Owner' });
  await clickButton('Close panel, keep session');

  // A click brings the editor; what is typed there goes nowhere.
  const first = await screenPointIn(session, '#editor p', 'Second paragraph here', 0);
  execFileSync('xdotool', ['mousemove', String(first.x), String(first.y), 'click', '1']);
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .ProseMirror")?.getAttribute("contenteditable") === "false"'));
  execFileSync('xdotool', ['type', 'xyz']);
  // "Second paragraph", selected with the pointer.
  const start = await screenPointIn(session, '#editor .ProseMirror p', 'Second paragraph here', 0);
  const end = await screenPointIn(session, '#editor .ProseMirror p', 'Second paragraph here', 16);
  execFileSync('xdotool', ['mousemove', String(start.x - 1), String(start.y), 'mousedown', '1', 'mousemove', String(end.x - 1), String(end.y), 'mouseup', '1']);
  await waitFor(() => session!.execute<boolean>('return String(getSelection()) === "Second paragraph"'));

  await openDialog();
  await typeInto('comment', 'Shorter?');
  await clickButton('Add comment');
  await expect.poll(() => onPeerSession(page, 'return session.listComments().map((item) => [item.body, item.range])'), { timeout: 30_000 }).toEqual([['Shorter?', { start: 6, end: 22 }]]);
  expect(await text('#editor')).not.toContain('xyz');
  expect(await peerText(page)).toBe(TWO_PARAGRAPHS);
}, 180_000);

test('a commenter’s Replace all in the program changes neither the editor nor the file, says why, and the owner’s typing still arrives', async () => {
  server = await startCollaborationServer({ [DESK_TOKEN]: 'commenter', [WEB_TOKEN]: 'owner' });
  const week = 'Plan for the week\n';
  const plan = await openPlan(week);
  session = plan.desktop;
  await openDialog();
  await startAs('desk');
  await connectToServer(DESK_TOKEN, 'Can comment');
  const page = await browserPeer(`document-${keyHash(plan.file)}`, server.port, { text: week, roleLabel: 'Owner' });
  await clickButton('Close panel, keep session');

  // Edit ▸ Find and Replace… by its keys, in the window: `week` → `MONTH`, Replace all.
  const word = await screenPointIn(session, '#editor p', 'Plan for the week', 0);
  execFileSync('xdotool', ['mousemove', String(word.x), String(word.y), 'click', '1']);
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#editor .ProseMirror")?.getAttribute("contenteditable") === "false"'));
  execFileSync('xdotool', ['key', 'ctrl+shift+h']);
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.matches("#replace-panel [data-find]") === true'), 60_000);
  execFileSync('xdotool', ['type', '--delay', '40', 'week']);
  execFileSync('xdotool', ['key', 'Tab']);
  execFileSync('xdotool', ['type', '--delay', '40', 'MONTH']);
  await waitFor(() => session!.execute<boolean>('return document.querySelector("#replace-panel [data-replace]").value === "MONTH"'));
  const replaceAll = await screenPointIn(session, '#replace-panel [data-action="all"]', 'Replace all', 3);
  execFileSync('xdotool', ['mousemove', String(replaceAll.x), String(replaceAll.y), 'click', '1']);
  await expect.poll(() => text('.replace-status'), { timeout: 30_000 }).toBe('You can comment but not edit');
  expect(await text('#editor')).toContain('Plan for the week');
  expect(await session.execute<boolean>('return document.getElementById("title-dirty").hidden')).toBe(true);
  execFileSync('xdotool', ['key', 'Escape']);

  // The owner types in the page; the program takes it, and the file it saves holds the owner's text only.
  await page.getByRole('button', { name: 'Close panel, keep session', exact: true }).click();
  await page.click('#editor .ProseMirror p');
  await page.keyboard.press('End');
  await page.keyboard.type(' OWN', { delay: 40 });
  await waitFor(async () => (await text('#editor')).includes('Plan for the week OWN'), 60_000);
  pressKeys(session.programPid(), 'ctrl+s');
  await expect.poll(() => readFileSync(plan.file, 'utf8'), { timeout: 30_000 }).toBe('Plan for the week OWN\n');
  expect(await peerText(page)).toBe('Plan for the week OWN\n');
}, 180_000);
