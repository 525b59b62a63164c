// Printing in the browser edition: Ctrl+P opens the print view in a pop-up
// of its own, which shows the document with its pictures and diagrams and
// opens the browser's print dialog (stubbed here) by itself.
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

// A 24 × 16 picture, made for this test.
const PICTURE =
  'iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAATklEQVR4nO3MEQKAUBQAwcdxHC/HcRzHcRzH8ec4juPlOO4cHSJ9c4AJCamklkaQVjrpZZBRJpllkVU2KbLLIadcotzyyBsZZZRRRv+iDyKJFJ94hyQhAAAAAElFTkSuQmCC';

const NOTES = ['# Harbour Report', '', '![chart](assets/chart.png)', '', '```mermaid', 'graph TD; Quayside-->Warehouse', '```', ''].join('\n');

interface PrintCall {
  diagramDrawn: boolean;
}

// Every page of the context, the pop-up included, records its print requests
// instead of opening the dialog, noting whether the diagram was drawn by then.
function stubPrint() {
  const calls: PrintCall[] = [];
  Object.defineProperty(window, '__printCalls', { value: calls });
  window.print = () => {
    calls.push({ diagramDrawn: !!document.querySelector('article svg') && !document.querySelector('[data-brindlemar-mermaid="pending"]') });
  };
}

// Reopening a document and building its print view take long on a busy machine.
const PATIENCE = { timeout: 90_000 };

/** Start-up has run every step: its first document is shown and its keys are in place. */
async function ready(page: LightSession['page']) {
  await page.waitForSelector('#app[data-brin-started="true"]', { state: 'attached', ...PATIENCE });
}

test('Ctrl+P opens the print view in a named pop-up without opener, in the page\'s language, and prints once after the diagram', async () => {
  // The browser speaks German; the interface is switched to French. The
  // pop-up opens once the article is built, which on a busy machine can
  // outlast the key press's user activation and meet the pop-up blocker.
  session = await openLight('/', undefined, { locale: 'de-DE', chromiumArgs: ['--disable-popup-blocking'] });
  const { page } = session;
  await page.context().addInitScript(stubPrint);
  await ready(page);
  await page.evaluate(
    async ([markdown, picture]) => {
      const host = window.brindlemar as typeof window.brindlemar & {
        saveAsset(document: string, name: string, bytes: Uint8Array): Promise<{ ok: boolean }>;
      };
      const draft = await host.createBrowserDraft('Harbour.md', markdown);
      if (!draft.ok) throw new Error(draft.error);
      const saved = await host.saveAsset(draft.path, 'chart.png', Uint8Array.from(atob(picture), (c) => c.charCodeAt(0)));
      if (!saved.ok) throw new Error(JSON.stringify(saved));
    },
    [NOTES, PICTURE],
  );
  // The draft reopens as the last document.
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Harbour Report', null, PATIENCE);
  await page.selectOption('#app-language', 'fr');
  await page.waitForFunction(() => document.documentElement.lang.startsWith('fr'), null, PATIENCE);
  const language = await page.evaluate(() => document.documentElement.lang);

  // Print from the editor, as after writing: no hand-over from the reader is under way.
  await page.click('#editor h1', PATIENCE);
  await page.waitForSelector('#editor .ProseMirror[contenteditable=true]', PATIENCE);
  const [popup] = await Promise.all([page.waitForEvent('popup', PATIENCE), page.keyboard.press('Control+p')]);
  await popup.waitForFunction(() => (window as unknown as { __printCalls: PrintCall[] }).__printCalls.length > 0, null, PATIENCE);

  const id = new URL(popup.url()).searchParams.get('printPayload');
  expect(id).toMatch(/^print-[a-z0-9]+-[a-z0-9]+$/);
  expect(new URL(popup.url()).hash).toBe('#print');
  expect(await popup.evaluate(() => [window.name, window.opener])).toEqual([id, null]);
  expect(await popup.evaluate(() => [document.documentElement.lang, document.title, document.getElementById('print-go')?.textContent])).toEqual([
    language,
    // The page's title names the printed file: the document's own title.
    'Harbour',
    'Imprimer / Enregistrer en PDF…',
  ]);
  // The main page's picture reaches the pop-up through an object URL of its own origin.
  await popup.waitForFunction(() => {
    const image = document.querySelector<HTMLImageElement>('article img[alt="chart"]');
    return !!image && image.complete && image.naturalWidth === 24 && image.naturalHeight === 16;
  }, null, PATIENCE);
  expect(await popup.getAttribute('article img[alt="chart"]', 'src')).toMatch(new RegExp(`^blob:${session.origin}/`));
  // The payload was read once and left storage.
  // The pop-up's removal reaches this page's view of the storage a moment later.
  const payloads = () => page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('brindlemar-print-payload:')));
  await expect.poll(payloads, PATIENCE).toEqual([]);

  // A long outcome keeps the toolbar on one line: the buttons keep their height, the status shortens.
  const toolbarLine = () =>
    popup.evaluate(() => ['print-toolbar', 'print-go', 'print-close'].map((id) => Math.round(document.getElementById(id)!.getBoundingClientRect().height)));
  const before = await toolbarLine();
  await popup.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent('brindlemar-print-outcome', {
        detail: { outcome: 'failed', reason: `Error opening file “/home/u/${'Hafenbericht '.repeat(12)}/x.pdf”: No such file or directory` },
      }),
    ),
  );
  expect(await popup.evaluate(() => document.getElementById('print-status')!.textContent)).toMatch(/^L’impression a échoué\. Vérifiez/);
  expect(await toolbarLine()).toEqual(before);

  // On paper the toolbar is gone; on screen it stays.
  const toolbarDisplay = () => popup.evaluate(() => getComputedStyle(document.getElementById('print-toolbar')!).display);
  expect(await toolbarDisplay()).toBe('flex');
  await popup.emulateMedia({ media: 'print' });
  expect(await toolbarDisplay()).toBe('none');

  expect(await popup.evaluate(() => (window as unknown as { __printCalls: PrintCall[] }).__printCalls)).toEqual([{ diagramDrawn: true }]);
  expect(session.errors).toEqual([]);
}, 240_000);
