// Local setup on the desktop, against a stand-in engine: an `ollama` on the
// program's PATH that answers like the runtime. The panel checks the device,
// starts the engine, downloads a model with progress and tests it; closing
// the panel ends the engine the program started.
import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { descendantProcesses, freshHome, keepScreenshot, launchDesktop, processName, waitFor, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

const ENGINE = resolve('build/tests/native/assistant/fake_ollama_engine');

/** A folder holding an `ollama` that answers --version and serves the stand-in engine. */
function engineOnPath(home: string): string {
  const folder = mkdtempSync(join(tmpdir(), 'brin-engine-'));
  const script = join(folder, 'ollama');
  writeFileSync(script, `#!/bin/sh\ncase "$1" in\n  --version) exit 0 ;;\n  serve) exec ${JSON.stringify(ENGINE)} ${JSON.stringify(join(home, 'engine-environment.txt'))} ;;\nesac\nexit 1\n`);
  chmodSync(script, 0o755);
  return folder;
}

const text = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const engines = () => descendantProcesses(session!.programPid()).filter((pid) => processName(pid).startsWith('fake_ollama'));

test('the local setup starts the engine, downloads and tests a model, and closing the panel ends the engine', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, '# Notes\n\nText.\n');
  session = await launchDesktop({ home, args: [file], cwd: home, env: { PATH: `${engineOnPath(home)}:${process.env.PATH}` } });
  await waitFor(async () => (await text('#editor')).includes('Text.'));

  await session.typeKeys('\uE009k');
  await waitFor(async () => session!.execute<boolean>('return document.getElementById("command-palette-overlay")?.hidden === false'));
  await session.typeKeys('Brindlemar Assistant');
  await waitFor(async () => (await text('#command-option-0')).includes('Brindlemar Assistant'));
  await session.typeKeys('\uE007');
  await waitFor(async () => (await text('[data-local-action]')) === 'Start local assistance');
  expect(await text('.ai-status')).toBe('Ollama is installed but not running.');

  await session.click('[data-local-action]');
  await waitFor(async () => (await text('.ai-status')).startsWith('Local engine ready'));
  expect(engines()).toHaveLength(1);
  await session.click('[data-model-toggle]');
  await session.click('[data-model-id="qwen3.5:0.8b"] input');
  await waitFor(async () => (await text('[data-local-action]')) === 'Download 1.0 GB model');

  await session.click('[data-local-action]');
  await waitFor(async () => (await text('[data-local-action]')) === 'Ready on this device');
  expect(await text('.ai-status')).toBe('Local assistance is ready · 20.0 tokens/s.');
  await keepScreenshot(session, 'local-setup-ready');

  await session.click('[data-cancel]');
  await waitFor(async () => engines().length === 0);
});
