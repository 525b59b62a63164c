import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { currentInterfaceLocale, setInterfaceLanguage } from '../../i18n';
import { PRINT_OUTCOME_EVENT } from './print-outcome';
import { startPrintView } from './print-view';

const KEY = 'brindlemar-print-payload:print-abc-1';
const SEARCH = '?printPayload=print-abc-1';

function storageWith(payload: unknown): Storage {
  localStorage.clear();
  if (payload !== undefined) localStorage.setItem(KEY, typeof payload === 'string' ? payload : JSON.stringify(payload));
  return localStorage;
}

function makeHost() {
  const order: string[] = [];
  return { order, host: { print: vi.fn(async () => void order.push('print')), closeSelf: vi.fn(async () => undefined) } };
}

const PENDING = '<div data-brindlemar-mermaid="pending">graph TD; A-->B</div>';

beforeEach(async () => {
  // The German catalog loads once here, so that switching to it later needs no real time.
  await setInterfaceLanguage('de');
  await setInterfaceLanguage('en');
  vi.useFakeTimers();
  document.head.innerHTML = '';
  document.body.className = 'is-browser';
  document.body.innerHTML = '<div id="app">editor</div>';
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the print view', () => {
  test('shows the payload read once, in the payload language alone, and prints after 150 ms', async () => {
    const storage = storageWith({ title: 'notes', article: '<h1>Plan</h1>', css: 'h1 { color: red }', locale: 'de', outputPath: '/home/u/Plans/notes.pdf' });
    const { host } = makeHost();
    Object.defineProperty(navigator, 'languages', { value: ['fr-FR'], configurable: true });
    document.cookie = 'BRINDLEMAR_LOCALE=es';
    const started = startPrintView(host, { search: `${SEARCH}&lang=fr`, storage });
    await vi.advanceTimersByTimeAsync(0);
    expect(storage.getItem(KEY)).toBeNull();
    expect(currentInterfaceLocale()).toBe('de');
    // The title names the PDF; the shell reads the file to suggest from the meta element.
    expect(document.title).toBe('notes');
    expect(document.head.querySelector<HTMLMetaElement>('meta[name="brindlemar-print-file"]')?.content).toBe('/home/u/Plans/notes.pdf');
    expect(document.body.className).toBe('print-doc');
    expect(document.querySelector('#print-go')?.textContent).toBe('Drucken / Als PDF sichern…');
    expect(document.querySelector('#print-close')?.textContent).toBe('Schließen');
    expect(document.querySelector('article')?.innerHTML).toBe('<h1>Plan</h1>');
    expect(document.getElementById('app')).toBeNull();
    expect(document.head.querySelector('style')?.textContent).toBe('h1 { color: red }');
    await vi.advanceTimersByTimeAsync(149);
    expect(host.print).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await started;
    expect(host.print).toHaveBeenCalledTimes(1);
    document.querySelector<HTMLButtonElement>('#print-go')?.click();
    document.querySelector<HTMLButtonElement>('#print-close')?.click();
    expect(host.print).toHaveBeenCalledTimes(2);
    expect(host.closeSelf).toHaveBeenCalledTimes(1);
  });

  test('lists the links a PDF can follow for the shell and marks each, and each part they name, with its own number', async () => {
    const article = [
      '<h2 id="sources">Sources</h2>',
      '<p><a href="https://harbour.example/tides?day=1">site</a> <a href="mailto:harbour@example.org">mail</a>',
      ' <a href="#sources">up</a> <a href="#sources">again</a> <a href="tides.md">note</a> <a href="javascript:alert(1)">x</a> <a href="#gone">gone</a>',
      '<sup><a href="#fn1" id="fnref1">[1]</a></sup></p>',
      '<ol><li id="fn1">Note. <a href="#fnref1">↩</a></li></ol>',
    ].join('');
    const storage = storageWith({ title: 'notes', article });
    const { host } = makeHost();
    const started = startPrintView(host, { search: SEARCH, storage });
    await vi.advanceTimersByTimeAsync(150);
    await started;
    const marks = JSON.parse(document.head.querySelector<HTMLMetaElement>('meta[name="brindlemar-print-marks"]')?.content ?? 'null');
    expect(marks).toEqual([
      { address: 'https://harbour.example/tides?day=1' },
      { address: 'mailto:harbour@example.org' },
      { target: 'sources' },
      { jump: 'sources' },
      { jump: 'sources' },
      { target: 'fn1' },
      { jump: 'fn1' },
      { target: 'fnref1' },
      { jump: 'fnref1' },
    ]);
    // Its number in the colour's bytes; a linked target shows through what holds it.
    const numbered = [...document.querySelectorAll<HTMLElement>('.print-mark')].map((element) => [element.textContent, element.style.getPropertyValue('--print-mark')]);
    expect(numbered).toEqual([
      ['Sources', 'rgb(0 0 3 / 0.004)'],
      ['site', 'rgb(0 0 1 / 0.004)'],
      ['mail', 'rgb(0 0 2 / 0.004)'],
      ['up', 'rgb(0 0 4 / 0.004)'],
      ['again', 'rgb(0 0 5 / 0.004)'],
      ['[1]', 'rgb(0 0 8 / 0.004)'],
      ['[1]', 'rgb(0 0 7 / 0.004)'],
      ['Note. ↩', 'rgb(0 0 6 / 0.004)'],
      ['↩', 'rgb(0 0 9 / 0.004)'],
    ]);
  });

  test.each([
    ['no entry', undefined, SEARCH],
    ['broken JSON', '{"article":', SEARCH],
    ['a malformed id', { article: '<p>x</p>' }, '?printPayload=print-ABC-1'],
  ])('%s: English "Nothing to print." and still the print dialog after 150 ms', async (_, payload, search) => {
    await setInterfaceLanguage('fr');
    const storage = storageWith(payload);
    const { host } = makeHost();
    const started = startPrintView(host, { search, storage });
    await vi.advanceTimersByTimeAsync(150);
    await started;
    expect(currentInterfaceLocale()).toBe('en');
    expect(document.title).toBe('Brindlemar — Print');
    expect(document.querySelector('article')?.textContent).toBe('Nothing to print.');
    expect(host.print).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['rendered', async () => undefined],
    ['failing', async () => Promise.reject(new Error('diagram syntax'))],
  ])('prints after the diagrams, also when rendering is %s', async (_, outcome) => {
    const storage = storageWith({ title: 't', article: PENDING, css: '', locale: 'en' });
    const { host, order } = makeHost();
    const renderDiagrams = vi.fn(async () => {
      order.push('diagrams');
      await outcome();
    });
    const started = startPrintView(host, { search: SEARCH, storage, renderDiagrams });
    await vi.advanceTimersByTimeAsync(150);
    await started;
    expect(order).toEqual(['diagrams', 'print']);
  });

  test('leaves diagrams as source when the payload turns rendering off', async () => {
    const storage = storageWith({ title: 't', article: PENDING, css: '', renderDiagrams: false, locale: 'en' });
    const { host } = makeHost();
    const renderDiagrams = vi.fn(async () => undefined);
    const started = startPrintView(host, { search: SEARCH, storage, renderDiagrams });
    await vi.advanceTimersByTimeAsync(150);
    await started;
    expect(renderDiagrams).not.toHaveBeenCalled();
    expect(host.print).toHaveBeenCalledTimes(1);
  });

  test('says how each print the shell reports went, with Print disabled only while one runs', async () => {
    const storage = storageWith({ title: 'notes', article: '<p>x</p>', css: '', locale: 'en' });
    const { host } = makeHost();
    const started = startPrintView(host, { search: SEARCH, storage });
    await vi.advanceTimersByTimeAsync(150);
    await started;
    const go = document.querySelector<HTMLButtonElement>('#print-go')!;
    const status = document.querySelector<HTMLElement>('#print-status')!;
    expect(status.getAttribute('role')).toBe('status');
    const tell = (detail: unknown) => window.dispatchEvent(new CustomEvent(PRINT_OUTCOME_EVENT, { detail }));
    const seen = (detail: unknown) => {
      tell(detail);
      return [status.textContent, go.disabled, status.classList.contains('is-error')];
    };
    expect(seen({ outcome: 'printing' })).toEqual(['Printing…', true, false]);
    const opening = 'Error opening file “/home/u/Harbour/notes.pdf”: No such file or directory';
    expect(seen({ outcome: 'failed', reason: opening, cause: 'missingFolder', folder: '/home/u/Harbour' })).toEqual([
      'The folder “Harbour” does not exist. Choose a folder that exists.',
      false,
      true,
    ]);
    expect(status.title).toBe(status.textContent);
    // Each cause the folder shows names the folder and what to do, not GTK's reason.
    const refused = 'Error opening file “/media/usb/notes.pdf”: Permission denied';
    for (const [cause, name, text] of [
      ['readOnlyFolder', undefined, 'You cannot write to the folder “usb”. Choose a folder you can write to.'],
      ['diskFull', undefined, 'The disk holding the folder “usb” is full. Free some space or choose another folder.'],
      ['nameRefused', 'a:b?.pdf', 'The folder “usb” cannot hold a file named “a:b?.pdf”. Choose a shorter name or one without special characters.'],
    ]) {
      expect(seen({ outcome: 'failed', reason: refused, cause, folder: '/media/usb', name })).toEqual([text, false, true]);
      expect(status.title).toBe(text);
    }
    // A cause it does not know, or one without its folder, leaves GTK's reason.
    expect(seen({ outcome: 'failed', reason: refused, cause: 'toString', folder: '/media/usb' })[0]).toBe(
      `The print failed. Check the printer or the file, then print again. (${refused})`,
    );
    expect(seen({ outcome: 'failed', reason: refused, cause: 'diskFull' })[0]).toBe(
      `The print failed. Check the printer or the file, then print again. (${refused})`,
    );
    expect(seen({ outcome: 'failed', reason: 'Printer on fire' })).toEqual([
      'The print failed. Check the printer or the file, then print again. (Printer on fire)',
      false,
      true,
    ]);
    expect(seen({ outcome: 'failed', reason: '' })).toEqual([
      'The print failed. Check the printer or the file, then print again. (the print system gave no reason)',
      false,
      true,
    ]);
    // A new print starts without the last one's outcome, while its dialog is open.
    go.click();
    expect([status.textContent, status.classList.contains('is-error')]).toEqual(['', false]);
    expect(seen({ outcome: 'cancelled' })).toEqual(['', false, false]);
    expect(seen({ outcome: 'saved', file: '/home/u/notes.pdf' })).toEqual(['Saved as /home/u/notes.pdf', false, false]);
    expect(seen({ outcome: 'printing' })).toEqual(['Printing…', true, false]);
    expect(seen({ outcome: 'printed' })).toEqual(['Sent to the printer.', false, false]);
    // Anything else is not an outcome and changes nothing.
    for (const detail of [null, 'failed', { outcome: 'failed' }, { outcome: 'saved', file: 3 }, { outcome: 'done' }]) {
      expect(seen(detail)).toEqual(['Sent to the printer.', false, false]);
    }
  });
});
