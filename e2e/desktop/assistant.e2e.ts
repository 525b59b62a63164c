// The assistant on the desktop: a custom provider at a loopback stand-in,
// reached through the backend relay, clarifies the document; the suggestion
// reaches the document only once its change review is accepted, and the API
// key is kept nowhere.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, typeIntoInput, waitFor, type DesktopSession } from './webdriver';
import { visibleWindows } from './x11-input';

let session: DesktopSession | undefined;
let server: Server | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
  server?.closeAllConnections();
  await new Promise((done) => (server ? server.close(done) : done(undefined)));
  server = undefined;
});

/** A chat endpoint that answers every request with `content`, remembering what it was sent. */
async function fakeProvider(content: string) {
  const received: Array<{ authorization: string | undefined; body: string }> = [];
  server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ authorization: request.headers.authorization, body });
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ choices: [{ message: { content }, finish_reason: 'stop' }] }));
    });
  });
  await new Promise<void>((done) => server!.listen(0, '127.0.0.1', done));
  return { endpoint: `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1/chat/completions`, received };
}

/** A chat endpoint that takes its time: it answers nothing, counting requests and callers that hang up first. */
async function slowProvider() {
  const seen = { requests: 0, hungUp: 0 };
  server = createServer((request, response) => {
    seen.requests += 1;
    request.resume();
    response.on('close', () => {
      if (!response.writableEnded) seen.hungUp += 1;
    });
  });
  await new Promise<void>((done) => server!.listen(0, '127.0.0.1', done));
  return { endpoint: `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1/chat/completions`, seen };
}

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const shown = (selector: string) => session!.execute<boolean>(`const e = document.querySelector(${JSON.stringify(selector)}); return !!e && e.getClientRects().length > 0`);

const typeInto = (selector: string, value: string) => typeIntoInput(session!, selector, value);

/** Runs a command from the palette by its label, as a user would. */
async function runFromPalette(label: string) {
  await session!.typeKeys('\uE009k');
  await waitFor(async () => session!.execute<boolean>('return document.getElementById("command-palette-overlay")?.hidden === false'));
  await session!.typeKeys(label);
  await waitFor(async () => (await text('#command-option-0')).includes(label));
  await session!.typeKeys('\uE007');
}

/** Opens the assistant and chooses a custom provider at `endpoint` with a key. */
async function chooseCustomProvider(endpoint: string) {
  await runFromPalette('Brindlemar Assistant');
  await waitFor(async () => shown('#ai-panel'));
  await session!.click('input[name="assistantLocation"][value="cloud"]');
  await session!.click('select[name="cloudProvider"] option[value="custom"]');
  await session!.click('#ai-panel details summary');
  await typeInto('input[name="cloudEndpoint"]', endpoint);
  await typeInto('input[name="cloudModel"]', 'stand-in');
  await typeInto('input[name="apiKey"]', 'sk-test-secret');
}

