// The theme studio in the desktop program: a customised theme survives a
// restart under the served security policy, and Export goes through the
// desktop's save dialog to any folder, says so only once the file is
// written, and the file imports again.
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, type DesktopSession } from './webdriver';
import { answerFileChooser } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

async function started(home: string): Promise<DesktopSession> {
  session = await launchDesktop({ home });
  await waitFor(() => session!.execute<boolean>('return document.getElementById("app")?.dataset.brinReady === "true" && !!document.querySelector("#editor h1")'));
  return session;
}

const look = (page: DesktopSession) =>
  page.execute<{ accent: string; custom: string | undefined; label: string; size: string }>(`return {
    accent: getComputedStyle(document.body).getPropertyValue('--accent').trim(),
    custom: document.body.dataset.customTheme,
    label: document.getElementById('status-theme').textContent,
    size: getComputedStyle(document.documentElement).getPropertyValue('--editor-font-size').trim(),
  }`);

async function openStudio(page: DesktopSession): Promise<void> {
  await page.click('#status-theme');
  await waitFor(() => page.execute<boolean>('return document.getElementById("theme-studio-overlay")?.hidden === false'));
}

const setInput = (page: DesktopSession, selector: string, value: string) =>
  page.execute(`const input = document.querySelector(${JSON.stringify(selector)}); input.value = ${JSON.stringify(value)}; input.dispatchEvent(new Event('input', { bubbles: true }));`);

test('Paper Light customised from the theme label and saved is still applied after a restart', async () => {
  const home = freshHome();
  let page = await started(home);
  await openStudio(page);
  await page.click('[data-op="customize"]');
  await setInput(page, '#theme-studio [data-token="accent"]', '#b03060');
  await setInput(page, '#theme-studio [data-token="fontSize"]', '19');
  await page.click('.studio-editor .studio-primary');
  // The status bar's label changes first; the studio says "Saved" once the settings are written.
  await waitFor(async () => (await page.execute<string>('return document.querySelector(".studio-status").textContent')) === 'Saved and applied Paper Light Custom.');
  expect((await look(page)).label).toContain('Paper Light Custom');
  await keepScreenshot(page, 'theme-studio-saved');
  await page.click('.studio-footer .studio-primary');
  await page.quit();

  page = await started(home);
  await waitFor(async () => (await look(page)).custom === 'true');
  expect(await look(page)).toEqual({ accent: '#b03060', custom: 'true', label: expect.stringContaining('Paper Light Custom'), size: '19px' });
});

test('Export goes through the save dialog: Cancel writes nothing and claims nothing, a folder outside the home gets the exact bytes, and that file imports', async () => {
  const home = freshHome();
  const outside = mkdtempSync(join(tmpdir(), 'brin-export-'));
  const page = await started(home);
  await openStudio(page);
  const pid = page.programPid();
  const file = join(outside, 'paper-light.brindlemar-theme.json');
  const statusText = () => page.execute<string>('return document.querySelector(".studio-status").textContent');
  // Every status the studio writes, in order, so a claim made after Cancel is seen whenever it comes.
  await page.execute(`const line = document.querySelector('.studio-status');
    window.statusWritten = [];
    new MutationObserver(() => window.statusWritten.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });`);

  await page.click('[data-op="export"]');
  await answerFileChooser(pid, null);
  const exported = (folder: string) => (readdirSync(folder, { recursive: true }) as string[]).filter((name) => name.includes('paper-light'));
  expect([exported(outside), exported(home)]).toEqual([[], []]);

  await page.click('[data-op="export"]');
  await answerFileChooser(pid, `${outside}/`);
  await waitFor(async () => (await statusText()) === 'Exported Paper Light.');
  // The status came after the write: the file is whole by then.
  expect(readFileSync(file, 'utf8')).toBe(
    `${JSON.stringify({ version: 1, name: 'Paper Light', mode: 'light', tokens: { page: '#ffffff', surface: '#f6f8fa', text: '#1f2328', muted: '#656d76', accent: '#6552c8', border: '#dcdde4', code: '#f6f6f9', fontSize: 16, lineHeight: 1.72, measure: 47 } }, null, 2)}\n`,
  );
  expect(await page.execute<string[]>('return window.statusWritten')).toEqual(['Exported Paper Light.']);
  await keepScreenshot(page, 'theme-studio-exported');

  // Under WebDriver, WebKit answers a file input's chooser itself (a user gets the desktop's
  // chooser); the driver hands the file to the input as that chooser would.
  await page.chooseFile('[data-import]', file);
  await waitFor(async () => (await statusText()) === 'Imported and applied Paper Light.');
  expect(await page.execute<string[]>('return [...document.querySelectorAll("#theme-studio [data-theme-key^=custom] strong")].map((name) => name.textContent)')).toEqual(['Paper Light']);
});
