// The capture inbox in the real program: the queue lives in the web view's
// local storage across restarts, and sending files a note in the open folder.
// The folder dialog is GTK's own window, answered through the X server.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepFlashes, keepScreenshot, launchDesktop, rememberLastFolder, waitFor, type DesktopSession } from './webdriver';
import { pressKeysIn, visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const READY = 'Ready offline. Nothing is sent automatically.';

const pageText = (page: DesktopSession, selector: string) =>
  page.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

/** Runs a command from the palette (the title bar's Commands button), as a user types it. */
async function runCommand(page: DesktopSession, typed: string, label: string): Promise<void> {
  await waitFor(async () => {
    await page.click('#btn-commands');
    return page.execute<boolean>('return document.getElementById("command-input") === document.activeElement');
  });
  await page.typeKeys(typed);
  await waitFor(async () => (await pageText(page, '#command-results .command-option.active strong')) === label);
  await page.typeKeys('\uE007');
}

/** Opens the inbox and waits until its queue is read. */
async function openInbox(page: DesktopSession): Promise<void> {
  await runCommand(page, 'Capture inbox', 'Capture inbox…');
  await waitFor(async () => (await pageText(page, '.brin-capture-status')) === READY);
}

async function fill(page: DesktopSession, fields: Record<string, string>): Promise<void> {
  for (const [name, text] of Object.entries(fields)) {
    await page.click(`#capture-quick-note-${name}`);
    await page.typeKeys(text);
  }
}

const cardTitles = (page: DesktopSession) =>
  page.execute<string[]>('return [...document.querySelectorAll(".brin-capture-item-title")].map((title) => title.textContent)');

test('a quick note with tags stays queued across a restart and is filed under Inbox/ of the open folder when sent; a queued search joins the Library', async () => {
  const home = freshHome();
  const folder = join(home, 'garden');
  mkdirSync(folder);
  writeFileSync(join(folder, 'plan.md'), '# Plan\n');
  await rememberLastFolder(home, folder);

  session = await launchDesktop({ home });
  await openInbox(session);
  await fill(session, { markdown: 'Buy runner bean seeds.', title: 'Seed list', tags: '#garden, spring' });
  await session.click('#capture-form-quick-note .brin-capture-save');
  await waitFor(async () => (await pageText(session!, '.brin-capture-status')) === 'Saved offline.');
  expect(await cardTitles(session)).toEqual(['Seed list']);
  await keepScreenshot(session, 'capture-inbox-saved');
  await session.quit();

  session = await launchDesktop({ home });
  await openInbox(session);
  expect(await cardTitles(session)).toEqual(['Seed list']);
  await session.click('#capture-tab-search');
  await session.click('#capture-search-query');
  await session.typeKeys('beans');
  await session.click('#capture-search-filters');
  await session.typeKeys('{"name": "Bean rows"}');
  await session.click('#capture-form-search .brin-capture-save');
  await waitFor(async () => (await cardTitles(session!)).length === 2);
  await session.click('.brin-capture-send');
  await waitFor(async () => (await pageText(session!, '.brin-capture-status')) === '2 queued items sent.');
  await keepScreenshot(session, 'capture-inbox-sent');

  const [name] = readdirSync(join(folder, 'Inbox'));
  expect(name).toMatch(/^\d{4}-\d{2}-\d{2}-seed-list-[a-z0-9]{6}\.md$/);
  expect(readFileSync(join(folder, 'Inbox', name), 'utf8')).toBe('---\ntags: ["garden","spring"]\n---\n\nBuy runner bean seeds.');

  await session.click('.brin-capture-close');
  await waitFor(() => session!.execute<boolean>('return !document.querySelector(".brin-capture-dialog")'));
  // The sidebar was reloaded: its only folder is the new Inbox, holding the note.
  await waitFor(async () => (await pageText(session!, '#file-tree .tree-label.dir')).trim().endsWith('Inbox'));
  await session.click('#file-tree .tree-label.dir');
  await waitFor(() => session!.execute<boolean>(`return !!document.querySelector('#file-tree .tree-label[data-path="${join(folder, 'Inbox', name)}"]')`));
  await keepScreenshot(session, 'capture-sidebar-shows-note');

  await runCommand(session, 'Open note library', 'Open note library');
  await waitFor(async () => (await pageText(session!, '.sk-saved-run')) === 'Bean rows');
  await keepScreenshot(session, 'capture-search-in-library');
});

test('with no folder open and the folder dialog cancelled, the note stays queued and the reason is shown', async () => {
  session = await launchDesktop({ home: freshHome() });
  const flashes = await keepFlashes(session);
  await openInbox(session);
  await fill(session, { markdown: 'Call the plumber.' });
  await session.click('#capture-form-quick-note .brin-capture-save');
  await waitFor(async () => (await pageText(session!, '.brin-capture-status')) === 'Saved offline.');

  const main = await waitFor(async () => visibleWindows(session!.programPid())[0]);
  await session.click('.brin-capture-send');
  const chooser = await waitFor(async () => visibleWindows(session!.programPid()).find((id) => id !== main) ?? '');
  await keepScreenshot(session, 'capture-folder-dialog');
  // The dialog may take a moment to take keys: press Escape until it has gone.
  await waitFor(async () => {
    if (!visibleWindows(session!.programPid()).includes(chooser)) return true;
    pressKeysIn(chooser, 'Escape');
    return false;
  });

  await waitFor(async () => (await flashes()).includes('Choose a folder before sending captures.'));
  await waitFor(async () => (await pageText(session!, '.brin-capture-status')) === '0 items sent. 1 item remains queued. An item could not be sent.');
  expect(await pageText(session, '.brin-capture-item-meta')).toMatch(/ · 1 attempt$/);
  await keepScreenshot(session, 'capture-no-folder');
});
