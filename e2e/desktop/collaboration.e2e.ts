// Live collaboration from the desktop program: it joins a stand-in
// authenticating server on ws://localhost (the page's security policy lets it),
// shares its document with a Chromium page that joined the room empty, and the
// page receives the text and then what is typed in the window.
// This WebKitGTK has no RTCPeerConnection, so direct invites say WebRTC is unavailable.
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, expect, test } from 'vitest';
import { keyHash } from '../../web/render/key-hash';
import { openFixtureSite, type FixtureSite } from '../browser/harness';
import { startCollaborationServer, type CollaborationServer } from '../collaboration-server';
import { freshHome, keepScreenshot, launchDesktop, typeIntoInput, waitFor, type DesktopSession } from './webdriver';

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

/** The fixture page of the browser tests, in Chromium, showing an empty document and joined to the same server room. */
async function browserPeer(documentId: string, port: number): Promise<Page> {
  site = await openFixtureSite(resolve(__dirname, '../browser/editor-fixture/vite.config.ts'));
  const page = await (await site.browser.newContext()).newPage();
  await page.goto(`${site.origin}/editor.html?collaboration`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate(async (id) => {
    const fixture = (window as unknown as { collaborationFixture: { shell: { documentId: string }; open(text: string): Promise<void>; panel: { open(): void } } }).collaborationFixture;
    fixture.shell.documentId = id;
    await fixture.open('');
    fixture.panel.open();
  }, documentId);
  await page.fill('[name="name"]', 'web');
  await page.getByRole('button', { name: 'Start collaboration', exact: true }).click();
  await page.fill('[name="server"]', `ws://127.0.0.1:${port}/room`);
  await page.fill('[name="token"]', WEB_TOKEN);
  await page.getByRole('button', { name: 'Connect and authenticate', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.collab-status')?.textContent === 'Server authenticated your access: Can edit.');
  return page;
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
  const home = freshHome();
  const file = join(home, 'plan.md');
  writeFileSync(file, 'Plan\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('Plan'));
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
  const home = freshHome();
  const file = join(home, 'plan.md');
  writeFileSync(file, 'Plan\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('Plan'));

  await openDialog();

  await keepScreenshot(session, 'collaboration-open');
  await typeInto('name', 'desk');
  await clickButton('Start collaboration');
  await expect.poll(() => text('.collab-status'), { timeout: 45_000 }).toBe('Started locally. Nothing has been sent.');
  // This WebKitGTK has no peer connections: no invite is offered, and the panel says to use a server.
  if (await session.execute<boolean>('return typeof RTCPeerConnection === "undefined"')) {
    expect(await session.execute<boolean>('return !!document.querySelector(".collab-dialog [name=their-name]").closest("[hidden]")')).toBe(true);
    expect(await session.execute<boolean>('return !document.querySelector(".collab-dialog .collab-main > p.collab-hint").hidden')).toBe(true);
  }
  await typeInto('server', `ws://localhost:${server.port}/room`);
  await typeInto('token', DESK_TOKEN);
  await clickButton('Connect and authenticate');
  await expect.poll(() => text('.collab-status'), { timeout: 45_000 }).toBe('Server authenticated your access: Owner.');
  expect(await session.execute<string>('return document.querySelector(".collab-dialog [name=token]").value')).toBe('');
  await keepScreenshot(session, 'collaboration-connected');

  const page = await browserPeer(`document-${keyHash(file)}`, server.port);
  const peerText = () => page.evaluate(() => (window as unknown as { collaborationFixture: { controller: { getMarkdown(): string } } }).collaborationFixture.controller.getMarkdown());
  await clickButton('Share current document');
  await page.waitForFunction(() => document.querySelector('.collab-status')?.textContent === 'desk shared the document; it is open here now.');
  await expect.poll(peerText, { timeout: 30_000 }).toBe('Plan\n');

  await clickButton('Close panel, keep session');
  await session.click('#editor .ProseMirror p');
  await session.typeKeys('\uE010 for all');
  await waitFor(async () => (await text('#editor')).includes('Plan for all'));
  await expect.poll(peerText, { timeout: 30_000 }).toBe('Plan for all\n');
  expect(server.received.filter((frame) => frame.type === 'message').length).toBeGreaterThan(0);
}, 180_000);