test('a custom provider clarifies the document through the relay; the accepted suggestion is saved with Ctrl+S', async () => {
  const provider = await fakeProvider('The harbour report is ready.');
  const home = freshHome();
  const file = join(home, 'report.md');
  writeFileSync(file, 'The report about the harbour, it is basically ready now.\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('basically ready'));

  await chooseCustomProvider(provider.endpoint);
  await session.click('[data-send]');
  await waitFor(async () => (await text('[data-destination]')) === provider.endpoint);
  expect(await text('[data-scope]')).toBe('This device');
  expect(provider.received).toHaveLength(0);
  await keepScreenshot(session, 'assistant-review');

  await session.click('[data-send]');
  await waitFor(async () => shown('#change-review-overlay'));
  await keepScreenshot(session, 'assistant-change-review');
  expect(provider.received).toHaveLength(1);
  expect(provider.received[0].authorization).toBe('Bearer sk-test-secret');
  expect(JSON.parse(provider.received[0].body).messages[1].content).toContain('basically ready now.');

  await session.click('#change-review-overlay button.primary, #change-review-overlay [data-action="accept"]');
  await waitFor(async () => (await text('#editor')).includes('The harbour report is ready.'));
  await waitFor(async () => !(await shown('#ai-panel')));
  expect(await session.execute<string>('return JSON.stringify(localStorage)')).not.toContain('sk-test-secret');

  // The authorship record credits the stand-in with only the words it put in; the words it kept stay direct edits.
  await runFromPalette('Show authorship record');
  await waitFor(async () => shown('#authorship-panel'));
  await keepScreenshot(session, 'assistant-authorship');
  expect(await text('.authorship-figures')).toBe('75.9%Direct edits24.1%Model-assisted1Accepted suggestions');
  expect(await text('.authorship-range')).toBe('Direct edit · source range 1–4');
  expect(await text('.authorship-event strong')).toBe('Another compatible provider · stand-in');
  await session.typeKeys('\uE00C');
  await waitFor(async () => !(await shown('#authorship-overlay')));
  // Stored on this device under the path's key, without the prompt or the text.
  // The record is stored a moment after the ledger the panel shows.
  const record = () => session!.execute<string>('return Object.entries(localStorage).find(([key]) => key.startsWith("brindlemar-authorship:"))?.[1] ?? ""');
  const entries = async () => {
    const stored = await record();
    return stored ? JSON.parse(stored).ledger.history.length : 0;
  };
  await expect.poll(entries, { timeout: 45_000 }).toBe(2);
  expect(await record()).not.toContain('harbour');
  expect(JSON.stringify(await session.execute('return window.brindlemar.getSettings()'))).not.toContain('sk-test-secret');

  execFileSync('xdotool', ['windowfocus', '--sync', visibleWindows(session.programPid())[0]]);
  execFileSync('xdotool', ['key', 'ctrl+s']);
  await waitFor(async () => readFileSync(file, 'utf8').includes('harbour report is ready'));
  // A rewrite of the whole document keeps its final line feed.
  expect(readFileSync(file, 'utf8')).toBe('The harbour report is ready.\n');
});

test('closing the panel while the provider is still answering cancels its one request and changes nothing', async () => {
  const provider = await slowProvider();
  const home = freshHome();
  const file = join(home, 'notes.md');
  const original = 'Notes that stay as they are.\n';
  writeFileSync(file, original);
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('stay as they are'));

  await chooseCustomProvider(provider.endpoint);
  await session.click('[data-send]');
  await waitFor(async () => (await text('[data-destination]')) === provider.endpoint);
  await session.click('[data-send]');
  await waitFor(async () => provider.seen.requests === 1);
  await session.click('#ai-panel .ai-close');
  await waitFor(async () => !(await shown('#ai-panel')));
  // The relay drops the provider's connection only when the page cancels the request.
  await waitFor(async () => provider.seen.hungUp === 1);
  expect(provider.seen.requests).toBe(1);
  expect(await shown('#change-review-overlay')).toBe(false);
  expect(await text('#editor')).toContain('Notes that stay as they are.');
  expect(await session.execute<boolean>('return document.getElementById("title-dirty").hidden')).toBe(true);
  expect(readFileSync(file, 'utf8')).toBe(original);
});

test('a provider address on plain http outside this device is refused, and the panel says why', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, 'Notes for a distant provider.\n');
  session = await launchDesktop({ home, args: [file], cwd: home });
  await waitFor(async () => (await text('#editor')).includes('distant provider'));

  const endpoint = 'http://provider.example/v1/chat/completions';
  await chooseCustomProvider(endpoint);
  await session.click('[data-send]');
  await waitFor(async () => (await text('[data-destination]')) === endpoint);
  expect(await text('[data-scope]')).toBe('Internet');
  await session.click('[data-send]');
  await waitFor(async () => (await text('.ai-status')) === 'Unencrypted provider addresses are allowed only on this device or a private network.');
  expect(await shown('#change-review-overlay')).toBe(false);
});
